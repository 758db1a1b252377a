#pragma once

#include "app/AnalyticsEvent.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AnalyticsQueue;
class QNetworkReply;
class AnalyticsSwitch;

// Delivers queued usage events to the server's "/api/v1/events", one batch of at
// most 100 at a time, backing off after load or transport failures (30 s doubling
// up to 960 s). Best effort: nothing is shown or logged. flush() may be called
// from any thread; requests run asynchronously on the thread that made the
// uploader (the main thread, where the keyring may be used).
class AnalyticsUploader final {
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    using TokenSource = std::function<std::optional<QString>()>;

    // Without an endpoint nothing is sent and the events stay queued. An empty
    // token source reads the hosting session token; an empty clock is the system's
    // monotonic clock.
    AnalyticsUploader(const AnalyticsSwitch& enabled, AnalyticsQueue& queue,
                      std::optional<QUrl> endpoint, TokenSource tokenSource = {},
                      Clock clock = {});
    ~AnalyticsUploader();
    AnalyticsUploader(const AnalyticsUploader&) = delete;
    AnalyticsUploader& operator=(const AnalyticsUploader&) = delete;

    // Starts the next batch unless switched off, one is under way, or the back-off
    // time has not come. Returns at once.
    void flush();

    bool isSending() const;
    int failureStreak() const;

    // "events" under the hosting service's API root; nothing when that setting is
    // unusable.
    static std::optional<QUrl> defaultEndpoint();
    // The wait before the next attempt after this many consecutive failures.
    static qint64 backOffSeconds(int failureStreak);

private:
    struct State;
    using StatePtr = std::shared_ptr<State>;

    // The steps of one delivery, over shared state so that the queue's completion
    // can hold the uploader weakly.
    static void flush(const StatePtr& s);
    static void handleBatch(const std::weak_ptr<State>& weak, const QList<AnalyticsEvent>& batch); // queue thread
    static void send(const StatePtr& s, const QList<AnalyticsEvent>& batch); // main thread
    static void settle(const StatePtr& s, QNetworkReply* reply, const QList<AnalyticsEvent>& batch);
    static void finish(const StatePtr& s, bool success, const QList<AnalyticsEvent>& sent);

    StatePtr m_state;
};
