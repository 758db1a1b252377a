#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

class JsonReader;
class JsonWriter;

// One recognised word with its source times; every key is required.
struct WordTimestamp {
    QString text;
    double start = 0;
    double end = 0;

    static WordTimestamp fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    // The same record straight from and to JSON text, for large projects.
    // Reading gives nothing where it cannot be sure to match fromJson.
    static std::optional<WordTimestamp> readJson(JsonReader& reader);
    void writeJson(JsonWriter& writer) const;
    bool operator==(const WordTimestamp&) const = default;
};
