#include "app/AnalyticsUploader.h"

#include "app/AnalyticsEvent.h"
#include "app/AnalyticsQueue.h"
#include "app/AnalyticsSwitch.h"
#include "hosting/HostingAPI.h"
#include "platform/QuiltraError.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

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

    // Requests are made on the thread that made the uploader (the main thread):
    // the keyring holding the token may only be used there.
    std::unique_ptr<QObject> context;
    QNetworkAccessManager* network = nullptr; // child of context, made at first send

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
        s->network = new QNetworkAccessManager(s->context.get());
    QNetworkReply* reply = s->network->post(request, body);
    QObject::connect(reply, &QNetworkReply::finished, s->context.get(),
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
    QMetaObject::invokeMethod(s->context.get(), [s, batch] { send(s, batch); },
                              Qt::QueuedConnection);
}

void AnalyticsUploader::flush(const StatePtr& s)
{
    if (!s->enabled.isSendingAllowed() || !s->endpoint)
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
    m_state->tokenSource = tokenSource ? std::move(tokenSource) : TokenSource(&HostingAPI::loadSessionToken);
    m_state->clock = clock ? std::move(clock) : Clock(&monotonicMs);
    m_state->context = std::make_unique<QObject>();
}

AnalyticsUploader::~AnalyticsUploader()
{
    {
        QMutexLocker lock(&m_state->lock);
        m_state->closed = true;
    }
    // Drops requests in flight and sends that were about to start.
    m_state->context.reset();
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

std::optional<QUrl> AnalyticsUploader::defaultEndpoint()
{
    try {
        return HostingAPI::endpoint(QStringLiteral("events"));
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}
