#include "bridge/BridgeResponse.h"

#include "platform/QuiltraError.h"

#include <QJsonDocument>
#include <QJsonObject>

BridgeResponse BridgeResponse::success(const QString& id, const AnyCodable& result)
{
    return BridgeResponse { .id = id, .result = result, .errorMessage = std::nullopt };
}

BridgeResponse BridgeResponse::failure(const QString& id, const QString& message)
{
    return BridgeResponse { .id = id, .result = std::nullopt, .errorMessage = message };
}

QByteArray BridgeResponse::toLine() const
{
    QJsonObject obj { { QStringLiteral("id"), id } };
    try {
        if (result)
            obj.insert(QStringLiteral("result"), result->toJson());
    } catch (const EncodingError&) {
        return {};
    }
    if (errorMessage)
        obj.insert(
            QStringLiteral("error"), QJsonObject { { QStringLiteral("message"), *errorMessage } });
    QByteArray line = QJsonDocument(obj).toJson(QJsonDocument::Compact);
    // A slash can only stand inside a string, so this escapes exactly those.
    line.replace('/', "\\/");
    line.append('\n');
    return line;
}
