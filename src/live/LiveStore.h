#pragma once

#include "hosting/HostingRecords.h"
#include "hosting/LiveRecords.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

class NotificationCenter;

// What the user's account knows about live broadcasting: broadcaster status, slots,
// reservations, hosted shows, guidelines, a busy flag and the last failure text.
// Every call goes to the hosting service with the stored session token (none: the
// call does nothing at all); each successful refresh re-plans the reminders before
// the booked slots. Nothing is written to disk. Operations return futures that never
// fail. Main thread.
class LiveStore final : public QObject
{
    Q_OBJECT
public:
    explicit LiveStore(NotificationCenter& notifications, QObject* parent = nullptr);
    ~LiveStore() override;

    const BroadcasterProfile& broadcaster() const { return m_broadcaster; }
    const QList<LiveSlot>& slots() const { return m_slots; }
    const QList<LiveReservation>& reservations() const { return m_reservations; }
    const QList<RemoteShowSummary>& shows() const { return m_shows; }
    const QString& guidelines() const { return m_guidelines; }
    qint64 slotMinutes() const { return m_slotMinutes; }
    bool isBusy() const { return m_isBusy; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // Reservations whose status is "approved" or "live", in list order.
    QList<LiveReservation> activeReservations() const;
    // The active reservation that starts first (the first in list order on a tie).
    std::optional<LiveReservation> nextReservation() const;
    QList<LiveSlot> availableSlots() const;

    QFuture<void> refresh();
    QFuture<void> loadOnboarding();
    QFuture<bool> submitOnboarding(const QString& displayName);
    // None when nothing could be asked or the request failed; a refusal is a result.
    QFuture<std::optional<LiveBookResult>> book(const QString& slotStartUTC,
        const std::optional<QString>& title, const std::optional<QString>& showSlug);
    QFuture<bool> cancel(const LiveReservation& reservation);
    QFuture<std::optional<LiveGoLiveInfo>> fetchGoLiveInfo(const LiveReservation& reservation);

Q_SIGNALS:
    void broadcasterChanged();
    void slotsChanged();
    void reservationsChanged();
    void showsChanged();
    void guidelinesChanged();
    void slotMinutesChanged();
    void isBusyChanged();
    void lastErrorChanged();

private:
    void setBusy(bool busy);
    void setLastError(std::exception_ptr error);
    void setBroadcaster(const BroadcasterProfile& broadcaster);
    void rescheduleLiveReminders();

    NotificationCenter& m_notifications;
    BroadcasterProfile m_broadcaster { QStringLiteral("none"), std::nullopt, std::nullopt };
    QList<LiveSlot> m_slots;
    QList<LiveReservation> m_reservations;
    QList<RemoteShowSummary> m_shows;
    QString m_guidelines;
    qint64 m_slotMinutes = 30;
    bool m_isBusy = false;
    std::optional<QString> m_lastError;
};
