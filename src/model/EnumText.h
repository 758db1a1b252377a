#pragma once

#include "model/Json.h"
#include "platform/QuiltraError.h"

#include <QJsonObject>
#include <QLatin1String>
#include <QList>
#include <QString>

#include <optional>

// Enumerations of records are stored as their text values. Each enumeration
// specialises EnumTexts<E> with `cases`: every value with its text, in
// declaration order (the order pickers show them).
template <typename E>
struct EnumCase {
    E value;
    const char* text;
};

template <typename E>
struct EnumTexts;

template <typename E>
QString enumText(E value)
{
    for (const auto& c : EnumTexts<E>::cases) {
        if (c.value == value)
            return QString::fromLatin1(c.text);
    }
    return {};
}

// Exact match, case included; nothing for any other text.
template <typename E>
std::optional<E> enumFromText(const QString& text)
{
    for (const auto& c : EnumTexts<E>::cases) {
        if (text == QLatin1String(c.text))
            return c.value;
    }
    return std::nullopt;
}

template <typename E>
QList<E> enumCases()
{
    QList<E> out;
    for (const auto& c : EnumTexts<E>::cases)
        out.append(c.value);
    return out;
}

namespace json {

// The key must hold one of the enumeration's texts.
template <typename E>
E requireEnum(const QJsonObject& obj, const QString& key)
{
    const auto value = enumFromText<E>(requireString(obj, key));
    if (!value)
        throw DecodingError(key, QStringLiteral("unknown value"));
    return *value;
}

// Absent or null gives the fallback; a text outside the enumeration or a value
// that is not a text throws.
template <typename E>
E optionalEnum(const QJsonObject& obj, const QString& key, E fallback)
{
    if (isAbsent(obj, key))
        return fallback;
    const auto value = enumFromText<E>(requireString(obj, key));
    if (!value)
        throw DecodingError(key, QStringLiteral("unknown value"));
    return *value;
}

} // namespace json
