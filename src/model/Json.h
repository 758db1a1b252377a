#pragma once

#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// Shared readers and writers for records. Readers check QJsonValue::type() and
// throw DecodingError naming the key:
//  - require…: the key must be present with the right type;
//  - optional…: absent or null gives the fallback, a wrong type throws;
//  - lenient…: absent, null or a wrong type gives the fallback.
// Writers refuse NaN and infinity (EncodingError).
namespace json {

bool isAbsent(const QJsonObject& obj, const QString& key); // absent or null

QString requireString(const QJsonObject& obj, const QString& key);
double requireDouble(const QJsonObject& obj, const QString& key);
qint64 requireInt(const QJsonObject& obj, const QString& key);
bool requireBool(const QJsonObject& obj, const QString& key);
QJsonArray requireArray(const QJsonObject& obj, const QString& key);
QJsonObject requireObject(const QJsonObject& obj, const QString& key);
// A UUID in either case without braces; returned upper case.
QString requireUuid(const QJsonObject& obj, const QString& key);

QString optionalString(const QJsonObject& obj, const QString& key, const QString& fallback = {});
double optionalDouble(const QJsonObject& obj, const QString& key, double fallback);
qint64 optionalInt(const QJsonObject& obj, const QString& key, qint64 fallback);
bool optionalBool(const QJsonObject& obj, const QString& key, bool fallback);
QJsonArray optionalArray(const QJsonObject& obj, const QString& key);
std::optional<QString> optionalStringIfPresent(const QJsonObject& obj, const QString& key);
std::optional<double> optionalDoubleIfPresent(const QJsonObject& obj, const QString& key);
std::optional<QString> optionalUuid(const QJsonObject& obj, const QString& key);
// Whole numbers that must fit an int (counts, channel numbers, pixel sizes).
int requireInt32(const QJsonObject& obj, const QString& key);
std::optional<int> optionalInt32IfPresent(const QJsonObject& obj, const QString& key);

QString lenientString(const QJsonObject& obj, const QString& key, const QString& fallback = {});
double lenientDouble(const QJsonObject& obj, const QString& key, double fallback);
qint64 lenientInt(const QJsonObject& obj, const QString& key, qint64 fallback);
bool lenientBool(const QJsonObject& obj, const QString& key, bool fallback);

// Parses a UUID text (either case, no braces); nothing when malformed.
std::optional<QString> parseUuid(const QString& text);

// A JSON number for a finite double; throws EncodingError(key) otherwise.
QJsonValue number(double value, const QString& key);

// Reads each element of an array as an object with T::fromJson; the key names
// the array in errors.
// Array elements of one JSON type; the key names the array in errors.
QList<QString> requireStrings(const QJsonArray& array, const QString& key);
QList<double> requireDoubles(const QJsonArray& array, const QString& key);
QList<QString> requireUuids(const QJsonArray& array, const QString& key); // upper case
QJsonArray writeStrings(const QList<QString>& list);
QJsonArray writeDoubles(const QList<double>& list, const QString& key); // refuses NaN/inf

template <typename T, typename List>
List requireObjects(const QJsonArray& array, const QString& key)
{
    List out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (v.type() != QJsonValue::Object)
            throw DecodingError(key, QStringLiteral("element is not an object"));
        out.append(T::fromJson(v.toObject()));
    }
    return out;
}

template <typename List>
QJsonArray writeObjects(const List& list)
{
    QJsonArray out;
    for (const auto& item : list)
        out.append(item.toJson());
    return out;
}

} // namespace json
