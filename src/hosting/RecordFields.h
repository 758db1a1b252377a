#pragma once

#include "model/Json.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

// Strict readers for optional fields that model/Json.h has no "…IfPresent" form of,
// and the hashing pieces the hosting records share.
namespace recordfields
{

// Missing or null gives none; a value of another type throws DecodingError.
inline std::optional<qint64> optionalInt(const QJsonObject& obj, const QString& key)
{
    if (json::isAbsent(obj, key))
        return std::nullopt;
    return json::requireInt(obj, key);
}

inline std::optional<bool> optionalBool(const QJsonObject& obj, const QString& key)
{
    if (json::isAbsent(obj, key))
        return std::nullopt;
    return json::requireBool(obj, key);
}

inline std::optional<QJsonObject> optionalObject(const QJsonObject& obj, const QString& key)
{
    if (json::isAbsent(obj, key))
        return std::nullopt;
    return json::requireObject(obj, key);
}

// The value as an integer when it is a whole JSON number, else nothing.
inline std::optional<qint64> integer(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 9007199254740992.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

// Writes key only when the value is set.
template <typename T> void put(QJsonObject& obj, const QString& key, const std::optional<T>& value)
{
    if (value)
        obj.insert(key, *value);
}

// 0.0 and -0.0 compare equal, so they must hash alike.
inline size_t hashDouble(double value, size_t seed)
{
    return qHash(value == 0.0 ? 0.0 : value, seed);
}

template <typename T> size_t hashOptional(const std::optional<T>& value, size_t seed)
{
    seed = qHash(value.has_value(), seed);
    return value ? qHash(*value, seed) : seed;
}

} // namespace recordfields
