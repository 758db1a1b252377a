#include "platform/LanguageModel.h"

#include "platform/QuiltraError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QTimer>

const QString LanguageModel::kEndpointKey = QStringLiteral("localModelEndpoint");
const QString LanguageModel::kTimeoutKey = QStringLiteral("localModelTimeoutSeconds");
const QString LanguageModel::kModelKey = QStringLiteral("localModelName");
const QString LanguageModel::kSchemaLead = QStringLiteral(
    "\n\n回答は次の JSON スキーマに従う JSON オブジェクトだけで返してください。\n");

namespace
{

const QString kDomain = QStringLiteral("LanguageModel");
// The longest answer read.
constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

[[noreturn]] void raise(int code, const QString& detail = QString())
{
    QString text;
    switch (code) {
    case LanguageModel::Unreachable:
        text = QStringLiteral("端末内の言語モデル(設定 localModelEndpoint)に接続できないか、"
                              "応答がありませんでした。");
        break;
    case LanguageModel::Failed:
        text = QStringLiteral("端末内の言語モデルがエラーを返しました") + detail;
        break;
    case LanguageModel::TimedOut:
        text = QStringLiteral("端末内の言語モデルが時間内に答えませんでした") + detail;
        break;
    case LanguageModel::BadAnswer:
        text = QStringLiteral("端末内の言語モデルの応答を読み取れませんでした。");
        break;
    default:
        text = QStringLiteral("端末内の言語モデルへの問い合わせを中止しました。");
        break;
    }
    throw QuiltraError(kDomain, code, text);
}

// "(HTTP 500): message" from an OpenAI-style error body, kept short and on one line.
QString failureDetail(int status, const QByteArray& body)
{
    const QString text = LocalEndpoint::serverMessage(body);
    QString detail = QStringLiteral("(HTTP %1)").arg(status);
    if (!text.isEmpty())
        detail += QStringLiteral(": ") + text;
    else
        detail += QStringLiteral("。");
    return detail;
}

} // namespace

LanguageModel::LanguageModel(Defaults& defaults, QObject* parent)
    : LocalEndpoint(defaults, kEndpointKey, kTimeoutKey, kModelKey, kDefaultTimeoutSeconds, parent)
{
    connect(this, &LocalEndpoint::probingChanged, this, [this] {
        if (!isProbing())
            m_probedAt.start();
    });
}

LanguageModel::~LanguageModel()
{
    m_requestCancel->store(true);
}

void LanguageModel::cancelRequests()
{
    m_requestCancel->store(true);
    m_requestCancel = std::make_shared<std::atomic_bool>(false);
}

void LanguageModel::reprobeIfStale()
{
    if (isProbing() || !configured())
        return;
    if (isAvailable() && m_probedAt.isValid() && m_probedAt.elapsed() < kProbeFreshMs)
        return;
    reprobe();
}

QThreadPool* LanguageModel::pool()
{
    // A request still waiting at exit must not block the exit.
    static QThreadPool* const requests = lastingPool();
    return requests;
}

QString LanguageModel::userMessage(const QString& prompt, const GenerationSchema& schema)
{
    return prompt + kSchemaLead + QString::fromUtf8(schema.jsonSchema());
}

QByteArray LanguageModel::requestBody(const QString& model, const Session& session)
{
    // Written by hand: the schema's properties must keep their order. No sampling,
    // temperature or length is set, so the model's defaults hold.
    return "{\"model\":" + GenerationSchema::jsonText(model)
        + ",\"messages\":[{\"role\":\"system\",\"content\":"
        + GenerationSchema::jsonText(session.instructions) + "},{\"role\":\"user\",\"content\":"
        + GenerationSchema::jsonText(userMessage(session.prompt, session.schema))
        + "}],\"response_format\":{\"type\":\"json_schema\",\"json_schema\":{\"name\":"
        + GenerationSchema::jsonText(session.schema.name)
        + ",\"strict\":true,\"schema\":" + session.schema.jsonSchema() + "}},\"stream\":false}";
}

QJsonObject LanguageModel::readAnswer(const QByteArray& body, const GenerationSchema& schema)
{
    const QJsonArray choices
        = QJsonDocument::fromJson(body).object().value(QStringLiteral("choices")).toArray();
    const QJsonValue content = choices.at(0)
                                   .toObject()
                                   .value(QStringLiteral("message"))
                                   .toObject()
                                   .value(QStringLiteral("content"));
    if (!content.isString())
        raise(BadAnswer);
    QJsonParseError error;
    const QJsonDocument record = QJsonDocument::fromJson(content.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !record.isObject())
        raise(BadAnswer);
    try {
        return schema.read(record.object());
    } catch (const DecodingError&) {
        raise(BadAnswer);
    }
}

QJsonObject LanguageModel::respond(
    const Server& server, const Session& session, const std::atomic_bool* cancel)
{
    QNetworkRequest request
        = makeRequest(endpointUrl(server.base, QStringLiteral("/chat/completions")),
            server.timeoutMs, server.apiKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(network.post(request, requestBody(server.model, session)));
    // An answer is a small record: a server that keeps sending is cut off, not stored.
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [&tooLarge, r = reply.get()](qint64 received, qint64) {
            if (received > kMaxReplyBytes && !tooLarge) {
                tooLarge = true;
                r->abort();
            }
        });
    // The transfer time-out above restarts on every byte; this one does not.
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, &reply] {
        timedOut = true;
        reply->abort();
    });
    if (server.timeoutMs > 0)
        deadline.start(server.timeoutMs);
    const Reply done = awaitReply(reply.get(), cancel);
    if (tooLarge)
        throw QuiltraError(kDomain, BadAnswer,
            QStringLiteral("端末内の言語モデルの応答が大きすぎました(4 MiB を超えています)。"));
    switch (done.outcome) {
    case Reply::Outcome::cancelled:
        raise(Cancelled);
    case Reply::Outcome::unreachable:
        if (timedOut || reply->error() == QNetworkReply::OperationCanceledError)
            raise(TimedOut, QStringLiteral("(%1 秒)。").arg(server.timeoutMs / 1000.0));
        raise(Unreachable);
    case Reply::Outcome::answered:
        break;
    }
    if (!done.ok())
        raise(Failed, failureDetail(done.status, done.body));
    return readAnswer(done.body, session.schema);
}
