#include "app/AnalyticsUploader.h"

#include "app/AnalyticsEvent.h"
#include "app/AnalyticsQueue.h"
#include "app/AnalyticsSwitch.h"
#include "platform/SecretStore.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <exception>
#include <limits>

namespace {

constexpr int kMaxFailureStreak = 6;
constexpr int kTimeoutMs = 20000;
constexpr qint64 kDistantPast = std::numeric_limits<qint64>::min();

qint64 monotonicMs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

struct AnalyticsUploader::State {
    const AnalyticsSwitch& enabled;
    AnalyticsQueue& queue;
    std::optional<QUrl> endpoint;
    TokenSource tokenSource;
    Clock clock;

    mutable QMutex lock; // guards the fields below; never held while waiting
    bool isSending = false;
    int failureStreak = 0;
    qint64 nextAllowedAttempt = kDistantPast;
    bool closed = false;

    QThread thread;
    QObject* worker = nullptr;            // lives on thread
    QNetworkAccessManager* network = nullptr; // made on thread at first send

    State(const AnalyticsSwitch& e, AnalyticsQueue& q) : enabled(e), queue(q) {}
};

void AnalyticsUploader::finish(const StatePtr& s, bool success, const QList<AnalyticsEvent>& sent)
{
    s->queue.remove(sent);
    QMutexLocker lock(&s->lock);
    s->isSending = false;
    if (success) {
        s->failureStreak = 0;
        s->nextAllowedAttempt = kDistantPast;
    } else {
        s->failureStreak = qMin(s->failureStreak + 1, kMaxFailureStreak);
        s->nextAllowedAttempt =
            s->clock() + AnalyticsUploader::backOffSeconds(s->failureStreak) * 1000;
    }
}

void AnalyticsUploader::send(const StatePtr& s, const QList<AnalyticsEvent>& batch)
{
    QByteArray body;
    try {
        QJsonArray events;
        for (const AnalyticsEvent& e : batch)
            events.append(e.uploadDictionary());
        body = QJsonDocument(QJsonObject{{QStringLiteral("events"), events}})
                   .toJson(QJsonDocument::Compact);
    } catch (const std::exception&) {
        finish(s, true, batch); // cannot ever be sent: dropped
        return;
    }

    QNetworkRequest request(*s->endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::BackgroundRequestAttribute, true);
    // The token must never travel on to another address: redirects are not followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (const auto token = s->tokenSource(); token && !token->isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());

    if (!s->network)
        s->network = new QNetworkAccessManager(s->worker);
    QNetworkReply* reply = s->network->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, s->worker,
                     [weak = std::weak_ptr(s), reply, batch] {
                         reply->deleteLater();
                         if (const StatePtr state = weak.lock())
                             settle(state, reply, batch);
                     });
}

void AnalyticsUploader::settle(const StatePtr& s, QNetworkReply* reply,
                               const QList<AnalyticsEvent>& batch)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        finish(s, false, {}); // no reply at all: kept for later
        return;
    }
    const int code = status.toInt();
    if (code >= 200 && code <= 299) {
        finish(s, true, batch);
        // The removal above was submitted first, so this sees the queue after it.
        if (!s->queue.isEmpty())
            flush(s);
    } else if (code == 429 || (code >= 500 && code <= 599)) {
        finish(s, false, {});
    } else {
        finish(s, true, batch); // refused for good: dropped, not retried
    }
}

void AnalyticsUploader::handleBatch(const std::weak_ptr<State>& weak,
                                    const QList<AnalyticsEvent>& batch)
{
    const StatePtr s = weak.lock();
    if (!s)
        return;
    if (batch.isEmpty()) {
        finish(s, true, {});
        return;
    }
    QMutexLocker lock(&s->lock);
    if (s->closed) {
        s->isSending = false;
        return;
    }
    QMetaObject::invokeMethod(s->worker, [s, batch] { send(s, batch); }, Qt::QueuedConnection);
}

void AnalyticsUploader::flush(const StatePtr& s)
{
    if (!s->enabled.isAnalyticsEnabled() || !s->endpoint)
        return;
    {
        QMutexLocker lock(&s->lock);
        if (s->closed || s->isSending || s->clock() < s->nextAllowedAttempt)
            return;
        s->isSending = true;
    }
    s->queue.takeBatch([weak = std::weak_ptr(s)](QList<AnalyticsEvent> batch) {
        handleBatch(weak, batch);
    });
}

AnalyticsUploader::AnalyticsUploader(const AnalyticsSwitch& enabled, AnalyticsQueue& queue,
                                     std::optional<QUrl> endpoint, TokenSource tokenSource,
                                     Clock clock)
    : m_state(std::make_shared<State>(enabled, queue))
{
    m_state->endpoint = std::move(endpoint);
    m_state->tokenSource = tokenSource ? std::move(tokenSource) : TokenSource(&loadHostingSessionToken);
    m_state->clock = clock ? std::move(clock) : Clock(&monotonicMs);
    m_state->thread.setObjectName(QStringLiteral("com.velkmoor.Quiltra.analytics.upload"));
    m_state->worker = new QObject;
    m_state->worker->moveToThread(&m_state->thread);
    QObject::connect(&m_state->thread, &QThread::finished, m_state->worker, &QObject::deleteLater);
    m_state->thread.start();
}

AnalyticsUploader::~AnalyticsUploader()
{
    {
        QMutexLocker lock(&m_state->lock);
        m_state->closed = true;
    }
    m_state->thread.quit();
    m_state->thread.wait();
}

void AnalyticsUploader::flush()
{
    flush(m_state);
}

bool AnalyticsUploader::isSending() const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->isSending;
}

int AnalyticsUploader::failureStreak() const
{
    QMutexLocker lock(&m_state->lock);
    return m_state->failureStreak;
}

qint64 AnalyticsUploader::backOffSeconds(int failureStreak)
{
    if (failureStreak <= 0)
        return 0;
    return 30LL << (qMin(failureStreak, kMaxFailureStreak) - 1);
}

std::optional<QUrl> AnalyticsUploader::endpointFor(const QString& serverAddress)
{
    QUrl url(serverAddress.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery()
        || url.hasFragment())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("https")
        && !(scheme == QStringLiteral("http") && isLoopbackHost(url.host())))
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/v1/events"));
    return url;
}

std::optional<QString> AnalyticsUploader::loadHostingSessionToken()
{
    // The hosting client's session token; read here directly until that client's
    // own loader is available to this layer.
    try {
        const auto token = SecretStore::read(QStringLiteral("com.velkmoor.Quiltra.hosting"),
                                             QStringLiteral("session-token"));
        if (token && !token->isEmpty())
            return token;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
