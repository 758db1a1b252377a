#pragma once

#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <functional>

// The program's notices and reminders: immediate notices, reminders before booked
// live slots and the edit-reminder plan. Owns every identifier, text and trigger; a
// re-plan first removes its whole family ("live-" or "edit-"). Main thread.

// One booked live slot.
struct LiveReminderEntry {
    QString id;
    QString title;
    QDateTime start;
};

// One show with an enabled cadence: its next publishing dates, earliest first.
struct EditReminderShowEntry {
    QString slug;
    QString title;
    QList<QDateTime> dates;
};

// The moment and the time zone the plans are made in (the system's by default).
struct ReminderClock {
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// The first moment the wall clock of zone reads date at hour:minute: a time skipped by
// a daylight-saving change moves to the first existing time after it, a repeated time
// takes its first occurrence.
QDateTime wallClockMoment(QDate date, int hour, int minute, const QTimeZone& zone);

void postLocalNotification(NotificationCenter& center, const QString& title, const QString& body);

void scheduleLiveReminders(const QList<NotificationRequest>& pending, NotificationCenter& center,
    const QList<LiveReminderEntry>& entries, const ReminderClock& clock = {});
void addLiveReminders(
    NotificationCenter& center, const LiveReminderEntry& entry, const ReminderClock& clock = {});

void scheduleEditReminders(const QList<NotificationRequest>& pending, NotificationCenter& center,
    bool masterEnabled, bool cadenceEnabled, const QList<EditReminderShowEntry>& shows,
    const QList<int>& dayOffsets, int hour, int minute, int uneditedCount, bool nudgeEnabled,
    int nudgeIntervalDays, const ReminderClock& clock = {});
