#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

class QJsonValue;

// The shape of one record a language model is asked to fill: named, typed properties,
// each with the description the model reads, in a fixed order. It writes itself as a
// JSON Schema (properties in order, all required) and checks an answer against it.
// A plain value; any thread.
struct GenerationSchema {
    struct Property {
        enum class Type { string, integer, stringList, integerList, recordList };
        QString name;
        Type type = Type::string;
        QString description;
        std::shared_ptr<const GenerationSchema> element; // the record of a recordList
    };

    QString name; // the record's name, e.g. "CutSuggestionList"
    QList<Property> properties;

    static Property string(const QString& name, const QString& description);
    static Property integer(const QString& name, const QString& description);
    static Property stringList(const QString& name, const QString& description);
    static Property integerList(const QString& name, const QString& description);
    static Property recordList(
        const QString& name, const QString& description, const GenerationSchema& element);

    // text as a JSON string literal, quotes included.
    static QByteArray jsonText(const QString& text);
    // Compact JSON Schema text; properties keep their order (a JSON object would sort them).
    QByteArray jsonSchema() const;
    // The answer as this record: an object holding every property with its type
    // (integers as whole numbers within ±2^53). Other keys are ignored. Throws
    // DecodingError naming the first property that does not fit.
    QJsonObject read(const QJsonValue& answer) const;
};
