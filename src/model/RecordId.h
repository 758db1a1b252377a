#pragma once

#include <QString>
#include <QUuid>

// A fresh identifier for a design record: upper case, without braces.
inline QString newRecordId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}
