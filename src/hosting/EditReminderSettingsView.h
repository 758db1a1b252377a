#pragma once

#include "hosting/EditReminders.h"
#include "hosting/HostingRecords.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

class HostingStore;
class QDateEdit;
class QLabel;
class QTimeEdit;
class QVBoxLayout;
class SegmentedControl;
class ThemeLabel;
class ToggleSwitch;

// The caption texts of the reminders (also the account page's row label).
QWidget* makeReminderHeaderTexts(QWidget* parent = nullptr);

// One hosted show's cadence: switch, interval segments and next date.
class ShowCadenceRow final : public QWidget
{
    Q_OBJECT
public:
    ShowCadenceRow(
        const RemoteShowSummary& show, EditReminderSettings& settings, QWidget* parent = nullptr);

    // A new cadence's first date: 7 calendar days on, at 09:00.
    static QDateTime defaultNextDate(const QDateTime& now);
    // "毎週 ・ 次回 6/14"; an interval no preset has reads "10日ごと".
    static QString cadenceSummary(const ShowCadence& cadence, const QDateTime& now);

    // The switch: on keeps an earlier interval and date; off keeps them for next time.
    void setCadenceEnabled(bool on);
    void setShowTitle(const QString& title) { m_show.title = title; }
    // Shows the stored cadence; controls being edited keep their focus.
    void refresh();

    ToggleSwitch* toggle() const { return m_switch; }
    SegmentedControl* intervalPicker() const { return m_interval; }
    QDateEdit* datePicker() const { return m_date; }
    QLabel* summary() const;

private:
    RemoteShowSummary m_show;
    EditReminderSettings& m_settings;
    ToggleSwitch* m_switch = nullptr;
    ThemeLabel* m_caption = nullptr;
    QWidget* m_details = nullptr;
    SegmentedControl* m_interval = nullptr;
    QDateEdit* m_date = nullptr;
};

// The edit-reminder settings screen. Changes only the settings, which re-plan on
// every change; asks the store to refresh its shows when signed in with none.
class EditReminderSettingsView final : public QWidget
{
    Q_OBJECT
public:
    // libraryFolder: where unedited recordings are counted (the library by default).
    EditReminderSettingsView(HostingStore& store, EditReminderSettings& settings,
        const QString& libraryFolder = {}, QWidget* parent = nullptr);

    static QString offsetDescription(int offsetPreset);

    // The appearance task: counts unedited recordings, refreshes the show list.
    void prepare();
    int uneditedCount() const { return m_uneditedCount; }
    // The picked reminder time: stored as one change, re-planned once.
    void setReminderTime(const QTime& time);

    ToggleSwitch* masterSwitch() const { return m_master; }
    QWidget* countLabel() const { return m_countRow; }
    QWidget* timingCard() const { return m_timingCard; }
    QWidget* nudgeCard() const { return m_nudgeCard; }
    QWidget* cadenceCard() const { return m_cadenceCard; }
    QTimeEdit* timePicker() const { return m_time; }
    SegmentedControl* offsetPicker() const { return m_offset; }
    ToggleSwitch* nudgeSwitch() const { return m_nudge; }
    ToggleSwitch* cadenceSwitch() const { return m_cadence; }
    QLabel* cadenceMessage() const;
    QList<ShowCadenceRow*> rows() const { return m_rows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildRows();

    HostingStore& m_store;
    EditReminderSettings& m_settings;
    QString m_libraryFolder;
    int m_uneditedCount = 0;

    ToggleSwitch* m_master = nullptr;
    QWidget* m_countRow = nullptr;
    ThemeLabel* m_countText = nullptr;
    QWidget* m_timingCard = nullptr;
    QWidget* m_nudgeCard = nullptr;
    QWidget* m_cadenceCard = nullptr;
    QTimeEdit* m_time = nullptr;
    SegmentedControl* m_offset = nullptr;
    ThemeLabel* m_offsetText = nullptr;
    ToggleSwitch* m_nudge = nullptr;
    QWidget* m_nudgeDetails = nullptr;
    QLabel* m_nudgeStepLabel = nullptr;
    class QSpinBox* m_nudgeStepper = nullptr;
    ToggleSwitch* m_cadence = nullptr;
    QWidget* m_cadenceDetails = nullptr;
    ThemeLabel* m_cadenceText = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<ShowCadenceRow*> m_rows;
    QList<QWidget*> m_rowDividers;
    QStringList m_rowSlugs;
};
