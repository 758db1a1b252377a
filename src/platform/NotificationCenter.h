#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTimer;

// The wall-clock minute a request fires at, without a time zone: it matches the local
// time of wherever the machine is when that minute comes.
struct NotificationTrigger {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;

    bool operator==(const NotificationTrigger&) const = default;
};

// One local notification: delivered at once without a trigger, else at its minute.
struct NotificationRequest {
    QString identifier;
    QString title;
    QString body;
    QString categoryIdentifier; // empty: none
    QMap<QString, QString> userInfo;
    std::optional<NotificationTrigger> trigger;
    // From this minute on the notice is worthless and is dropped undelivered (the
    // start of the live slot a reminder is for).
    std::optional<NotificationTrigger> expiry;

    static NotificationRequest fromJson(const QJsonObject& obj);
    QJsonObject toJson() const;
    bool operator==(const NotificationRequest&) const = default;
};

// Local notifications with calendar triggers. Pending requests are kept as JSON in
// the application data (written atomically) and survive restarts; a timer re-armed
// at least every minute sends due ones to org.freedesktop.Notifications on the session
// bus. Requests missed while the program was closed go out at the next start, unless
// their minute passed more than kStaleSeconds ago or their expiry came: those are
// dropped, and one summary notice says how many were.
// Main thread.
class NotificationCenter final : public QObject
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    // The pending list lives in storePath (default: the application data folder).
    explicit NotificationCenter(QObject* parent = nullptr);
    NotificationCenter(QString storePath, Clock clock, QObject* parent = nullptr);
    ~NotificationCenter() override;

    // Replaces a pending request with the same identifier.
    void add(const NotificationRequest& request);
    void removePendingRequests(const QStringList& identifiers);
    QList<NotificationRequest> pendingRequests() const { return m_pending; }

    // Called when the user picks a notification or its action (app/ raises the window).
    void setActivationHandler(std::function<void()> handler) { m_onActivated = std::move(handler); }

    // Sends every request whose minute has come; the timer calls it.
    void deliverDueRequests();

    static constexpr int kStaleSeconds = 3600;

    // The action of edit reminders.
    static constexpr const char* kEditReminderCategory = "EDIT_REMINDER";
    static constexpr const char* kEditOpenAction = "EDIT_OPEN";

Q_SIGNALS:
    void delivered(const QString& identifier);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString& action);

private:
    void load();
    void save() const;
    void arm();
    void send(const NotificationRequest& request);
    static bool isStale(const NotificationRequest& request, const QDateTime& now);

    QString m_storePath;
    Clock m_clock;
    QList<NotificationRequest> m_pending;
    QTimer* m_timer = nullptr;
    QHash<uint, QString> m_sent; // server id → identifier
    std::function<void()> m_onActivated;
};

// Linux asks no permission for notifications: nothing to do.
void requestNotificationAuthorizationIfNeeded();
