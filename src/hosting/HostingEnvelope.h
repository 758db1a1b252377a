#pragma once

#include "model/Json.h"
#include "platform/QuiltraError.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// How the calls read a successful answer: the body must be JSON (else DecodingError)
// with an object at the top (else HostingAPIError::invalidResponse); each call then
// takes the value under its wrapper key.
namespace HostingAPI::envelope
{

// The top-level object of a body.
QJsonObject top(const QByteArray& body);

// The value under key, which must be an object or an array (invalidResponse when
// missing or of another kind).
QJsonValue container(const QJsonObject& top, const QString& key);
// The object under key (invalidResponse when missing or not an object).
QJsonObject object(const QJsonObject& top, const QString& key);
// The text under key (invalidResponse when missing or not a string).
QString string(const QJsonObject& top, const QString& key);
// The objects of the list under key (invalidResponse when missing, not a list, or
// holding anything but objects).
QList<QJsonObject> objects(const QJsonObject& top, const QString& key);

// Decodes a record (or a list of them) from a wrapped value.
template <typename T> T decode(const QJsonValue& value, const QString& key);

template <typename T> QList<T> decodeList(const QJsonValue& value, const QString& key);

} // namespace HostingAPI::envelope

template <typename T> T HostingAPI::envelope::decode(const QJsonValue& value, const QString& key)
{
    if (!value.isObject())
        throw DecodingError(key, QStringLiteral("not an object"));
    return T::fromJson(value.toObject());
}

template <typename T>
QList<T> HostingAPI::envelope::decodeList(const QJsonValue& value, const QString& key)
{
    if (!value.isArray())
        throw DecodingError(key, QStringLiteral("not a list"));
    return json::requireObjects<T, QList<T>>(value.toArray(), key);
}
