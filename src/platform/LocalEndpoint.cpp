#include "platform/LocalEndpoint.h"

#include "platform/Defaults.h"
#include "platform/ServiceUrl.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QtConcurrentRun>

#include <cmath>

namespace
{

constexpr int kCancelPollMs = 100;
constexpr double kMaxTimeoutSeconds = 86400;

} // namespace

LocalEndpoint::LocalEndpoint(Defaults& defaults, QString endpointKey, QString timeoutKey,
    int defaultTimeoutSeconds, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_endpointKey(std::move(endpointKey))
    , m_timeoutKey(std::move(timeoutKey))
    , m_defaultTimeoutSeconds(defaultTimeoutSeconds)
{
    connect(&defaults, &Defaults::valueChanged, this, [this](const QString& key) {
        if (key == m_endpointKey || key == m_timeoutKey)
            probe();
    });
    probe();
}

LocalEndpoint::~LocalEndpoint()
{
    m_cancel->store(true);
}

void LocalEndpoint::setServer(std::optional<Server> server)
{
    const bool same = m_server.has_value() == server.has_value()
        && (!server
            || (m_server->base == server->base && m_server->model == server->model
                && m_server->timeoutMs == server->timeoutMs));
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

void LocalEndpoint::probe()
{
    const quint64 generation = ++m_generation;
    const std::optional<QUrl> base = baseUrl(m_defaults.stringValue(m_endpointKey, QString()));
    const double seconds = m_defaults.doubleValue(m_timeoutKey, m_defaultTimeoutSeconds);
    const int timeoutMs = std::isfinite(seconds) && seconds > 0
        ? int(std::min(seconds, kMaxTimeoutSeconds) * 1000)
        : m_defaultTimeoutSeconds * 1000;
    if (!base) {
        setServer(std::nullopt);
        setProbing(false);
        return;
    }
    setProbing(true);
    const int probeMs = std::min(timeoutMs, kProbeTimeoutMs);
    QtConcurrent::run([url = *base, probeMs, cancel = m_cancel] {
        return firstModel(url, probeMs, cancel.get());
    }).then(this, [this, generation, url = *base, timeoutMs](std::optional<QString> model) {
        if (generation != m_generation)
            return;
        // No server there: the callers keep to their other route.
        if (model)
            setServer(Server { url, *model, timeoutMs });
        else
            setServer(std::nullopt);
        setProbing(false);
    });
}

std::optional<QUrl> LocalEndpoint::baseUrl(const QString& setting)
{
    const QString text = setting.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QUrl url(text, QUrl::StrictMode);
    if (!serviceurl::isAllowed(url) || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return url;
}

std::optional<QString> LocalEndpoint::firstModel(
    const QUrl& base, int timeoutMs, const std::atomic_bool* cancel)
{
    // A probe that starts after its endpoint is gone (at exit, the application may be
    // too) must not wait on an event loop that nothing can end.
    if (cancel && cancel->load())
        return std::nullopt;
    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> reply(
        network.get(makeRequest(endpointUrl(base, QStringLiteral("/models")), timeoutMs)));
    const Reply done = awaitReply(reply.get(), cancel);
    if (!done.ok())
        return std::nullopt;
    const QJsonValue data
        = QJsonDocument::fromJson(done.body).object().value(QStringLiteral("data"));
    for (const QJsonValue& v : data.toArray()) {
        const QJsonValue id = v.toObject().value(QStringLiteral("id"));
        if (id.isString() && !id.toString().isEmpty())
            return id.toString();
    }
    return std::nullopt;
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

QNetworkRequest LocalEndpoint::makeRequest(const QUrl& url, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

LocalEndpoint::Reply LocalEndpoint::awaitReply(QNetworkReply* reply, const std::atomic_bool* cancel)
{
    QEventLoop loop;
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
    if (!status.isValid())
        return out;
    out.status = status.toInt();
    const bool success = out.status >= 200 && out.status <= 299;
    if (success && reply->error() != QNetworkReply::NoError)
        return out; // cut off mid-answer
    out.outcome = Reply::Outcome::answered;
    out.body = reply->readAll();
    return out;
}
