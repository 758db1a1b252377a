#include "live/LiveStore.h"

#include "live/ServerDate.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingAPILive.h"
#include "hosting/LocalNotifications.h"

#include "platform/DescribeError.h"
#include "platform/FutureSteps.h"
#include "platform/NotificationCenter.h"

#include <memory>

using namespace futuresteps;

namespace
{

// Parsed start times decide, so offsets are taken into account; a start that does not
// parse (its studio never opens) comes after every one that does, and such starts are
// compared as text.
bool startsBefore(const LiveReservation& a, const LiveReservation& b)
{
    const std::optional<QDateTime> left = parseServerDate(a.slotStart);
    const std::optional<QDateTime> right = parseServerDate(b.slotStart);
    if (left && right)
        return *left < *right;
    if (left || right)
        return left.has_value();
    return a.slotStart < b.slotStart;
}

} // namespace

LiveStore::LiveStore(NotificationCenter& notifications, QObject* parent)
    : QObject(parent)
    , m_notifications(notifications)
{
}

LiveStore::~LiveStore() = default;

QList<LiveReservation> LiveStore::activeReservations() const
{
    QList<LiveReservation> active;
    for (const LiveReservation& reservation : m_reservations) {
        if (reservation.isActive())
            active.append(reservation);
    }
    return active;
}

std::optional<LiveReservation> LiveStore::nextReservation() const
{
    std::optional<LiveReservation> next;
    for (const LiveReservation& reservation : activeReservations()) {
        if (!next || startsBefore(reservation, *next))
            next = reservation;
    }
    return next;
}

QList<LiveSlot> LiveStore::availableSlots() const
{
    QList<LiveSlot> available;
    for (const LiveSlot& slot : m_slots) {
        if (slot.available)
            available.append(slot);
    }
    return available;
}

void LiveStore::setBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

void LiveStore::setLastError(std::exception_ptr error)
{
    m_lastError = describeError(error);
    Q_EMIT lastErrorChanged();
}

void LiveStore::setBroadcaster(const BroadcasterProfile& broadcaster)
{
    if (broadcaster == m_broadcaster)
        return;
    m_broadcaster = broadcaster;
    Q_EMIT broadcasterChanged();
}

QFuture<void> LiveStore::refresh()
{
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    if (!token)
        return ready();
    setBusy(true);
    auto promise = startPromise<void>();
    QFuture<LiveSlotsResponse> slots = HostingAPI::fetchLiveSlots(*token);
    QFuture<LiveReservationsResponse> reservations = HostingAPI::fetchLiveReservations(*token);
    // Slots first, then reservations: the first failure seen is the one reported.
    whenDone(this, slots, [this, promise, reservations, token](QFuture<LiveSlotsResponse> done) {
        if (std::exception_ptr error = failureOf(done)) {
            setLastError(error);
            setBusy(false);
            promise->finish();
            return;
        }
        const LiveSlotsResponse slotsAnswer = done.result();
        whenDone(this, reservations,
            [this, promise, slotsAnswer, token](QFuture<LiveReservationsResponse> listed) {
                if (std::exception_ptr error = failureOf(listed)) {
                    setLastError(error);
                    setBusy(false);
                    promise->finish();
                    return;
                }
                const LiveReservationsResponse answer = listed.result();
                if (slotsAnswer.slots != m_slots) {
                    m_slots = slotsAnswer.slots;
                    Q_EMIT slotsChanged();
                }
                if (slotsAnswer.slotMinutes != m_slotMinutes) {
                    m_slotMinutes = slotsAnswer.slotMinutes;
                    Q_EMIT slotMinutesChanged();
                }
                if (answer.reservations != m_reservations) {
                    m_reservations = answer.reservations;
                    Q_EMIT reservationsChanged();
                }
                setBroadcaster(answer.broadcaster);
                rescheduleLiveReminders();
                whenDone(this, HostingAPI::fetchShows(*token),
                    [this, promise](QFuture<QList<RemoteShowSummary>> shows) {
                        if (!failureOf(shows) && shows.result() != m_shows) {
                            m_shows = shows.result();
                            Q_EMIT showsChanged();
                        }
                        setBusy(false);
                        promise->finish();
                    });
            });
    });
    return promise->future();
}

void LiveStore::rescheduleLiveReminders()
{
    requestNotificationAuthorizationIfNeeded();
    QList<LiveReminderEntry> entries;
    for (const LiveReservation& reservation : activeReservations()) {
        const std::optional<QDateTime> start = parseServerDate(reservation.slotStart);
        if (!start)
            continue;
        entries.append(
            { reservation.id, reservation.title.value_or(QStringLiteral("生放送")), *start });
    }
    scheduleLiveReminders(m_notifications.pendingRequests(), m_notifications, entries);
}

QFuture<void> LiveStore::loadOnboarding()
{
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    if (!token)
        return ready();
    auto promise = startPromise<void>();
    whenDone(this, HostingAPI::fetchLiveOnboarding(*token),
        [this, promise](QFuture<LiveOnboardingResponse> done) {
            if (std::exception_ptr error = failureOf(done)) {
                setLastError(error);
            } else {
                const LiveOnboardingResponse answer = done.result();
                if (answer.guidelines != m_guidelines) {
                    m_guidelines = answer.guidelines;
                    Q_EMIT guidelinesChanged();
                }
                setBroadcaster(answer.broadcaster);
            }
            promise->finish();
        });
    return promise->future();
}

QFuture<bool> LiveStore::submitOnboarding(const QString& displayName)
{
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    if (!token)
        return ready(false);
    setBusy(true);
    auto promise = startPromise<bool>();
    whenDone(this, HostingAPI::submitLiveOnboarding(*token, displayName),
        [this, promise](QFuture<BroadcasterProfile> done) {
            const std::exception_ptr error = failureOf(done);
            if (error)
                setLastError(error);
            else
                setBroadcaster(done.result());
            setBusy(false);
            finish(*promise, !error);
        });
    return promise->future();
}

QFuture<std::optional<LiveBookResult>> LiveStore::book(const QString& slotStartUTC,
    const std::optional<QString>& title, const std::optional<QString>& showSlug)
{
    using Result = std::optional<LiveBookResult>;
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    if (!token)
        return ready(Result());
    setBusy(true);
    auto promise = startPromise<Result>();
    whenDone(this, HostingAPI::bookLiveSlot(*token, slotStartUTC, title, std::nullopt, showSlug),
        [this, promise](QFuture<LiveBookResult> done) {
            if (std::exception_ptr error = failureOf(done)) {
                setLastError(error);
                setBusy(false);
                finish(*promise, Result());
                return;
            }
            const LiveBookResult result = done.result();
            whenDone(this, refresh(), [this, promise, result](QFuture<void>) {
                setBusy(false);
                finish(*promise, Result(result));
            });
        });
    return promise->future();
}

QFuture<bool> LiveStore::cancel(const LiveReservation& reservation)
{
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    if (!token)
        return ready(false);
    setBusy(true);
    auto promise = startPromise<bool>();
    whenDone(this, HostingAPI::cancelLiveReservation(*token, reservation.id),
        [this, promise](QFuture<void> done) {
            if (std::exception_ptr error = failureOf(done)) {
                setLastError(error);
                setBusy(false);
                finish(*promise, false);
                return;
            }
            whenDone(this, refresh(), [this, promise](QFuture<void>) {
                setBusy(false);
                finish(*promise, true);
            });
        });
    return promise->future();
}

QFuture<std::optional<LiveGoLiveInfo>> LiveStore::fetchGoLiveInfo(
    const LiveReservation& reservation)
{
    using Result = std::optional<LiveGoLiveInfo>;
    const std::optional<QString> token = HostingAPI::loadSessionToken();
    if (!token)
        return ready(Result());
    auto promise = startPromise<Result>();
    whenDone(this, HostingAPI::fetchGoLiveInfo(*token, reservation.id),
        [this, promise](QFuture<LiveGoLiveInfo> done) {
            if (std::exception_ptr error = failureOf(done)) {
                setLastError(error);
                finish(*promise, Result());
                return;
            }
            finish(*promise, Result(done.result()));
        });
    return promise->future();
}
