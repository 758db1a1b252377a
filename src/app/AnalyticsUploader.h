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
// from any thread; requests run on the uploader's own network thread.
class AnalyticsUploader final {
public:
    // Monotonic milliseconds.
    using Clock = std::function<qint64()>;
    using TokenSource = std::function<std::optional<QString>()>;

    // Without an endpoint nothing is sent and the events stay queued. An empty
    // token source reads the hosting session token; an empty clock is the
    // system's monotonic clock.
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

    // "<server>/api/v1/events" for an https server address, or an http one on the
    // loopback interface; nothing for anything else.
    static std::optional<QUrl> endpointFor(const QString& serverAddress);
    // The hosting session token from the keyring; nothing when absent or unreadable.
    static std::optional<QString> loadHostingSessionToken();
    // The wait before the next attempt after this many consecutive failures.
    static qint64 backOffSeconds(int failureStreak);

private:
    struct State;
    using StatePtr = std::shared_ptr<State>;

    // The steps of one delivery, over shared state so that the queue's completion
    // can hold the uploader weakly.
    static void flush(const StatePtr& s);
    static void handleBatch(const std::weak_ptr<State>& weak, const QList<AnalyticsEvent>& batch); // queue thread
    static void send(const StatePtr& s, const QList<AnalyticsEvent>& batch); // network thread
    static void settle(const StatePtr& s, QNetworkReply* reply, const QList<AnalyticsEvent>& batch);
    static void finish(const StatePtr& s, bool success, const QList<AnalyticsEvent>& sent);

    StatePtr m_state;
};
