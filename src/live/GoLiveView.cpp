#include "live/GoLiveView.h"

#include "live/AdaptiveGridView.h"
#include "live/IcecastStreamer.h"
#include "live/LiveStore.h"
#include "live/LiveWidgets.h"
#include "live/ServerDate.h"
#include "library/SoundPresetLibrary.h"
#include "platform/AppPaths.h"
#include "ui/AccentText.h"
#include "ui/Backgrounds.h"
#include "ui/CardWidgets.h"
#include "ui/Glass.h"
#include "ui/MenuText.h"
#include "ui/ScrollArea.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace cardwidgets;
using namespace livescreen;
using Kind = IcecastStreamer::State::Kind;

// The dial: a pale disc and an inner disc whose size follows the input level,
// eased over 0.15 s; the symbol, state and status lines stand on it.
class StudioDial final : public QWidget
{
public:
    static constexpr int kSize = 240;

    explicit StudioDial(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kSize, kSize);
        m_animation.setDuration(150);
        m_animation.setEasingCurve(QEasingCurve::OutQuad);
        QObject::connect(
            &m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
                m_diameter = value.toDouble();
                update();
            });
    }

    void setColor(const QColor& color)
    {
        if (color == m_color)
            return;
        m_color = color;
        update();
    }

    void setLevel(double level)
    {
        const double target = 150 + 90 * std::clamp(level, 0.0, 1.0);
        if (target == m_target)
            return;
        m_target = target;
        m_animation.stop();
        m_animation.setStartValue(m_diameter);
        m_animation.setEndValue(target);
        m_animation.start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QPointF centre(width() / 2.0, height() / 2.0);
        QColor outer = m_color;
        outer.setAlphaF(0.16);
        p.setBrush(outer);
        p.drawEllipse(centre, 100, 100);
        QColor inner = m_color;
        inner.setAlphaF(0.28);
        p.setBrush(inner);
        p.drawEllipse(centre, m_diameter / 2, m_diameter / 2);
    }

private:
    QColor m_color;
    double m_diameter = 150;
    double m_target = 150;
    QVariantAnimation m_animation;
};

// A sound pad: the preset's name on one line, cut with "…" when the pad is narrower
// than the name, where it was clipped mid-character. "&" in a name is shown, never an
// Alt shortcut that would fire the pad on air.
class PadButton final : public QPushButton
{
public:
    static constexpr int kSidePadding = 8;
    static constexpr int kIconGap = 6;

    explicit PadButton(const QString& name)
        : m_name(name)
    {
        setText(menuText(name));
        setAccessibleName(name);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPushButton::resizeEvent(event);
        const int room = width() - 2 * kSidePadding - iconSize().width() - kIconGap;
        setText(menuText(fontMetrics().elidedText(m_name, Qt::ElideRight, std::max(0, room))));
    }

private:
    QString m_name;
};

GoLiveView::GoLiveView(const LiveReservation& reservation, LiveStore& store, Defaults& defaults,
    QWidget* parent, livescreen::Clock clock)
    : QWidget(parent)
    , m_reservation(reservation)
    , m_store(store)
    , m_defaults(defaults)
    , m_clock(std::move(clock))
    , m_streamer(new IcecastStreamer(this))
    , m_now(m_clock())
{
    setObjectName(QStringLiteral("goLiveView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* background = new BrandBackground(this);
    outer->addWidget(background);
    auto* backgroundLayout = new QVBoxLayout(background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);

    auto* column = new QWidget;
    column->setMaximumWidth(520);
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(20, 20, 20, 20);
    v->setSpacing(22);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    header->setContentsMargins(0, 8, 0, 0);
    auto* title = plainLabel(reservation.title.value_or(QStringLiteral("生放送")),
        TextStyle::title3, QFont::Bold, colors::themeInk(), column);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    auto* label = plainLabel(
        reservation.labelJst, TextStyle::subheadline, -1, colors::themeInk(60), column);
    label->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    header->addWidget(label);
    v->addLayout(header);

    m_dial = new StudioDial(column);
    auto* dialColumn = new QVBoxLayout(m_dial);
    dialColumn->setSpacing(4);
    dialColumn->addStretch(1);
    m_symbol = new QLabel(m_dial);
    m_symbol->setAlignment(Qt::AlignCenter);
    dialColumn->addWidget(m_symbol);
    m_stateLabel = plainLabel({}, TextStyle::headline, -1, colors::themeInk(), m_dial);
    m_stateLabel->setAlignment(Qt::AlignCenter);
    dialColumn->addWidget(m_stateLabel);
    m_liveLines = new QWidget(m_dial);
    auto* liveLines = new QVBoxLayout(m_liveLines);
    liveLines->setContentsMargins(0, 0, 0, 0);
    liveLines->setSpacing(1);
    m_remainingLabel = plainLabel({}, TextStyle::title3, QFont::Bold, liveRed(), m_liveLines);
    m_remainingLabel->setAlignment(Qt::AlignCenter);
    m_elapsedLabel = plainLabel({}, TextStyle::caption2, -1, colors::themeInk(60), m_liveLines);
    m_elapsedLabel->setAlignment(Qt::AlignCenter);
    liveLines->addWidget(m_remainingLabel);
    liveLines->addWidget(m_elapsedLabel);
    dialColumn->addWidget(m_liveLines);
    m_statusLabel = plainLabel({}, TextStyle::caption, -1, colors::themeInk(60), m_dial);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    dialColumn->addWidget(m_statusLabel);
    dialColumn->addStretch(1);
    v->addWidget(m_dial, 0, Qt::AlignHCenter);

    m_errorLabel = plainLabel({}, TextStyle::footnote, -1, liveRed(), column);
    m_errorLabel->setObjectName(QStringLiteral("streamError"));
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setContentsMargins(16, 0, 16, 0);
    v->addWidget(m_errorLabel);

    m_padPanel = buildPadPanel(column);
    v->addWidget(m_padPanel);

    v->addStretch(1);
    backgroundLayout->addWidget(livewidgets::centredScrollPage(column, background), 1);

    // The start and stop controls stay in view under the scrolling page: on a short
    // sheet the pads would push "放送を終了" out of sight while on air.
    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("studioControls"));
    footer->setMaximumWidth(520);
    auto* f = new QVBoxLayout(footer);
    f->setContentsMargins(20, 8, 20, 12);
    f->setSpacing(10);
    m_startButton
        = livewidgets::prominentButton({}, QStringLiteral("dot.radiowaves.left.and.right"),
            colors::themeAccent(), TextStyle::headline, 14, footer);
    m_startButton->setObjectName(QStringLiteral("startButton"));
    connect(m_startButton, &QPushButton::clicked, this, &GoLiveView::connectStream);
    f->addWidget(m_startButton);
    m_connectingIndicator = livewidgets::busyIndicator(QStringLiteral("接続中…"), footer);
    f->addWidget(m_connectingIndicator);
    m_stopButton = livewidgets::prominentButton(QStringLiteral("放送を終了"),
        QStringLiteral("stop.circle.fill"), liveRed(), TextStyle::headline, 14, footer);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    connect(m_stopButton, &QPushButton::clicked, this, &GoLiveView::stopBroadcast);
    f->addWidget(m_stopButton);
    m_stoppingIndicator = livewidgets::busyIndicator(QStringLiteral("終了中…"), footer);
    f->addWidget(m_stoppingIndicator);

    auto* footnote
        = plainLabel(QStringLiteral("開始すると、ラジオゾルヴァイで公開放送されます。枠(")
                + QString::number(reservation.durationMin)
                + QStringLiteral("分)の時間内のみ接続できます。"),
            TextStyle::caption2, -1, colors::themeInk(40), footer);
    footnote->setAlignment(Qt::AlignCenter);
    footnote->setWordWrap(true);
    footnote->setContentsMargins(0, 0, 0, 4);
    f->addWidget(footnote);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(0, 0, 0, 0);
    footerRow->addStretch(1);
    footerRow->addWidget(footer, 100);
    footerRow->addStretch(1);
    backgroundLayout->addLayout(footerRow);

    m_ticker = new QTimer(this);
    m_ticker->setInterval(1000);
    m_ticker->setTimerType(Qt::PreciseTimer);
    connect(m_ticker, &QTimer::timeout, this, [this] { handleClockTick(m_clock()); });
    connect(m_streamer, &IcecastStreamer::stateChanged, this, &GoLiveView::handleStateChange);
    connect(m_streamer, &IcecastStreamer::levelChanged, this,
        [this] { m_dial->setLevel(m_streamer->level()); });
    connect(m_streamer, &IcecastStreamer::elapsedChanged, this, &GoLiveView::refresh);
    refresh();
}

GoLiveView::~GoLiveView()
{
    m_streamer->stop();
}

QDialog* GoLiveView::presentSheet(const LiveReservation& reservation, LiveStore& store,
    Defaults& defaults, QWidget* parent, livescreen::Clock clock)
{
    auto* sheet = new QDialog(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(QStringLiteral("生放送"));
    sheet->setWindowModality(Qt::WindowModal);
    sheet->resize(560, 720);
    QVBoxLayout* layout = livewidgets::sheetFrame(sheet, QStringLiteral("生放送"), false);
    layout->addWidget(new GoLiveView(reservation, store, defaults, sheet, std::move(clock)), 1);
    sheet->open();
    return sheet;
}

QWidget* GoLiveView::buildPadPanel(QWidget* parent)
{
    QWidget* card = nullptr;
    QVBoxLayout* v = glassColumn(card, 16, 8, 12, parent);
    card->setObjectName(QStringLiteral("padPanel"));
    auto* row = new QHBoxLayout;
    auto* heading = new QLabel(card);
    heading->setTextFormat(Qt::PlainText);
    auto* headingIcon = new QLabel(card);
    headingIcon->setPixmap(symbols::pixmap(
        QStringLiteral("pianokeys"), colors::themeAccentText(), 14, devicePixelRatioF()));
    heading->setText(QStringLiteral("ポン出し"));
    heading->setFont(textFont(TextStyle::caption, QFont::Bold));
    livewidgets::setTextColor(heading, colors::themeAccentText());
    row->setSpacing(4);
    row->addWidget(headingIcon);
    row->addWidget(heading);
    row->addStretch(1);
    m_importButton = new QToolButton(card);
    m_importButton->setObjectName(QStringLiteral("importPad"));
    m_importButton->setAutoRaise(true);
    m_importButton->setCursor(Qt::PointingHandCursor);
    m_importButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_importButton->setText(QStringLiteral("SEを取り込む"));
    m_importButton->setFont(textFont(TextStyle::caption2, QFont::DemiBold));
    m_importButton->setIcon(
        symbols::icon(QStringLiteral("square.and.arrow.down"), colors::themeAccentText(), 12));
    m_importButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; }")
                                      .arg(styleColor(colors::themeAccentText())));
    connect(m_importButton, &QToolButton::clicked, this, &GoLiveView::presentImporter);
    row->addWidget(m_importButton);
    v->addLayout(row);

    m_padEmpty = plainLabel(
        QStringLiteral("サウンドステッカーで SE/ジングルを作ると、ここからポン出しできます。"),
        TextStyle::caption2, -1, colors::themeInk(60), card);
    m_padEmpty->setWordWrap(true);
    v->addWidget(m_padEmpty);
    m_padGrid = new AdaptiveGridView(96, 8, 8, card);
    v->addWidget(m_padGrid);
    return card;
}

QWidget* GoLiveView::padButton(const SoundPreset& preset)
{
    auto* pad = new PadButton(preset.name);
    pad->setObjectName(QStringLiteral("pad"));
    pad->setAutoDefault(false);
    pad->setCursor(Qt::PointingHandCursor);
    pad->setFont(textFont(TextStyle::caption, QFont::DemiBold));
    pad->setIcon(symbols::icon(
        preset.kind == SoundPresetKind::Bgm ? QStringLiteral("music.note") : QStringLiteral("bell"),
        colors::themeAccentText(), 12));
    pad->setIconSize(QSize(12, 12));
    pad->setProperty("padSymbol",
        preset.kind == SoundPresetKind::Bgm ? QStringLiteral("music.note")
                                            : QStringLiteral("bell"));
    pad->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                                      " border-radius: 10px; padding: 9px 8px; text-align: left; }"
                                      "QPushButton:pressed { background: %3; }")
                           .arg(styleColor(colors::themeAccentText()),
                               styleColor(colors::themeAccentLight(), 0.16),
                               styleColor(colors::themeAccentLight(), 0.32)));
    connect(pad, &QPushButton::clicked, this, [this, preset] { playPad(preset); });
    return pad;
}

void GoLiveView::rebuildPads()
{
    m_padGrid->clear();
    for (const SoundPreset& preset : m_jingles)
        m_padGrid->addTile(padButton(preset));
    m_padEmpty->setVisible(m_jingles.isEmpty());
    m_padGrid->setVisible(!m_jingles.isEmpty());
}

void GoLiveView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    loadPads();
    handleClockTick(m_clock());
    m_ticker->start();
}

void GoLiveView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Minimising is not leaving the studio.
    if (event->spontaneous())
        return;
    m_ticker->stop();
    stopBroadcast();
}

void GoLiveView::connectStream()
{
    if (m_connecting)
        return;
    setConnecting(true);
    m_store.fetchGoLiveInfo(m_reservation)
        .then(this, [this](const std::optional<LiveGoLiveInfo>& info) {
            if (info && info->connection) {
                m_openingJingleURL = info->openingJingleURL;
                if (m_streamer->state().kind == Kind::failed)
                    m_streamer->stop();
                m_streamer->start(*info->connection);
            }
            setConnecting(false);
        });
}

void GoLiveView::stopBroadcast()
{
    m_streamer->stop();
}

void GoLiveView::handleStateChange()
{
    if (m_streamer->state().kind == Kind::live) {
        m_hasGoneLive = true;
        if (m_openingJingleURL) {
            const QString address = *m_openingJingleURL;
            const QUrl url(address, QUrl::StrictMode);
            const QString scheme = url.scheme().toLower();
            if (url.isValid()
                && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
                m_openingJingleURL.reset();
                QPointer<IcecastStreamer> streamer(m_streamer);
                QMetaObject::invokeMethod(
                    this,
                    [streamer, address] {
                        if (streamer)
                            streamer->playOpeningJingle(address);
                    },
                    Qt::QueuedConnection);
            }
        }
    }
    refresh();
}

void GoLiveView::handleClockTick(const QDateTime& tick)
{
    m_now = tick;
    if (m_streamer->state().kind == Kind::live) {
        const QDateTime start = parseServerDate(m_reservation.slotStart).value_or(m_now);
        if (m_now >= start.addSecs(m_reservation.durationMin * 60)) {
            m_endedBySlot = true;
            m_streamer->stop();
        }
    }
    refresh();
}

void GoLiveView::loadPads()
{
    seedBundledSoundsIfNeeded(m_defaults);
    m_jingles = loadSoundPresets(m_defaults);
    rebuildPads();
}

void GoLiveView::presentImporter()
{
    if (m_importer)
        return;
    auto* dialog = new QFileDialog(this, QStringLiteral("SEを取り込む"), QString(),
        QStringLiteral(
            "オーディオ (*.wav *.WAV *.mp3 *.MP3 *.m4a *.M4A *.aif *.AIF *.aiff *.AIFF)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::filesSelected, this, &GoLiveView::importPadFile);
    m_importer = dialog;
    connect(dialog, &QObject::destroyed, this, [this] { m_importer = nullptr; });
    dialog->open();
}

void GoLiveView::importPadFile(const QStringList& files)
{
    if (files.isEmpty())
        return;
    const QString path = files.first();
    try {
        importSoundPreset(
            m_defaults, path, QFileInfo(path).completeBaseName(), SoundPresetKind::SoundEffect);
    } catch (...) {
        // The list below simply lacks the file.
    }
    m_jingles = loadSoundPresets(m_defaults);
    rebuildPads();
}

void GoLiveView::playPad(const SoundPreset& preset)
{
    const std::optional<QString> path
        = AppPaths::childPath(soundPresetsDirectory(), preset.fileName);
    if (path)
        m_streamer->playJingle(*path);
}

void GoLiveView::setConnecting(bool connecting)
{
    m_connecting = connecting;
    refresh();
}

void GoLiveView::refresh()
{
    const IcecastStreamer::State& state = m_streamer->state();
    const bool open = isWithinStudioWindow(m_reservation, m_now);
    const StudioLook look = studioLook(state.kind, open);
    m_dial->setColor(look.dialColor);
    m_symbol->setPixmap(symbols::pixmap(look.symbol, look.dialColor, 40, devicePixelRatioF()));
    m_symbol->setProperty("symbolName", look.symbol);
    m_stateLabel->setText(look.label);

    const bool live = state.kind == Kind::live;
    m_liveLines->setVisible(live);
    m_statusLabel->setVisible(!live);
    if (live) {
        m_remainingLabel->setText(QStringLiteral("残り ") + remainingText(m_reservation, m_now));
        m_elapsedLabel->setText(QStringLiteral("経過 ") + elapsedText(m_streamer->elapsed()));
    } else {
        switch (statusLine(m_endedBySlot, open)) {
        case StatusLine::ended:
            m_statusLabel->setText(QStringLiteral("枠が終了しました"));
            livewidgets::setTextColor(m_statusLabel, colors::themeInk(60));
            break;
        case StatusLine::studioOpen:
            m_statusLabel->setText(QStringLiteral("枠内 ・ 残り ")
                + remainingText(m_reservation, m_now) + QStringLiteral("(再開できます)"));
            livewidgets::setTextColor(m_statusLabel, colors::themeAccent());
            break;
        case StatusLine::countdown:
            m_statusLabel->setText(countdownText(m_reservation, m_now));
            livewidgets::setTextColor(m_statusLabel, colors::themeInk(60));
            break;
        }
    }

    m_errorLabel->setVisible(state.kind == Kind::failed);
    m_errorLabel->setText(state.kind == Kind::failed ? state.message : QString());
    m_padPanel->setVisible(live);

    const bool canStart = state.kind == Kind::idle || state.kind == Kind::failed;
    m_startButton->setVisible(canStart);
    m_startButton->setText(startButtonTitle(m_endedBySlot, open, m_hasGoneLive));
    // The slot's end is inside the window for one instant; an ended slot stays ended.
    m_startButton->setEnabled(open && !m_connecting && !m_endedBySlot);
    m_connectingIndicator->setVisible(state.kind == Kind::connecting);
    m_stopButton->setVisible(live);
    m_stoppingIndicator->setVisible(state.kind == Kind::stopping);
}
