#include "hosting/LocalNotifications.h"

#include "platform/AppPaths.h"

#include <QStringList>

namespace
{

void removeFamily(
    const QList<NotificationRequest>& pending, NotificationCenter& center, const QString& prefix)
{
    QStringList ids;
    for (const NotificationRequest& r : pending) {
        if (r.identifier.startsWith(prefix))
            ids.append(r.identifier);
    }
    center.removePendingRequests(ids);
}

NotificationTrigger triggerOf(const QDateTime& fire, const QTimeZone& zone)
{
    const QDateTime local = fire.toTimeZone(zone);
    return { local.date().year(), local.date().month(), local.date().day(), local.time().hour(),
        local.time().minute() };
}

} // namespace

QDateTime wallClockMoment(QDate date, int hour, int minute, const QTimeZone& zone)
{
    if (!date.isValid() || !zone.isValid())
        return {};
    // Qt 6.4 does not define gaps and overlaps the same way on every platform: try each
    // offset in force around that day and keep the earliest instant that reads right.
    const QDateTime naive(date, QTime(hour, minute), Qt::UTC);
    const int offsets[] = { zone.offsetFromUtc(naive.addDays(-1)), zone.offsetFromUtc(naive),
        zone.offsetFromUtc(naive.addDays(1)) };
    QDateTime best;
    for (int offset : offsets) {
        const QDateTime instant = naive.addSecs(-offset);
        const QDateTime local = instant.toTimeZone(zone);
        if (local.date() == date && local.time() == QTime(hour, minute)
            && (!best.isValid() || instant < best))
            best = instant;
    }
    if (best.isValid())
        return best;
    // In a gap: the change itself is the first existing time after it.
    const QTimeZone::OffsetData change
        = zone.nextTransition(naive.addSecs(-qMax(offsets[0], offsets[2])).addSecs(-3 * 3600));
    return change.atUtc.isValid() ? change.atUtc : QDateTime();
}

void postLocalNotification(NotificationCenter& center, const QString& title, const QString& body)
{
    NotificationRequest r;
    r.identifier = AppPaths::newUuidString();
    r.title = title;
    r.body = body;
    center.add(r);
}

void scheduleLiveReminders(const QList<NotificationRequest>& pending, NotificationCenter& center,
    const QList<LiveReminderEntry>& entries, const ReminderClock& clock)
{
    removeFamily(pending, center, QStringLiteral("live-"));
    for (const LiveReminderEntry& entry : entries)
        addLiveReminders(center, entry, clock);
}

void addLiveReminders(
    NotificationCenter& center, const LiveReminderEntry& entry, const ReminderClock& clock)
{
    for (int lead : { 60, 30, 10, 5 }) {
        const QDateTime fire = entry.start.addSecs(-qint64(lead) * 60);
        if (fire <= clock.now())
            continue;
        NotificationRequest r;
        r.identifier = QStringLiteral("live-%1-%2").arg(entry.id, QString::number(lead));
        r.title = lead > 59 ? QStringLiteral("生放送まで1時間")
                            : QStringLiteral("生放送まで%1分").arg(lead);
        r.body = QStringLiteral("「") + entry.title
            + QStringLiteral("」の生放送枠が近づいています。スタジオに入って準備しましょう。");
        r.trigger = triggerOf(fire, clock.zone);
        // Once the slot has started, its reminders are worthless.
        r.expiry = triggerOf(entry.start, clock.zone);
        center.add(r);
    }
}

void scheduleEditReminders(const QList<NotificationRequest>& pending, NotificationCenter& center,
    bool masterEnabled, bool cadenceEnabled, const QList<EditReminderShowEntry>& shows,
    const QList<int>& dayOffsets, int hour, int minute, int uneditedCount, bool nudgeEnabled,
    int nudgeIntervalDays, const ReminderClock& clock)
{
    removeFamily(pending, center, QStringLiteral("edit-"));
    if (!masterEnabled)
        return;
    const QDateTime now = clock.now();
    hour = qBound(0, hour, 23);
    minute = qBound(0, minute, 59);
    const QString category = QString::fromLatin1(NotificationCenter::kEditReminderCategory);

    if (cadenceEnabled) {
        for (const EditReminderShowEntry& show : shows) {
            for (qsizetype k = 0; k < show.dates.size(); ++k) {
                const QDate publishing = show.dates.at(k).toTimeZone(clock.zone).date();
                for (int d : dayOffsets) {
                    const QDateTime fire
                        = wallClockMoment(publishing.addDays(-d), hour, minute, clock.zone);
                    if (!fire.isValid() || fire <= now)
                        continue;
                    NotificationRequest r;
                    r.identifier = QStringLiteral("edit-cad-%1-%2-%3").arg(show.slug, QString::number(k), QString::number(d));
                    r.title = d != 0
                        ? QStringLiteral("『%1』配信まであと%2日").arg(show.title, QString::number(d))
                        : QStringLiteral("『%1』配信日です").arg(show.title);
                    r.body = d != 0 ? QStringLiteral("配信日が近づいています。編集を進めましょう。")
                                    : QStringLiteral("配信予定日です。仕上げて公開しましょう。");
                    if (uneditedCount > 0)
                        r.body
                            += QStringLiteral(" 未編集の収録が%1件あります。").arg(uneditedCount);
                    r.categoryIdentifier = category;
                    r.userInfo = { { QStringLiteral("kind"), QStringLiteral("cadence") },
                        { QStringLiteral("slug"), show.slug } };
                    r.trigger = triggerOf(fire, clock.zone);
                    center.add(r);
                }
            }
        }
    }

    if (uneditedCount > 0 && nudgeEnabled) {
        const int interval = qMax(1, nudgeIntervalDays);
        const QDate today = now.toTimeZone(clock.zone).date();
        for (int n = 1; n <= 3; ++n) {
            const QDateTime fire
                = wallClockMoment(today.addDays(qint64(n) * interval), hour, minute, clock.zone);
            if (!fire.isValid() || fire <= now)
                continue;
            NotificationRequest r;
            r.identifier = QStringLiteral("edit-nudge-%1").arg(n);
            r.title = QStringLiteral("未編集の収録が%1件").arg(uneditedCount);
            r.body
                = QStringLiteral("録りっぱなしの収録がたまっています。ひと区切り編集しませんか?");
            r.categoryIdentifier = category;
            r.userInfo = { { QStringLiteral("kind"), QStringLiteral("unedited") } };
            r.trigger = triggerOf(fire, clock.zone);
            center.add(r);
        }
    }
}
