#include "support/FakeLanguageModelServer.h"

#include "platform/Defaults.h"
#include "platform/LanguageModel.h"

#include <QJsonArray>
#include <QJsonDocument>

FakeLanguageModelServer::FakeLanguageModelServer(QObject* parent)
    : QObject(parent)
{
    m_server.route("GET", "/v1/models", [this](const FakeHttpServer::Request&) {
        QJsonArray data;
        if (listsModel)
            data.append(QJsonObject { { QStringLiteral("id"), model },
                { QStringLiteral("object"), QStringLiteral("model") } });
        return FakeHttpServer::Response::json(200,
            QJsonDocument(QJsonObject { { QStringLiteral("object"), QStringLiteral("list") },
                              { QStringLiteral("data"), data } })
                .toJson(QJsonDocument::Compact));
    });
    m_server.route("POST", "/v1/chat/completions",
        [this](const FakeHttpServer::Request& request) { return chat(request); });
}

QString FakeLanguageModelServer::baseUrl() const
{
    return m_server.baseUrl() + QStringLiteral("/v1");
}

void FakeLanguageModelServer::configure(Defaults& defaults, double timeoutSeconds) const
{
    if (timeoutSeconds > 0)
        defaults.setDouble(LanguageModel::kTimeoutKey, timeoutSeconds);
    defaults.setString(LanguageModel::kEndpointKey, baseUrl());
}

FakeHttpServer::Response FakeLanguageModelServer::completionText(const QString& content)
{
    const QJsonObject message { { QStringLiteral("role"), QStringLiteral("assistant") },
        { QStringLiteral("content"), content } };
    const QJsonObject choice { { QStringLiteral("index"), 0 },
        { QStringLiteral("message"), message },
        { QStringLiteral("finish_reason"), QStringLiteral("stop") } };
    const QJsonObject body { { QStringLiteral("object"), QStringLiteral("chat.completion") },
        { QStringLiteral("choices"), QJsonArray { choice } } };
    return FakeHttpServer::Response::json(200, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

FakeHttpServer::Response FakeLanguageModelServer::completion(const QJsonObject& record)
{
    return completionText(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact)));
}

QJsonObject FakeLanguageModelServer::emptyRecord(const QJsonObject& schema)
{
    QJsonObject record;
    const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString type = it.value().toObject().value(QStringLiteral("type")).toString();
        if (type == QStringLiteral("array"))
            record.insert(it.key(), QJsonArray());
        else if (type == QStringLiteral("integer"))
            record.insert(it.key(), 0);
        else
            record.insert(it.key(), QString());
    }
    return record;
}

FakeHttpServer::Response FakeLanguageModelServer::chat(const FakeHttpServer::Request& http)
{
    Request request;
    request.body = QJsonDocument::fromJson(http.body).object();
    request.model = request.body.value(QStringLiteral("model")).toString();
    for (const QJsonValue& v : request.body.value(QStringLiteral("messages")).toArray()) {
        const QJsonObject message = v.toObject();
        const QString role = message.value(QStringLiteral("role")).toString();
        if (role == QStringLiteral("system"))
            request.instructions = message.value(QStringLiteral("content")).toString();
        else if (role == QStringLiteral("user"))
            request.userMessage = message.value(QStringLiteral("content")).toString();
    }
    request.prompt = request.userMessage.section(LanguageModel::kSchemaLead, 0, 0);
    const QJsonObject format = request.body.value(QStringLiteral("response_format"))
                                   .toObject()
                                   .value(QStringLiteral("json_schema"))
                                   .toObject();
    request.schema = format.value(QStringLiteral("schema")).toObject();
    request.schemaName = format.value(QStringLiteral("name")).toString();
    m_requests.append(request);
    if (answer)
        return answer(request);
    if (!replies.isEmpty())
        return replies.takeFirst();
    return completion(emptyRecord(request.schema));
}
