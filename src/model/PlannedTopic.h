#pragma once

#include "model/RecordId.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// A topic planned before or during recording. Only "title" is required.
struct PlannedTopic {
    QString id = newRecordId(); // upper case
    QString title;
    QString note;
    bool isDone = false;
    bool isSuggested = false;
    QList<QString> keyPhrases;

    static PlannedTopic fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const PlannedTopic&) const = default;
};
