/*
 * Checks the outer shape of the service's JSON answers before records are decoded from them. A
 * body goes through top() once, and the other helpers pick a key from that object, throwing when
 * the value has the wrong type instead of returning a default.
 */
#include "hosting/HostingEnvelope.h"

#include "platform/QuiltraError.h"
#include "platform/ServiceErrors.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace HostingAPI::envelope
{

// Text that does not parse, an empty body included, throws DecodingError; valid JSON with an array
// at the top throws invalidResponse.
QJsonObject top(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        throw DecodingError(QString(), QStringLiteral("not JSON: ") + error.errorString());
    if (!doc.isObject())
        throw HostingAPIError::invalidResponse();
    return doc.object();
}

QJsonValue container(const QJsonObject& top, const QString& key)
{
    const QJsonValue value = top.value(key);
    if (!value.isObject() && !value.isArray())
        throw HostingAPIError::invalidResponse();
    return value;
}

QJsonObject object(const QJsonObject& top, const QString& key)
{
    const QJsonValue value = top.value(key);
    if (!value.isObject())
        throw HostingAPIError::invalidResponse();
    return value.toObject();
}

// An empty string passes, but a number is not converted and fails.
QString string(const QJsonObject& top, const QString& key)
{
    const QJsonValue value = top.value(key);
    if (!value.isString())
        throw HostingAPIError::invalidResponse();
    return value.toString();
}

QList<QJsonObject> objects(const QJsonObject& top, const QString& key)
{
    const QJsonValue value = top.value(key);
    if (!value.isArray())
        throw HostingAPIError::invalidResponse();
    QList<QJsonObject> out;
    for (const QJsonValue& element : value.toArray()) {
        // One element of another type fails the whole list, while an empty array is a valid empty
        // result.
        if (!element.isObject())
            throw HostingAPIError::invalidResponse();
        out.append(element.toObject());
    }
    return out;
}

} // namespace HostingAPI::envelope
