/*
 * Builds the edit-reminder settings screen and keeps it in step with the settings object and the
 * hosting store. A control's signal writes to the settings, their changed signal calls the view's
 * refresh(), and that copies the stored values back into the controls with signals blocked, so the
 * copy is not taken for another edit. Showing the screen also starts a count of unedited
 * recordings on a worker, and the result returns to the widget's thread before it is displayed.
 * Hosted shows each get a row that looks up its cadence by slug; the rows have no connection to
 * the settings themselves and are refreshed by the view.
 */
#include "hosting/EditReminderSettingsView.h"

#include "hosting/HostingStore.h"
#include "platform/AppPaths.h"
#include "platform/NotificationCenter.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/Glass.h"
#include "ui/ScrollArea.h"
#include "ui/SegmentedControl.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeLabel.h"
#include "ui/ToggleSwitch.h"

#include <QDateEdit>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace
{

constexpr double kCardRadius = 22;

// Wraps by default; headerRow() and the show titles switch that off again to stay on one line.
ThemeLabel* label(
    const QString& text, TextStyle style, int weight, QWidget* parent, double inkPercent = 100)
{
    auto* l = new ThemeLabel(text, parent, inkPercent);
    l->setTextStyle(style, weight);
    l->setWordWrap(true);
    return l;
}

ThemeLabel* secondary(const QString& text, TextStyle style, QWidget* parent)
{
    return label(text, style, -1, parent, 60);
}

QWidget* headerRow(
    const QString& symbol, const QColor& color, const QString& title, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(10);
    h->addWidget(cardwidgets::symbolTile(symbol, color, row));
    auto* text = label(title, TextStyle::subheadline, QFont::DemiBold, row);
    text->setWordWrap(false);
    h->addWidget(text);
    h->addStretch();
    return row;
}

// A switch with its label on the left, filling the width.
QWidget* switchRow(ToggleSwitch*& toggle, QWidget* labelWidget, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    // The view passes labels that have no parent yet; from here the row owns them.
    labelWidget->setParent(row);
    h->addWidget(labelWidget, 1);
    // Set through the reference parameter, so callers can connect to the switch only after this
    // function has returned.
    toggle = new ToggleSwitch(row);
    // Only a plain label can lend the switch its text. For a composite widget, such as a title
    // above a caption, the cast gives null and the caller sets the text itself.
    if (auto* l = qobject_cast<QLabel*>(labelWidget))
        toggle->setText(l->text());
    h->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

// The wall-clock time h:m on the day of moment; a time skipped by a clock change
// moves to the next existing one.
QDateTime atTime(const QDateTime& moment, int hour, int minute)
{
    const QDateTime at = wallClockMoment(moment.date(), hour, minute, moment.timeZone());
    // Without a valid result the given moment comes back unchanged, with its own time of day, so
    // callers do not have to handle an invalid date.
    return at.isValid() ? at.toTimeZone(moment.timeZone()) : moment;
}

} // namespace

QWidget* makeReminderHeaderTexts(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(
        label(QStringLiteral("編集リマインダー"), TextStyle::subheadline, QFont::DemiBold, box));
    v->addWidget(secondary(
        QStringLiteral("未編集の収録や配信日の接近を通知でお知らせ"), TextStyle::caption, box));
    return box;
}

// --- ShowCadenceRow

ShowCadenceRow::ShowCadenceRow(
    const RemoteShowSummary& show, EditReminderSettings& settings, QWidget* parent)
    : QWidget(parent)
    , m_show(show)
    , m_settings(settings)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 4, 0, 4);
    v->setSpacing(10);

    auto* texts = new QWidget(this);
    auto* tv = new QVBoxLayout(texts);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(1);
    auto* title = label(show.title, TextStyle::subheadline, QFont::Medium, texts);
    title->setWordWrap(false);
    title->setElidesOnOneLine(true);
    tv->addWidget(title);
    m_caption = label({}, TextStyle::caption2, -1, texts);
    tv->addWidget(m_caption);
    v->addWidget(switchRow(m_switch, texts, this));
    // The label side is a plain container here, so switchRow() found no text to give the switch.
    m_switch->setText(show.title);
    connect(m_switch, &QAbstractButton::toggled, this, [this](bool on) { setCadenceEnabled(on); });

    m_details = new QWidget(this);
    auto* dv = new QVBoxLayout(m_details);
    dv->setContentsMargins(0, 0, 0, 0);
    dv->setSpacing(10);
    QStringList labels;
    for (CadencePreset p : cadencepreset::all())
        labels.append(cadencepreset::label(p));
    m_interval = new SegmentedControl(labels, m_details);
    m_interval->setAccessibleName(QStringLiteral("間隔"));
    // The index counts segments in the order of cadencepreset::all(), the list the labels were
    // made from, so both must keep using the same list. The preset's enum value is its interval in
    // days. A negative index (no segment selected) and a show without a stored cadence change
    // nothing.
    connect(m_interval, &SegmentedControl::currentIndexChanged, this, [this](int index) {
        auto c = m_settings.cadence(m_show.slug);
        if (!c || index < 0)
            return;
        c->intervalDays = int(cadencepreset::all().at(index));
        m_settings.upsertCadence(*c);
    });
    dv->addWidget(m_interval);
    auto* dateRow = new QWidget(m_details);
    auto* dh = new QHBoxLayout(dateRow);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->addWidget(secondary(QStringLiteral("次の配信日"), TextStyle::caption, dateRow));
    dh->addStretch();
    m_date = new QDateEdit(dateRow);
    m_date->setCalendarPopup(true);
    m_date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    m_date->setAccessibleName(QStringLiteral("次の配信日"));
    connect(m_date, &QDateEdit::dateChanged, this, [this](QDate date) {
        auto c = m_settings.cadence(m_show.slug);
        if (!c || !date.isValid())
            return;
        // The picker changes the day; the time of day stays.
        const QDateTime local = c->nextDate.toLocalTime();
        // With 14 June 09:00 stored, picking 20 June stores 20 June 09:00. Both the reading above
        // and this value are in the system's local time, as is the date refresh() puts in the
        // picker.
        c->nextDate = QDateTime(date, local.time());
        m_settings.upsertCadence(*c);
    });
    dh->addWidget(m_date);
    dv->addWidget(dateRow);
    v->addWidget(m_details);
    // Has to come last: refresh() uses the switch, caption, segments and date field without null
    // checks.
    refresh();
}

QLabel* ShowCadenceRow::summary() const
{
    return m_caption;
}

// From 10 June 15:30 this gives 17 June 09:00 in the time zone of now. Only the day of the shifted
// moment counts, since atTime() replaces the time.
QDateTime ShowCadenceRow::defaultNextDate(const QDateTime& now)
{
    QDateTime moved = now.addDays(7);
    // A week further on can lie outside the range QDateTime holds; the day of now is used then.
    if (!moved.isValid())
        moved = now;
    return atTime(moved, 9, 0);
}

QString ShowCadenceRow::cadenceSummary(const ShowCadence& cadence, const QDateTime& now)
{
    const CadencePreset preset = cadencepreset::nearest(cadence.intervalDays);
    // nearest() names a preset even when the interval matches none, so its label is used only if
    // its day count equals the stored one. Otherwise 10 days would be shown under the name of a
    // neighbouring preset.
    const QString interval = int(preset) == cadence.intervalDays
        ? cadencepreset::label(preset)
        : QString::number(cadence.intervalDays) + QStringLiteral("日ごと");
    const QList<QDateTime> next = cadence.upcomingDates(now, 1, now.timeZone());
    // With no coming date the caption is the interval alone.
    if (next.isEmpty())
        return interval;
    // Converted to the zone the date was searched in, so that the printed day belongs to the same
    // calendar as now.
    return interval + QStringLiteral(" ・ 次回 ")
        + next.first().toTimeZone(now.timeZone()).toString(QStringLiteral("M/d"));
}

void ShowCadenceRow::setCadenceEnabled(bool on)
{
    auto c = m_settings.cadence(m_show.slug);
    if (on) {
        // A stored cadence wins, with its interval and date. Only a show that has none starts from
        // the defaults: 7 days, with the first date from defaultNextDate().
        ShowCadence next = c.value_or(ShowCadence {
            m_show.slug, m_show.title, 7, defaultNextDate(QDateTime::currentDateTime()), true });
        // The stored title may be older than the show's present one, so switching on brings it up
        // to date.
        next.title = m_show.title;
        next.enabled = true;
        m_settings.upsertCadence(next);
    } else if (c) {
        // Reached only when a cadence is stored; switching off a show that has none writes
        // nothing.
        c->enabled = false;
        m_settings.upsertCadence(*c);
    }
}

void ShowCadenceRow::refresh()
{
    const auto c = m_settings.cadence(m_show.slug);
    const bool enabled = c && c->enabled;
    {
        // setChecked() emits toggled on a change, which would run setCadenceEnabled() and store
        // the cadence again from within a refresh.
        const QSignalBlocker block(m_switch);
        m_switch->setChecked(enabled);
    }
    if (enabled) {
        m_caption->setText(cadenceSummary(*c, QDateTime::currentDateTime()));
        // The same label serves both states, so each branch sets its colour as well as its text;
        // otherwise the accent would remain after switching off.
        m_caption->setColorSource(colors::themeAccent);
    } else {
        m_caption->setText(QStringLiteral("配信スパン未設定"));
        m_caption->setInkPercent(60);
    }
    m_details->setVisible(enabled);
    // Past this point a cadence is certain to exist, which the uses of c below rely on. When off,
    // there may be none at all.
    if (!enabled)
        return;
    // Held until the function ends, so it covers both selecting and clearing a segment. Unblocked,
    // the index change would write an interval back to the settings.
    const QSignalBlocker blockInterval(m_interval);
    const auto preset = cadencepreset::fromDays(c->intervalDays);
    if (preset)
        m_interval->setCurrentIndex(int(cadencepreset::all().indexOf(*preset)));
    else
        m_interval->clearSelection();
    // Changing the date stores it, which leads back here through the settings' changed signal.
    // Leaving a focused field alone keeps that round trip from disturbing the user's typing.
    if (!m_date->hasFocus()) {
        const QSignalBlocker blockDate(m_date);
        m_date->setDate(c->nextDate.toLocalTime().date());
    }
}

// --- EditReminderSettingsView

EditReminderSettingsView::EditReminderSettingsView(HostingStore& store,
    EditReminderSettings& settings, const QString& libraryFolder, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_settings(settings)
    , m_libraryFolder(libraryFolder)
{
    setWindowTitle(QStringLiteral("編集リマインダー"));
    auto* background = new BrandBackground(this);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(background);
    auto* bgLayout = new QVBoxLayout(background);
    bgLayout->setContentsMargins(0, 0, 0, 0);

    auto* content = new QWidget;
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(20, 20, 20, 44);
    auto* column = new QWidget(content);
    // The column takes the available width up to this limit; beyond it, the stretches on both
    // sides share the rest and keep it centred.
    column->setMaximumWidth(560);
    centring->addStretch();
    centring->addWidget(column, 1);
    centring->addStretch();
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    // 18 between the cards themselves: their shadows' room already parts them.
    const glass::ShadowExtent shadow = glass::cardShadowExtent();
    // If a shadow takes 5 above and 9 below, the layout adds 4. If it takes more than 18 in total,
    // the gap stays at 0 instead of going negative.
    stack->setSpacing(qMax(0, 18 - int(shadow.top + shadow.bottom)));
    auto* scroll = makeClearScrollArea(content, background);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    bgLayout->addWidget(scroll);

    // Master card.
    QWidget* masterCard = nullptr;
    // Returns the card's inner layout and sets the card pointer through the first argument, so the
    // card can be used as a parent only from here on.
    QVBoxLayout* master = cardwidgets::glassColumn(masterCard, kCardRadius, 10, 16, column);
    auto* masterLabel = new QWidget;
    auto* ml = new QHBoxLayout(masterLabel);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(12);
    ml->addWidget(
        cardwidgets::symbolTile(QStringLiteral("bell.badge.fill"), colors::themeAccent(), masterLabel));
    ml->addWidget(makeReminderHeaderTexts(masterLabel), 1);
    master->addWidget(switchRow(m_master, masterLabel, masterCard));
    m_master->setText(QStringLiteral("編集リマインダー"));
    // Kept in a widget of its own, so that refresh() can hide the divider and the count together.
    m_countRow = new QWidget(masterCard);
    auto* cr = new QVBoxLayout(m_countRow);
    cr->setContentsMargins(0, 2, 0, 0);
    cr->setSpacing(8);
    cr->addWidget(cardwidgets::divider(m_countRow));
    auto* countLine = new QWidget(m_countRow);
    auto* cl = new QHBoxLayout(countLine);
    cl->setContentsMargins(0, 0, 0, 0);
    auto* tray = new QLabel(countLine);
    tray->setPixmap(symbols::pixmap(QStringLiteral("tray.full.fill"), colors::themeAccent(), 14));
    cl->addWidget(tray);
    m_countText = label({}, TextStyle::caption, QFont::DemiBold, countLine);
    m_countText->setColorSource(colors::themeAccent);
    cl->addWidget(m_countText, 1);
    cr->addWidget(countLine);
    master->addWidget(m_countRow);
    stack->addWidget(masterCard);
    // The switch writes straight to the settings. The cards below react only by way of the
    // settings' changed signal and refresh(), not through this connection.
    connect(
        m_master, &QAbstractButton::toggled, &m_settings, &EditReminderSettings::setMasterEnabled);

    // Timing card.
    QVBoxLayout* timing = cardwidgets::glassColumn(m_timingCard, kCardRadius, 14, 16, column);
    timing->addWidget(headerRow(QStringLiteral("clock.fill"), QColor(0xff, 0x95, 0x00),
        QStringLiteral("通知のタイミング"), m_timingCard));
    auto* timeRow = new QWidget(m_timingCard);
    auto* th = new QHBoxLayout(timeRow);
    th->setContentsMargins(0, 0, 0, 0);
    th->addWidget(label(QStringLiteral("通知する時刻"), TextStyle::subheadline, -1, timeRow));
    th->addStretch();
    m_time = new QTimeEdit(timeRow);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    m_time->setAccessibleName(QStringLiteral("通知する時刻"));
    // Goes through a method of the view, unlike the other controls here, because one picked time
    // is two settings, hour and minute.
    connect(m_time, &QTimeEdit::timeChanged, this, &EditReminderSettingsView::setReminderTime);
    th->addWidget(m_time);
    timing->addWidget(timeRow);
    timing->addWidget(cardwidgets::divider(m_timingCard));
    auto* offsetBox = new QWidget(m_timingCard);
    auto* ob = new QVBoxLayout(offsetBox);
    ob->setContentsMargins(0, 0, 0, 0);
    ob->setSpacing(6);
    ob->addWidget(label(
        QStringLiteral("配信日の何日前から知らせるか"), TextStyle::subheadline, -1, offsetBox));
    m_offset = new SegmentedControl(
        { QStringLiteral("直前"), QStringLiteral("普通"), QStringLiteral("早め") }, offsetBox);
    // The segment index is itself the stored preset: 0, 1 and 2 from left to right. Reordering the
    // segments would change the meaning of values already stored and part them from
    // offsetDescription().
    connect(m_offset, &SegmentedControl::currentIndexChanged, &m_settings,
        &EditReminderSettings::setOffsetPreset);
    ob->addWidget(m_offset);
    m_offsetText = secondary({}, TextStyle::caption2, offsetBox);
    ob->addWidget(m_offsetText);
    timing->addWidget(offsetBox);
    stack->addWidget(m_timingCard);

    // Nudge card.
    QVBoxLayout* nudge = cardwidgets::glassColumn(m_nudgeCard, kCardRadius, 12, 16, column);
    nudge->addWidget(headerRow(QStringLiteral("tray.full.fill"), colors::themeAccentLight(),
        QStringLiteral("未編集コンテンツの催促"), m_nudgeCard));
    nudge->addWidget(switchRow(m_nudge,
        label(
            QStringLiteral("録りっぱなしを編集するよう促す"), TextStyle::subheadline, -1, nullptr),
        m_nudgeCard));
    connect(m_nudge, &QAbstractButton::toggled, &m_settings,
        &EditReminderSettings::setUneditedNudgeEnabled);
    m_nudgeDetails = new QWidget(m_nudgeCard);
    auto* nd = new QVBoxLayout(m_nudgeDetails);
    nd->setContentsMargins(0, 0, 0, 0);
    nd->setSpacing(12);
    nd->addWidget(cardwidgets::divider(m_nudgeDetails));
    auto* stepRow = new QWidget(m_nudgeDetails);
    auto* sh = new QHBoxLayout(stepRow);
    sh->setContentsMargins(0, 0, 0, 0);
    m_nudgeStepLabel = label({}, TextStyle::subheadline, -1, stepRow);
    sh->addWidget(m_nudgeStepLabel, 1);
    m_nudgeStepper = new QSpinBox(stepRow);
    // The spin box holds its value within these bounds, so this screen cannot store an interval of
    // 0 days or less.
    m_nudgeStepper->setRange(1, 14);
    m_nudgeStepper->setAccessibleName(QStringLiteral("催促の間隔"));
    connect(m_nudgeStepper, &QSpinBox::valueChanged, &m_settings,
        &EditReminderSettings::setNudgeIntervalDays);
    sh->addWidget(m_nudgeStepper);
    nd->addWidget(stepRow);
    nd->addWidget(
        secondary(QStringLiteral("未編集の収録があるときだけ、この間隔で通知します(最大3回まで)。"
                                 "編集して件数が0になると止まります。"),
            TextStyle::caption2, m_nudgeDetails));
    nudge->addWidget(m_nudgeDetails);
    stack->addWidget(m_nudgeCard);

    // Cadence card.
    QVBoxLayout* cadence = cardwidgets::glassColumn(m_cadenceCard, kCardRadius, 12, 16, column);
    cadence->addWidget(headerRow(QStringLiteral("antenna.radiowaves.left.and.right"),
        QColor(0xff, 0x2d, 0x55), QStringLiteral("番組の配信スパン"), m_cadenceCard));
    cadence->addWidget(switchRow(m_cadence,
        label(QStringLiteral("配信日が近づいたら編集を促す"), TextStyle::subheadline, -1, nullptr),
        m_cadenceCard));
    connect(m_cadence, &QAbstractButton::toggled, &m_settings,
        &EditReminderSettings::setCadenceEnabled);
    m_cadenceDetails = new QWidget(m_cadenceCard);
    auto* cd = new QVBoxLayout(m_cadenceDetails);
    cd->setContentsMargins(0, 0, 0, 0);
    cd->setSpacing(12);
    cd->addWidget(cardwidgets::divider(m_cadenceDetails));
    m_cadenceText = secondary({}, TextStyle::caption, m_cadenceDetails);
    cd->addWidget(m_cadenceText);
    // The rows have their own container, so rebuildRows() can add and remove them without touching
    // the divider and message above.
    auto* rows = new QWidget(m_cadenceDetails);
    m_rowsLayout = new QVBoxLayout(rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(12);
    cd->addWidget(rows);
    cadence->addWidget(m_cadenceDetails);
    stack->addWidget(m_cadenceCard);

    stack->addWidget(label(QStringLiteral("通知は端末の設定で許可されている場合に届きます。"
                                          "時刻は端末のタイムゾーン基準です。"),
        TextStyle::caption2, -1, column, 40));
    // Takes up the height left over when cards are hidden, keeping the visible ones at the top.
    stack->addStretch();

    // Three sources lead to the same full refresh. The token matters beside the show list because
    // both the cadence message and the rows depend on being signed in.
    connect(&m_settings, &EditReminderSettings::changed, this, &EditReminderSettingsView::refresh);
    connect(&m_store, &HostingStore::showsChanged, this, &EditReminderSettingsView::refresh);
    connect(&m_store, &HostingStore::sessionTokenChanged, this, &EditReminderSettingsView::refresh);
    // The first fill, possible only now that the controls exist. The unedited count is still 0, so
    // its row starts hidden.
    refresh();
}

QString EditReminderSettingsView::offsetDescription(int offsetPreset)
{
    switch (offsetPreset) {
    case 0:
        return QStringLiteral("配信の1日前と当日に通知します。");
    case 2:
        return QStringLiteral("配信の7・3・1日前と当日に通知します。");
    // Covers preset 1 and also values outside 0 to 2, for which refresh() selects no segment but
    // still shows this middle text.
    default:
        return QStringLiteral("配信の3・1日前と当日に通知します。");
    }
}

QLabel* EditReminderSettingsView::cadenceMessage() const
{
    return m_cadenceText;
}

void EditReminderSettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs again each time the screen is shown, so recordings edited in the meantime drop out of
    // the count.
    prepare();
}

void EditReminderSettingsView::prepare()
{
    const QString folder = m_libraryFolder.isEmpty() ? AppPaths::libraryFolder() : m_libraryFolder;
    QPointer<EditReminderSettingsView> self(this);
    // The worker receives only a copy of the folder path and does not touch the widget. Passing
    // this as the context brings the continuation back to the widget's thread, where members and
    // controls may be changed.
    QtConcurrent::run([folder] {
        return countUneditedProjects(folder);
    }).then(this, [self](int count) {
        // The view may be closed while the folder is still being counted; the result is then
        // dropped.
        if (!self)
            return;
        self->m_uneditedCount = count;
        self->refresh();
    });
    // Signed out, the refresh does nothing; while the token is still read, it waits.
    if (m_store.shows().isEmpty())
        m_store.refreshShows();
    // Does not wait for the count, which may still be running on its worker.
    requestNotificationAuthorizationIfNeeded();
}

void EditReminderSettingsView::setReminderTime(const QTime& time)
{
    // The hour and minute setters would otherwise each re-plan. Going from 09:00 to 10:30 would
    // first plan reminders for 10:00, a time nobody picked.
    m_settings.suspendSync = true;
    // An invalid time is stored as 09:00, the hour that defaultNextDate() uses too.
    m_settings.setReminderHour(time.isValid() ? time.hour() : 9);
    m_settings.setReminderMinute(time.isValid() ? time.minute() : 0);
    m_settings.suspendSync = false;
    // Makes up for the re-planning held back above, once both halves are stored. The flag is
    // cleared first, so later changes re-plan by themselves again.
    m_settings.replan();
}

// Copies the whole stored state into the controls, whichever setting changed. Each control is
// blocked while it is set, since its signal would otherwise write to the settings and start
// another refresh.
void EditReminderSettingsView::refresh()
{
    const bool on = m_settings.masterEnabled();
    {
        const QSignalBlocker b(m_master);
        m_master->setChecked(on);
    }
    // Stays hidden with a count of 0, which is both the value before the first count arrives and
    // the result when nothing is left to edit.
    m_countRow->setVisible(on && m_uneditedCount >= 1);
    m_countText->setText(QStringLiteral("いま未編集の収録が %1 件あります").arg(m_uneditedCount));
    m_timingCard->setVisible(on);
    m_nudgeCard->setVisible(on);
    m_cadenceCard->setVisible(on);

    // A field being edited is skipped: changing the hour stores it and comes back here, and
    // setting the time again would interfere with the minutes still to be typed.
    if (!m_time->hasFocus()) {
        const QSignalBlocker b(m_time);
        // Passed through today's date so that the picker shows a time this day really has. If
        // clocks jump from 02:00 to 03:00, a stored 02:30 is shown as an existing time, while the
        // setting itself stays as it is.
        const QDateTime at = atTime(
            QDateTime::currentDateTime(), m_settings.reminderHour(), m_settings.reminderMinute());
        m_time->setTime(at.time());
    }
    {
        const QSignalBlocker b(m_offset);
        const int preset = m_settings.offsetPreset();
        // A stored value with no segment leaves the control unselected instead of pointing to a
        // wrong choice.
        if (preset >= 0 && preset <= 2)
            m_offset->setCurrentIndex(preset);
        else
            m_offset->clearSelection();
    }
    m_offsetText->setText(offsetDescription(m_settings.offsetPreset()));

    {
        const QSignalBlocker b(m_nudge);
        m_nudge->setChecked(m_settings.uneditedNudgeEnabled());
    }
    m_nudgeDetails->setVisible(m_settings.uneditedNudgeEnabled());
    const int days = m_settings.nudgeIntervalDays();
    // The text follows the stored interval even while the stepper has the focus and is itself left
    // alone below.
    m_nudgeStepLabel->setText(QStringLiteral("催促の間隔: %1 日ごと").arg(days));
    if (!m_nudgeStepper->hasFocus()) {
        const QSignalBlocker b(m_nudgeStepper);
        m_nudgeStepper->setValue(days);
    }

    {
        const QSignalBlocker b(m_cadence);
        m_cadence->setChecked(m_settings.cadenceEnabled());
    }
    m_cadenceDetails->setVisible(m_settings.cadenceEnabled());
    // Being signed out is tested first, so that its message wins over the one for an empty list.
    // With shows present no text is set; the label is hidden below and may keep an old message.
    if (!m_store.sessionToken())
        m_cadenceText->setText(QStringLiteral("Apple でサインインして番組を接続すると、"
                                              "番組ごとの配信スパンを設定できます。"));
    else if (m_store.shows().isEmpty())
        m_cadenceText->setText(
            QStringLiteral("番組がありません。番組を作成すると、その配信スパンを登録できます。"));
    m_cadenceText->setVisible(!m_store.sessionToken() || m_store.shows().isEmpty());
    // Comes after the settings were copied above and also runs while the card is hidden, so the
    // rows are current when it appears.
    rebuildRows();
}

// Brings the rows in line with the show list, reusing the widgets when the list is unchanged. A
// new set of rows is needed only when shows are added, removed, reordered or renamed.
void EditReminderSettingsView::rebuildRows()
{
    QStringList slugs;
    // Signed out counts as having no shows, even if the store still holds some, so their rows
    // disappear.
    const QList<RemoteShowSummary> shows
        = m_store.sessionToken() ? m_store.shows() : QList<RemoteShowSummary> {};
    // The title is part of the key because a row sets its title text only in its constructor. The
    // line break keeps slug and title apart: "ab" with "c" would otherwise equal "a" with "bc".
    for (const RemoteShowSummary& s : shows)
        slugs.append(s.slug + QLatin1Char('\n') + s.title);
    // Most setting changes end here. Keeping the widgets preserves the focus and an open calendar,
    // which a rebuild after a change made in a row would destroy.
    if (slugs == m_rowSlugs) {
        for (ShowCadenceRow* row : std::as_const(m_rows))
            row->refresh();
        return;
    }
    m_rowSlugs = slugs;
    // Deletion waits for the event loop, so a signal still being handled by one of these widgets
    // can finish first.
    for (QWidget* w : std::as_const(m_rows))
        w->deleteLater();
    for (QWidget* w : std::as_const(m_rowDividers))
        w->deleteLater();
    // Emptied at once, so that rows() does not return widgets already due for deletion.
    m_rows.clear();
    m_rowDividers.clear();
    auto* rowsParent = m_rowsLayout->parentWidget();
    for (const RemoteShowSummary& show : shows) {
        // The constructor ends with its own refresh, so a new row already shows its stored
        // cadence.
        auto* row = new ShowCadenceRow(show, m_settings, rowsParent);
        m_rowsLayout->addWidget(row);
        m_rows.append(row);
        // No divider under the last show, nor under any show sharing its slug.
        if (show.slug != shows.last().slug) {
            QWidget* line = cardwidgets::divider(rowsParent);
            m_rowsLayout->addWidget(line);
            // Remembered separately from the rows, so the next rebuild can remove the dividers
            // too.
            m_rowDividers.append(line);
        }
    }
}
