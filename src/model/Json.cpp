#include "model/Json.h"

#include <cmath>
#include <limits>

namespace json
{

namespace
{

QJsonValue present(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    if (v.type() == QJsonValue::Undefined || v.type() == QJsonValue::Null)
        throw DecodingError(key, QStringLiteral("missing"));
    return v;
}

[[noreturn]] void wrongType(const QString& key)
{
    throw DecodingError(key, QStringLiteral("wrong type"));
}

bool isNullOrUndefined(const QJsonValue& v)
{
    return v.type() == QJsonValue::Undefined || v.type() == QJsonValue::Null;
}

bool isInteger(double d)
{
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) <= 9007199254740992.0;
}

} // namespace

bool isAbsent(const QJsonObject& obj, const QString& key)
{
    const auto t = obj.value(key).type();
    return t == QJsonValue::Undefined || t == QJsonValue::Null;
}

QString requireString(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = present(obj, key);
    if (v.type() != QJsonValue::String)
        wrongType(key);
    return v.toString();
}

double requireDouble(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = present(obj, key);
    if (v.type() != QJsonValue::Double)
        wrongType(key);
    return v.toDouble();
}

qint64 requireInt(const QJsonObject& obj, const QString& key)
{
    const double d = requireDouble(obj, key);
    if (!isInteger(d))
        wrongType(key);
    return static_cast<qint64>(d);
}

bool requireBool(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = present(obj, key);
    if (v.type() != QJsonValue::Bool)
        wrongType(key);
    return v.toBool();
}

QJsonArray requireArray(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = present(obj, key);
    if (v.type() != QJsonValue::Array)
        wrongType(key);
    return v.toArray();
}

QJsonObject requireObject(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = present(obj, key);
    if (v.type() != QJsonValue::Object)
        wrongType(key);
    return v.toObject();
}

QString requireUuid(const QJsonObject& obj, const QString& key)
{
    const auto uuid = parseUuid(requireString(obj, key));
    if (!uuid)
        throw DecodingError(key, QStringLiteral("not a UUID"));
    return *uuid;
}

// The optional readers look the key up once: a lookup copies string values.
QString optionalString(const QJsonObject& obj, const QString& key, const QString& fallback)
{
    const QJsonValue v = obj.value(key);
    if (isNullOrUndefined(v))
        return fallback;
    if (v.type() != QJsonValue::String)
        wrongType(key);
    return v.toString();
}

double optionalDouble(const QJsonObject& obj, const QString& key, double fallback)
{
    const QJsonValue v = obj.value(key);
    if (isNullOrUndefined(v))
        return fallback;
    if (v.type() != QJsonValue::Double)
        wrongType(key);
    return v.toDouble();
}

qint64 optionalInt(const QJsonObject& obj, const QString& key, qint64 fallback)
{
    return isAbsent(obj, key) ? fallback : requireInt(obj, key);
}

bool optionalBool(const QJsonObject& obj, const QString& key, bool fallback)
{
    const QJsonValue v = obj.value(key);
    if (isNullOrUndefined(v))
        return fallback;
    if (v.type() != QJsonValue::Bool)
        wrongType(key);
    return v.toBool();
}

QJsonArray optionalArray(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    if (isNullOrUndefined(v))
        return QJsonArray();
    if (v.type() != QJsonValue::Array)
        wrongType(key);
    return v.toArray();
}

std::optional<QString> optionalStringIfPresent(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    if (isNullOrUndefined(v))
        return std::nullopt;
    if (v.type() != QJsonValue::String)
        wrongType(key);
    return v.toString();
}

std::optional<double> optionalDoubleIfPresent(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    if (isNullOrUndefined(v))
        return std::nullopt;
    if (v.type() != QJsonValue::Double)
        wrongType(key);
    return v.toDouble();
}

std::optional<QString> optionalUuid(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    if (isNullOrUndefined(v))
        return std::nullopt;
    if (v.type() != QJsonValue::String)
        wrongType(key);
    const auto uuid = parseUuid(v.toString());
    if (!uuid)
        throw DecodingError(key, QStringLiteral("not a UUID"));
    return uuid;
}

int requireInt32(const QJsonObject& obj, const QString& key)
{
    const qint64 v = requireInt(obj, key);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        throw DecodingError(key, QStringLiteral("out of range"));
    return static_cast<int>(v);
}

std::optional<int> optionalInt32IfPresent(const QJsonObject& obj, const QString& key)
{
    if (isAbsent(obj, key))
        return std::nullopt;
    return requireInt32(obj, key);
}

QString lenientString(const QJsonObject& obj, const QString& key, const QString& fallback)
{
    const QJsonValue v = obj.value(key);
    return v.type() == QJsonValue::String ? v.toString() : fallback;
}

double lenientDouble(const QJsonObject& obj, const QString& key, double fallback)
{
    const QJsonValue v = obj.value(key);
    return v.type() == QJsonValue::Double ? v.toDouble() : fallback;
}

qint64 lenientInt(const QJsonObject& obj, const QString& key, qint64 fallback)
{
    const QJsonValue v = obj.value(key);
    if (v.type() != QJsonValue::Double || !isInteger(v.toDouble()))
        return fallback;
    return static_cast<qint64>(v.toDouble());
}

bool lenientBool(const QJsonObject& obj, const QString& key, bool fallback)
{
    const QJsonValue v = obj.value(key);
    return v.type() == QJsonValue::Bool ? v.toBool() : fallback;
}

std::optional<QString> parseUuid(const QString& text)
{
    // 8-4-4-4-12 hexadecimal digits; checked by hand because projects hold
    // many ids and an upper-case text is then returned without a copy.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')
                       || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    return text.toUpper();
}

QList<QString> requireStrings(const QJsonArray& array, const QString& key)
{
    QList<QString> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (v.type() != QJsonValue::String)
            throw DecodingError(key, QStringLiteral("element is not a string"));
        out.append(v.toString());
    }
    return out;
}

QList<double> requireDoubles(const QJsonArray& array, const QString& key)
{
    QList<double> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        if (v.type() != QJsonValue::Double)
            throw DecodingError(key, QStringLiteral("element is not a number"));
        out.append(v.toDouble());
    }
    return out;
}

QList<QString> requireUuids(const QJsonArray& array, const QString& key)
{
    QList<QString> out;
    out.reserve(array.size());
    for (const QJsonValue& v : array) {
        const auto uuid = v.type() == QJsonValue::String ? parseUuid(v.toString()) : std::nullopt;
        if (!uuid)
            throw DecodingError(key, QStringLiteral("element is not a UUID"));
        out.append(*uuid);
    }
    return out;
}

QJsonArray writeStrings(const QList<QString>& list)
{
    QJsonArray out;
    for (const QString& s : list)
        out.append(s);
    return out;
}

QJsonArray writeDoubles(const QList<double>& list, const QString& key)
{
    QJsonArray out;
    for (double d : list)
        out.append(number(d, key));
    return out;
}

QJsonValue number(double value, const QString& key)
{
    if (!std::isfinite(value))
        throw EncodingError(key);
    return value;
}

} // namespace json
