#pragma once

#include "hosting/LocalNotifications.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class Defaults;

// A hosted show's publishing rhythm: dates every intervalDays from nextDate (below 1:
// nextDate alone).
struct ShowCadence {
    QString slug;
    QString title;
    int intervalDays = 7;
    QDateTime nextDate;
    bool enabled = false;

    bool operator==(const ShowCadence&) const = default;

    // nextDate is seconds since 2001-01-01 00:00:00 UTC. fromJson throws DecodingError
    // unless all five keys are present with their types.
    QJsonObject toJson() const;
    static ShowCadence fromJson(const QJsonObject& obj);

    // The first count (at least 1) dates of the series later than after, counted in
    // calendar days of zone so the wall-clock time stays.
    QList<QDateTime> upcomingDates(const QDateTime& after, int count,
        const QTimeZone& zone = QTimeZone::systemTimeZone()) const;
};

enum class CadencePreset { daily = 1, weekly = 7, biweekly = 14, monthly = 30 };

namespace cadencepreset
{
QList<CadencePreset> all();
QString label(CadencePreset preset);
std::optional<CadencePreset> fromDays(int days);
// Ties go to the smaller preset.
CadencePreset nearest(int days);
} // namespace cadencepreset

// The user's edit-reminder preferences, stored under "editReminder.*". Every
// assignment stores its value and re-plans through the replan call unless
// suspendSync is set. app/ makes one and passes it on. Main thread.
class EditReminderSettings final : public QObject
{
    Q_OBJECT
public:
    static inline const QString kCadencesKey = QStringLiteral("editReminder.cadences");
    // Where an undecodable stored list is kept before a save replaces it.
    static inline const QString kUnreadableCadencesKey
        = QStringLiteral("editReminder.cadences.unreadable");

    explicit EditReminderSettings(Defaults& defaults, QObject* parent = nullptr);

    void setReplan(std::function<void()> replan) { m_replan = std::move(replan); }
    // Re-plans now, whatever suspendSync says (after a pair of suspended changes).
    void replan()
    {
        if (m_replan)
            m_replan();
    }
    bool suspendSync = false;

    bool masterEnabled() const { return m_masterEnabled; }
    int reminderHour() const { return m_reminderHour; }
    int reminderMinute() const { return m_reminderMinute; }
    bool cadenceEnabled() const { return m_cadenceEnabled; }
    bool uneditedNudgeEnabled() const { return m_uneditedNudgeEnabled; }
    int nudgeIntervalDays() const { return m_nudgeIntervalDays; }
    int offsetPreset() const { return m_offsetPreset; }
    const QList<ShowCadence>& cadences() const { return m_cadences; }

    void setMasterEnabled(bool value);
    void setReminderHour(int value);
    void setReminderMinute(int value);
    void setCadenceEnabled(bool value);
    void setUneditedNudgeEnabled(bool value);
    void setNudgeIntervalDays(int value);
    void setOffsetPreset(int value);
    void setCadences(const QList<ShowCadence>& value);

    std::optional<ShowCadence> cadence(const QString& slug) const;
    // Replaces the first record of the same slug in place, else appends; saves and
    // re-plans once.
    void upsertCadence(const ShowCadence& cadence);
    void saveCadences();

    // The day offsets of offsetPreset: [1, 0], [3, 1, 0], [7, 3, 1, 0]; others [3, 1, 0].
    QList<int> dayOffsets() const;

Q_SIGNALS:
    void changed();

private:
    void storeBool(const QString& key, bool& field, bool value);
    void storeInt(const QString& key, int& field, int value);
    void afterChange();

    Defaults& m_defaults;
    std::function<void()> m_replan;
    bool m_masterEnabled = true;
    int m_reminderHour = 9;
    int m_reminderMinute = 0;
    bool m_cadenceEnabled = true;
    bool m_uneditedNudgeEnabled = true;
    int m_nudgeIntervalDays = 2;
    int m_offsetPreset = 1;
    QList<ShowCadence> m_cadences;
    bool m_cadencesUnreadable = false;
};

// Projects in libraryFolder (direct "*.quiltra" entries) with recorded tracks or video
// and no transcript blocks; unreadable packages are skipped. Reads every project:
// call it off the main thread.
int countUneditedProjects(const QString& libraryFolder);

// Replaces the pending edit reminders with a fresh plan. Without a count the library is
// counted on a worker first; the plan is always made on the main thread, from the
// settings as they are then. Returns at once.
void rescheduleEditReminders(EditReminderSettings& settings, NotificationCenter& center,
    std::optional<int> uneditedCount = std::nullopt, const QString& libraryFolder = {},
    const ReminderClock& clock = {});
