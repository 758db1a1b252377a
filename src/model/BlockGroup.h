#pragma once

#include "model/RecordId.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// A titled topic (chapter) over block ids in timeline order; every key is required.
struct BlockGroup {
    QString id = newRecordId(); // upper case
    QString title;
    QList<QString> blockIDs; // upper case

    static BlockGroup fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const BlockGroup&) const = default;
};
