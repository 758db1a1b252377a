#pragma once

#include <QJsonObject>
#include <QString>

// One recognised word with its source times; every key is required.
struct WordTimestamp {
    QString text;
    double start = 0;
    double end = 0;

    static WordTimestamp fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const WordTimestamp&) const = default;
};
