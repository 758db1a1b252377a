/*
 * Builds the whole mixer panel once, in the constructor, and from then on only pushes values into
 * it. Changes in the project and the recorder arrive as signals that end in one refresh(), which
 * reads the state back from the console and replaces the strips only when their grouping differs.
 * Edits go the other way, from a strip's callbacks to the console. Levels have a path of their
 * own: a timer that runs only while the panel is open and visible and the recorder is monitoring.
 * m_groups and m_strips match index for index, so only rebuildStrips() may change them.
 */
#include "editor/mixer/MixerView.h"

#include "editor/ProjectViewModel.h"
#include "editor/mixer/ChannelStripView.h"
#include "editor/mixer/MainStripView.h"
#include "editor/mixer/MixerConsole.h"
#include "editor/mixer/MixerHeaderView.h"
#include "editor/mixer/MixerLayout.h"
#include "model/QuiltraDocument.h"
#include "recording/RecordingEngine.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/Symbols.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

constexpr int kLabelIconSize = 14;
constexpr int kStripRowPadding = 4;

// The disclosure row: the whole row toggles the panel. The application's focus
// ring marks it for the keyboard; it paints nothing itself.
class DisclosureButton final : public QAbstractButton
{
public:
    // Tab reaches the row, but a click does not take the keyboard focus. The accessible name is
    // set by hand because the button has no text of its own; its words are child labels.
    explicit DisclosureButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(QStringLiteral("ミキサー"));
        setProperty("focusRingRadius", 4);
    }
    // Invalid until the panel has given the button its row layout; after that the labels decide
    // the size.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    // Pure virtual in QAbstractButton, so it has to exist although the child labels do all the
    // drawing.
    void paintEvent(QPaintEvent*) override { }
};

// Mouse events pass through the label to its parent, so a click on the words still presses the
// disclosure button. Plain text keeps Qt from reading markup in the string.
QLabel* label(const QString& text, QWidget* parent, QFont font, const QColor& color)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The colour is fixed in the pixmap at this moment, so a theme change needs a new pixmap, not just
// a new palette. The parent must not be null, as its pixel ratio is read.
QLabel* icon(const QString& symbol, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(symbols::pixmap(symbol, color, kLabelIconSize, parent->devicePixelRatioF()));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// The strip row scrolls sideways only: as high as its strips plus room for the
// scroll bar, so a bar that appears never covers them.
class StripScrollArea final : public QScrollArea
{
public:
    explicit StripScrollArea(QWidget* parent)
        : QScrollArea(parent)
    {
        // Fixed makes the layout use exactly the height of sizeHint(), neither stretching nor
        // squeezing the row.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        QSize size = QScrollArea::sizeHint();
        // The bar's height is counted even while the bar is hidden: strips of 200 with a bar of 15
        // and no frame give 215. Without a widget the base hint stands.
        if (widget())
            size.setHeight(widget()->sizeHint().height()
                + horizontalScrollBar()->sizeHint().height() + 2 * frameWidth());
        return size;
    }
    QSize minimumSizeHint() const override
    {
        // Only the width may shrink, which is what brings up the scroll bar; the height never goes
        // below the strips' own.
        return QSize(QScrollArea::minimumSizeHint().width(), sizeHint().height());
    }
};

} // namespace

// The console is created first because the header and the Main strip built below take a reference
// to it. The recorder may be null.
MixerView::MixerView(ProjectViewModel& model, RecordingEngine* recorder, QWidget* parent)
    : QWidget(parent)
    , m_console(new MixerConsole(model, recorder, this))
{
    // Controls take the light accent as their tint from the window's themed palette.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(MixerLayout::kPanelPaddingH, MixerLayout::kPanelPaddingV,
        MixerLayout::kPanelPaddingH, MixerLayout::kPanelPaddingV);
    column->setSpacing(0);

    // Disclosure label.
    m_disclosure = new DisclosureButton(this);
    auto* labelRow = new QHBoxLayout(m_disclosure);
    labelRow->setContentsMargins(2, 2, 6, 2);
    labelRow->setSpacing(8);
    m_chevron = icon(QStringLiteral("chevron-right"), colors::themeInk(60), m_disclosure);
    labelRow->addWidget(m_chevron);
    m_mixerIcon = icon(QStringLiteral("slider.vertical.3"), colors::themeInk(), m_disclosure);
    labelRow->addWidget(m_mixerIcon);
    labelRow->addWidget(label(QStringLiteral("ミキサー"), m_disclosure,
        textFont(TextStyle::callout, QFont::Medium), colors::themeInk()));
    m_count = label(QString(), m_disclosure, textFont(TextStyle::caption), colors::themeInk(60));
    labelRow->addWidget(m_count);
    // Icon and text share one container, so the whole status can be hidden with a single call.
    m_status = new QWidget(m_disclosure);
    m_status->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* statusRow = new QHBoxLayout(m_status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(3);
    m_statusIcon = icon(QStringLiteral("headphones"), colors::brandAmber(), m_status);
    m_statusText = label(QString(), m_status, textFont(TextStyle::caption2), colors::brandAmber());
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_statusText);
    labelRow->addWidget(m_status);
    column->addWidget(m_disclosure, 0, Qt::AlignLeft);
    connect(m_disclosure, &QAbstractButton::clicked, this, [this] { setExpanded(!m_isExpanded); });

    // Content.
    m_content = new QWidget(this);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 8, 0, 0);
    content->setSpacing(10);
    m_header = new MixerHeaderView(*m_console, m_content);
    content->addWidget(m_header);
    m_noDevice = label(QStringLiteral("入力デバイスが見つかりません"), m_content,
        textFont(TextStyle::caption), colors::themeInk(60));
    content->addWidget(m_noDevice);

    m_stripArea = new QWidget(m_content);
    auto* stripArea = new QHBoxLayout(m_stripArea);
    stripArea->setContentsMargins(0, 0, 0, 0);
    stripArea->setSpacing(10);
    m_scroll = new StripScrollArea(m_stripArea);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Widens the row to the viewport, which gives the trailing stretch its space. The row still
    // keeps its minimum width, and the bar appears when that no longer fits.
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* row = new QWidget(m_scroll);
    m_stripRow = new QHBoxLayout(row);
    m_stripRow->setContentsMargins(0, kStripRowPadding, 0, kStripRowPadding);
    m_stripRow->setSpacing(8);
    // This stretch must stay the last item: it holds the strips to the left, and rebuildStrips()
    // inserts in front of it.
    m_stripRow->addStretch(1);
    m_scroll->setWidget(row);
    row->setAutoFillBackground(false); // the scroll area turned it on
    stripArea->addWidget(m_scroll, 1, Qt::AlignTop);
    auto* divider = new QWidget(m_stripArea);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, colors::themeInk(10));
    divider->setPalette(dividerPalette);
    stripArea->addWidget(divider);
    // The strips sit 4 points into their scroll row; Main keeps level with them.
    auto* mainColumn = new QVBoxLayout;
    mainColumn->setContentsMargins(0, kStripRowPadding, 0, kStripRowPadding);
    m_main = new MainStripView(*m_console, m_stripArea);
    mainColumn->addWidget(m_main);
    mainColumn->addStretch(1);
    stripArea->addLayout(mainColumn);
    content->addWidget(m_stripArea);
    // On a short window the open panel scrolls rather than push its strips out of it.
    m_contentScroll = new QScrollArea(this);
    m_contentScroll->setFrameShape(QFrame::NoFrame);
    m_contentScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_contentScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_contentScroll->setWidgetResizable(true);
    m_contentScroll->setWidget(m_content);
    m_contentScroll->viewport()->setAutoFillBackground(false);
    // setWidget() has switched this fill on, as for the strip row, so it is cleared afterwards;
    // otherwise it would cover the background drawn by paintEvent().
    m_content->setAutoFillBackground(false);
    column->addWidget(m_contentScroll, 1);
    // Agrees with m_isExpanded, which starts false. setExpanded() returns early on an equal value
    // and would not correct a mismatch.
    m_contentScroll->setVisible(false);

    m_meterTimer.setInterval(MixerLayout::kMeterFrameMs);
    connect(&m_meterTimer, &QTimer::timeout, this, [this] { refreshMeters(); });

    connect(&model.document(), &QuiltraDocument::projectChanged, this, [this] { refresh(); });
    if (recorder) {
        // One loop can connect them all only because these member pointers have the same type; a
        // signal with other parameters needs its own connect.
        for (auto signal :
            { &RecordingEngine::inputChannelCountChanged, &RecordingEngine::monitorChanged,
                &RecordingEngine::monitorVolumeChanged, &RecordingEngine::isRecordingChanged,
                &RecordingEngine::isMonitoringChanged, &RecordingEngine::availableDevicesChanged,
                &RecordingEngine::selectedDeviceIDChanged })
            connect(recorder, signal, this, [this] { refresh(); });
    }
    // As high as the open panel, unless the window caps it (its maximum height): the
    // panel then scrolls.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Stays last, since it touches nearly every widget created above.
    refresh();
}

MixerView::~MixerView() = default;

QSize MixerView::sizeHint() const
{
    // Open: the whole panel, its strips unscrolled.
    QSize size = QWidget::sizeHint();
    // A QScrollArea limits its own hint, so its share is replaced by the full height of the
    // content: a total of 430 with 400 for the scroll area and 520 for the content gives 550.
    // Collapsed, the hidden scroll area adds nothing and the plain hint is right.
    if (m_isExpanded)
        size.setHeight(
            size.height() - m_contentScroll->sizeHint().height() + m_content->sizeHint().height());
    return size;
}

void MixerView::setExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    // Set before the calls below, because the chevron, the timer and sizeHint() all read it.
    // updateGeometry() then makes the surrounding layout ask for the new height.
    m_isExpanded = expanded;
    m_contentScroll->setVisible(expanded);
    tintDisclosure();
    updateMeterTimer();
    updateGeometry();
}

// Draws both pixmaps again, since neither the theme's ink nor the chevron's direction can be
// changed in an existing one.
void MixerView::tintDisclosure()
{
    m_chevron->setPixmap(symbols::pixmap(
        m_isExpanded ? QStringLiteral("chevron-down") : QStringLiteral("chevron-right"),
        colors::themeInk(60), kLabelIconSize, devicePixelRatioF()));
    m_mixerIcon->setPixmap(symbols::pixmap(QStringLiteral("slider.vertical.3"), colors::themeInk(),
        kLabelIconSize, devicePixelRatioF()));
}

void MixerView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The window's theme root sets a new palette when the user picks another theme.
    if (event->type() == QEvent::PaletteChange && m_mixerIcon)
        tintDisclosure();
}

QString MixerView::channelCountText() const
{
    // isHidden() looks at the label's own flag, so the text is right even while the window is not
    // shown; isVisible() would then be false.
    return m_count->isHidden() ? QString() : m_count->text();
}

QString MixerView::statusText() const
{
    return m_status->isHidden() ? QString() : m_statusText->text();
}

// Takes the complete state from the console rather than a difference, so it may run after any
// signal and as often as needed.
void MixerView::refresh()
{
    const int channels = m_console->channelCount();
    m_count->setText(QString::number(channels) + QStringLiteral("ch"));
    m_count->setHidden(channels < 1);

    switch (m_console->monitorStatus()) {
    case mixer::MonitorStatus::cued: {
        m_statusText->setText(QStringLiteral("キュー中"));
        // The same label serves both states, so each case sets its colour again.
        QPalette palette = m_statusText->palette();
        palette.setColor(QPalette::WindowText, colors::brandAmber());
        m_statusText->setPalette(palette);
        m_statusIcon->show();
        m_status->show();
        break;
    }
    case mixer::MonitorStatus::monitoring: {
        m_statusText->setText(QStringLiteral("モニタリング中"));
        QPalette palette = m_statusText->palette();
        palette.setColor(QPalette::WindowText, colors::themeAccentLight());
        m_statusText->setPalette(palette);
        m_statusIcon->hide();
        m_status->show();
        break;
    }
    // The label keeps its last words while the container is hidden; statusText() therefore checks
    // the container first.
    case mixer::MonitorStatus::none:
        m_status->hide();
        break;
    }

    m_header->refresh();
    m_noDevice->setVisible(channels < 1);
    m_stripArea->setVisible(channels >= 1);

    const QList<StripGroup> groups = m_console->stripGroups();
    // Groups compare by title and channels. A mere value change leaves the widgets in place, so a
    // strip being dragged survives it. This has to come before the loop below, which indexes both
    // lists together.
    if (groups != m_groups)
        rebuildStrips(groups);
    const MonitorSelection monitor = m_console->monitor();
    for (qsizetype i = 0; i < m_strips.size(); ++i) {
        // A group shows the values and the cue of its first channel: one standing for channels 2
        // and 3 shows those of 2. first() relies on a group never being empty.
        const int first = m_groups[i].channels.first();
        m_strips[i]->setStrip(m_console->strip(first));
        m_strips[i]->setCued(monitor == MonitorSelection::single(first));
    }
    m_main->refresh();
    // The timer may be stopped, so the levels are also fetched here; otherwise the meters would
    // keep what the last tick drew.
    refreshMeters();
    updateMeterTimer();
}

void MixerView::rebuildStrips(const QList<StripGroup>& groups)
{
    // A strip may be the sender of this change (a drag): it goes once the event ends.
    for (ChannelStripView* strip : std::as_const(m_strips)) {
        // Hidden at once, so the row's layout stops counting it while its deletion is still
        // pending.
        strip->hide();
        strip->onChange = nullptr;
        strip->onCueToggle = nullptr;
        strip->deleteLater();
    }
    m_strips.clear();
    m_groups = groups;
    for (const StripGroup& group : groups) {
        auto* strip = new ChannelStripView(group.title, m_stripRow->parentWidget());
        strip->setControlsEnabled(true);
        strip->setShowPan(true);
        // A copy for the callbacks, which live longer than the list this loop walks through.
        const QList<int> channels = group.channels;
        // An edit goes out for all channels of the group, while the cue button below stands for
        // the first one alone.
        strip->onChange = [this, channels](const ChannelStrip& edited, bool isEditing) {
            m_console->applyStripChange(edited, channels, isEditing);
        };
        strip->onCueToggle = [this, first = channels.first()] { m_console->toggleCue(first); };
        // The last position belongs to the stretch: with two strips in place count() is 3, and the
        // third strip goes in at index 2.
        m_stripRow->insertWidget(m_stripRow->count() - 1, strip, 0, Qt::AlignTop);
        // Shown now, not when the layout gets round to it: a strip still hidden adds
        // nothing to the row's height.
        strip->show();
        m_strips.append(strip);
    }
    // The panel around holds the scroll area's height from when the row had other
    // strips (or none); the strips would be cut to it.
    m_scroll->updateGeometry();
}

// Runs on each timer tick and so pushes levels only, leaving texts, strips and layout alone.
void MixerView::refreshMeters()
{
    for (qsizetype i = 0; i < m_strips.size(); ++i)
        m_strips[i]->setLevel(m_console->level(m_groups[i]));
    m_main->setLevel(m_console->mixLevel());
}

// Has to be called wherever one of its conditions may change: on expanding, on show and hide, and
// in refresh(). A running timer is not started again, because start() begins a new interval and
// frequent refreshes would keep putting off the next tick.
void MixerView::updateMeterTimer()
{
    const bool run = m_isExpanded && isVisible() && m_console->recorder()
        && m_console->recorder()->isMonitoring();
    if (run && !m_meterTimer.isActive())
        m_meterTimer.start();
    else if (!run && m_meterTimer.isActive())
        m_meterTimer.stop();
}

// Visibility is one of the timer's conditions, and neither the project nor the recorder reports
// it, so the show and hide events do.
void MixerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateMeterTimer();
}

void MixerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateMeterTimer();
}

void MixerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), colors::themeBgBottomSoft());
    QColor line = colors::themeInk();
    // Scales the ink's own alpha instead of replacing it: opaque ink gives 0.09, ink at 0.5 gives
    // 0.045.
    line.setAlphaF(line.alphaF() * 0.09f);
    p.fillRect(QRect(0, 0, width(), 1), line);
}
