#include "bridge/BridgeRequest.h"

#include "platform/QuiltraError.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace
{

std::optional<QString> textOf(const QJsonObject& obj, const QString& key)
{
    const QJsonValue v = obj.value(key);
    if (v.type() != QJsonValue::String)
        return std::nullopt;
    return v.toString();
}

} // namespace

std::optional<BridgeRequest> BridgeRequest::fromLine(const QByteArray& line)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject obj = doc.object();

    const auto id = textOf(obj, QStringLiteral("id"));
    const auto method = textOf(obj, QStringLiteral("method"));
    const auto token = textOf(obj, QStringLiteral("token"));
    if (!id || !method || !token)
        return std::nullopt;

    BridgeRequest request { .id = *id, .method = *method, .params = std::nullopt, .token = *token };
    const QJsonValue params = obj.value(QStringLiteral("params"));
    switch (params.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        break;
    case QJsonValue::Object:
        try {
            request.params = AnyCodable::fromJson(params).toObject();
        } catch (const DecodingError&) {
            return std::nullopt;
        }
        break;
    default:
        return std::nullopt;
    }
    return request;
}
