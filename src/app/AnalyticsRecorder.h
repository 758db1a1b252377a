#pragma once

#include <QJsonObject>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

class AnalyticsQueue;
class AnalyticsSwitch;

// Turns a named action and its properties into a stamped usage event and hands it
// to the queue. Owns the session (id and sequence numbers). Callable from any
// thread; only the first install-id lookup of the process touches the keyring.
class AnalyticsRecorder final {
public:
    // What the application says about itself, fixed for the life of the process.
    struct AppInfo {
        QString shortVersion; // "1.4"; empty reads as "0"
        qint64 build = 0;     // the build number, 0 when it is not a whole number
        QString locale;       // "ja_JP"
        // The version and build number compiled into the program, and the locale.
        static AppInfo current();
    };

    // flushAction runs on the queue's thread whenever enough events are pending.
    AnalyticsRecorder(const AnalyticsSwitch& enabled, AnalyticsQueue& queue,
                      std::function<void()> flushAction, AppInfo info = AppInfo::current());
    AnalyticsRecorder(const AnalyticsRecorder&) = delete;
    AnalyticsRecorder& operator=(const AnalyticsRecorder&) = delete;

    void trackEvent(const QString& name, const QJsonObject& properties);
    // Begins a new session: a new id, and the next event gets seq 1.
    void startAnalyticsSession();
    QString sessionID() const;

    // The account's plan text copied into every event; empty until set.
    void setPlanSource(std::function<QString()> source);

    // Compact JSON of the properties, or "{}" when there are none or they hold
    // something JSON cannot carry (a number that is not finite).
    static QString propsJSON(const QJsonObject& properties);
    // The major version of the running system, read anew each time.
    static qint64 currentOsMajor();

    static inline const QString kPlatform = QStringLiteral("linux");
    static inline const QString kDeviceClass = QStringLiteral("linux");

private:
    const AnalyticsSwitch& m_switch;
    AnalyticsQueue& m_queue;
    std::function<void()> m_flushAction;
    const QString m_appVersion;
    const qint64 m_build;
    const QString m_locale;

    mutable QMutex m_sessionLock;
    QString m_sessionID;
    qint64 m_sequence = 0;

    mutable QMutex m_planLock;
    std::function<QString()> m_planSource;
};
