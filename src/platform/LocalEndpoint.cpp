#include "platform/LocalEndpoint.h"

#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/SecretStore.h"
#include "platform/ServiceUrl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrentRun>

#include <cmath>

namespace
{

constexpr int kCancelPollMs = 100;
constexpr double kMaxTimeoutSeconds = 86400;
// A server's own message is shown at most this long.
constexpr qsizetype kMaxServerMessage = 200;

} // namespace

const QString LocalEndpoint::kKeyService = QStringLiteral("com.velkmoor.Quiltra.localEndpoint");

LocalEndpoint::LocalEndpoint(Defaults& defaults, QString endpointKey, QString timeoutKey,
    QString modelKey, int defaultTimeoutSeconds, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_endpointKey(std::move(endpointKey))
    , m_timeoutKey(std::move(timeoutKey))
    , m_modelKey(std::move(modelKey))
    , m_defaultTimeoutSeconds(defaultTimeoutSeconds)
{
    connect(&defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == apiKeyFlag(m_endpointKey))
            loadApiKey();
        if (key == m_endpointKey || key == m_timeoutKey || key == m_modelKey
            || key == apiKeyFlag(m_endpointKey))
            probe();
    });
    loadApiKey();
    probe();
}

LocalEndpoint::~LocalEndpoint()
{
    m_cancel->store(true);
}

void LocalEndpoint::loadApiKey()
{
    m_apiKey
        = m_defaults.contains(apiKeyFlag(m_endpointKey)) ? storedApiKey(m_endpointKey) : QString();
}

void LocalEndpoint::setServer(std::optional<Server> server)
{
    const bool same = m_server.has_value() == server.has_value()
        && (!server
            || (m_server->base == server->base && m_server->model == server->model
                && m_server->timeoutMs == server->timeoutMs && m_server->apiKey == server->apiKey));
    m_server = std::move(server);
    if (!same)
        Q_EMIT serverChanged();
}

void LocalEndpoint::setProbing(bool probing)
{
    if (m_probing == probing)
        return;
    m_probing = probing;
    Q_EMIT probingChanged();
}

int LocalEndpoint::timeoutMs() const
{
    const double seconds = m_defaults.doubleValue(m_timeoutKey, m_defaultTimeoutSeconds);
    return std::isfinite(seconds) && seconds > 0 ? int(std::min(seconds, kMaxTimeoutSeconds) * 1000)
                                                 : m_defaultTimeoutSeconds * 1000;
}

std::optional<LocalEndpoint::Server> LocalEndpoint::configured() const
{
    const std::optional<QUrl> base = baseUrl(m_defaults.stringValue(m_endpointKey, QString()));
    if (!base)
        return std::nullopt;
    return Server { *base, m_defaults.stringValue(m_modelKey, QString()).trimmed(), timeoutMs(),
        m_apiKey };
}

void LocalEndpoint::probe()
{
    const quint64 generation = ++m_generation;
    const std::optional<Server> settings = configured();
    if (!settings) {
        m_lastProbe = Probe {};
        setServer(std::nullopt);
        setProbing(false);
        return;
    }
    setProbing(true);
    QtConcurrent::run(probePool(), [out = *settings, cancel = m_cancel] {
        const Probe found = probeServer(
            out.base, out.apiKey, std::min(out.timeoutMs, kProbeTimeoutMs), cancel.get());
        return std::make_pair(found, serverFrom(found, out.model, out.timeoutMs, out.apiKey));
    }).then(this, [this, generation](const std::pair<Probe, std::optional<Server>>& done) {
        if (generation != m_generation)
            return;
        // No server there: the callers keep to their other route.
        m_lastProbe = done.first;
        setServer(done.second);
        setProbing(false);
    });
}

std::optional<QUrl> LocalEndpoint::baseUrl(const QString& setting)
{
    if (!addressProblem(setting).isEmpty())
        return std::nullopt;
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return QUrl(text, QUrl::StrictMode);
}

QString LocalEndpoint::addressProblem(const QString& setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return QString();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()
        || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QStringLiteral("http:// または https:// で始まるアドレスを入力してください"
                              "(例: http://127.0.0.1:8080/v1)。");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("アドレスにユーザー名やパスワードは含められません。"
                              "API キーは専用の欄に入力してください。");
    if (url.hasQuery() || url.hasFragment())
        return QStringLiteral("アドレスに「?」や「#」以降は含められません。");
    if (!serviceurl::isAllowed(url))
        return QStringLiteral("音声や文字を暗号化せずに他の機器へ送ることになるため、"
                              "http はこの端末(127.0.0.1 / localhost)のサーバーにだけ使えます。"
                              "他の機器のサーバーには https のアドレスを指定してください。");
    return QString();
}

LocalEndpoint::Probe LocalEndpoint::probeServer(
    const QUrl& base, const QString& apiKey, int timeoutMs, const std::atomic_bool* cancel)
{
    Probe out;
    out.base = base;
    // A probe that starts after its endpoint is gone (at exit, the application may be
    // too) must not wait on an event loop that nothing can end.
    if ((cancel && cancel->load()) || !QCoreApplication::instance()) {
        out.outcome = Probe::Outcome::cancelled;
        return out;
    }
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(makeRequest(endpointUrl(base, QStringLiteral("/models")), timeoutMs, apiKey)));
    const Reply done = awaitReply(reply.get(), cancel);
    switch (done.outcome) {
    case Reply::Outcome::cancelled:
        out.outcome = Probe::Outcome::cancelled;
        return out;
    case Reply::Outcome::unreachable:
        out.outcome = Probe::Outcome::unreachable;
        out.serverMessage = done.networkError;
        return out;
    case Reply::Outcome::answered:
        break;
    }
    out.status = done.status;
    if (!done.ok())
        out.serverMessage = serverMessage(done.body);
    if (done.status == 401 || done.status == 403) {
        out.outcome = Probe::Outcome::refused;
        return out;
    }
    // Any other answer means a server is there; a model list is optional.
    out.outcome = Probe::Outcome::answered;
    const QJsonValue data
        = QJsonDocument::fromJson(done.body).object().value(QStringLiteral("data"));
    if (!done.ok() || !data.isArray())
        return out;
    out.modelsKnown = true;
    for (const QJsonValue& v : data.toArray()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("id"));
        if (id.isString() && !id.toString().isEmpty())
            out.models.append(id.toString());
    }
    return out;
}

std::optional<LocalEndpoint::Server> LocalEndpoint::serverFrom(
    const Probe& probe, const QString& model, int timeoutMs, const QString& apiKey)
{
    if (probe.outcome != Probe::Outcome::answered)
        return std::nullopt;
    Server out { probe.base, model, timeoutMs, apiKey };
    if (out.model.isEmpty() && probe.modelsKnown) {
        // A list that names nothing, with no name of the user's: nothing to ask for.
        if (probe.models.isEmpty())
            return std::nullopt;
        out.model = probe.models.first();
    }
    return out;
}

QString LocalEndpoint::describeFailure(const Probe& probe, const QString& serverName)
{
    const QString where = serverName + QStringLiteral("(%1)").arg(probe.base.toString());
    switch (probe.outcome) {
    case Probe::Outcome::unset:
        return serverName + QStringLiteral("が設定されていません。");
    case Probe::Outcome::unreachable:
        return where
            + QStringLiteral("が応答しませんでした。"
                             "サーバーが起動しているか、接続設定のアドレスを確認してください。");
    case Probe::Outcome::refused:
        return where + QStringLiteral("が接続を拒否しました(HTTP %1)").arg(probe.status)
            + (probe.serverMessage.isEmpty() ? QString()
                                             : QStringLiteral(": ") + probe.serverMessage)
            + QStringLiteral("。接続設定の API キーを確認してください。");
    case Probe::Outcome::empty:
    case Probe::Outcome::answered:
        return where
            + QStringLiteral("にモデルがありません。接続設定でモデル名を入力してください。");
    case Probe::Outcome::cancelled:
        break;
    }
    return QStringLiteral("中止しました。");
}

QString LocalEndpoint::describeModels(const Probe& probe, const QString& configuredModel)
{
    QString out;
    if (!probe.modelsKnown)
        out = QStringLiteral("モデル一覧はありません(サーバーが対応していません)。");
    else
        out = QStringLiteral("モデル: %1。").arg(probe.models.join(QStringLiteral(", ")));
    if (!configuredModel.isEmpty() && probe.modelsKnown && !probe.models.contains(configuredModel))
        out += QStringLiteral("指定のモデル「%1」は一覧にありません。").arg(configuredModel);
    return out;
}

QString LocalEndpoint::apiKeyFlag(const QString& endpointKey)
{
    return endpointKey + QStringLiteral("ApiKeyStored");
}

QString LocalEndpoint::storedApiKey(const QString& endpointKey)
{
    try {
        return SecretStore::read(kKeyService, endpointKey).value_or(QString());
    } catch (const QuiltraError&) {
        return QString();
    }
}

void LocalEndpoint::storeApiKey(const QString& endpointKey, const QString& apiKey)
{
    if (apiKey.isEmpty())
        SecretStore::remove(kKeyService, endpointKey);
    else
        SecretStore::write(kKeyService, endpointKey, apiKey);
}

QUrl LocalEndpoint::endpointUrl(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString joined = url.path();
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    url.setPath(joined + path);
    return url;
}

QNetworkRequest LocalEndpoint::makeRequest(const QUrl& url, int timeoutMs, const QString& apiKey)
{
    QNetworkRequest request(url);
    if (!apiKey.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + apiKey.toUtf8());
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QThreadPool* LocalEndpoint::probePool()
{
    static QThreadPool* const probes = lastingPool();
    return probes;
}

QThreadPool* LocalEndpoint::lastingPool()
{
    // Never destroyed: nothing waits for its threads at exit.
    auto* pool = new QThreadPool;
    pool->setMaxThreadCount(4);
    pool->setExpiryTimeout(30000);
    return pool;
}

LocalEndpoint::Reply LocalEndpoint::awaitReply(QNetworkReply* reply, const std::atomic_bool* cancel)
{
    QEventLoop loop;
    // A loop made after the application went has no dispatcher, and its exec() would
    // spin for ever; the exit itself may be waiting for this thread.
    if (!QThread::currentThread()->eventDispatcher()) {
        reply->abort();
        Reply out;
        out.outcome = Reply::Outcome::cancelled;
        return out;
    }
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    bool cancelled = false;
    if (cancel) {
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (cancel->load()) {
                cancelled = true;
                reply->abort();
            }
        });
        poll.start(kCancelPollMs);
    }
    if (!reply->isFinished())
        loop.exec();
    Reply out;
    if (cancelled) {
        out.outcome = Reply::Outcome::cancelled;
        return out;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        out.networkError = reply->errorString();
        return out;
    }
    out.status = status.toInt();
    const bool success = out.status >= 200 && out.status <= 299;
    if (success && reply->error() != QNetworkReply::NoError)
        return out; // cut off mid-answer
    out.outcome = Reply::Outcome::answered;
    out.body = reply->readAll();
    return out;
}

QString LocalEndpoint::serverMessage(const QByteArray& body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    QString text;
    if (error.error != QJsonParseError::NoError) {
        text = QString::fromUtf8(body); // a plain-text answer is its own message
    } else {
        const QJsonObject object = document.object();
        QJsonValue message
            = object.value(QStringLiteral("error")).toObject().value(QStringLiteral("message"));
        for (const char* key : { "error", "message", "detail" }) {
            if (!message.isString())
                message = object.value(QLatin1String(key));
        }
        text = message.toString();
    }
    text = text.simplified();
    if (text.size() > kMaxServerMessage)
        text = text.left(kMaxServerMessage) + QStringLiteral("…");
    return text;
}
