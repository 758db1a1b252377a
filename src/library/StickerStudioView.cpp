/*
 * Builds the studio dialog and keeps it in step with the StickerStudioModel it owns. Clicks and
 * typing go to the model; its changed signal leads to refresh(), which rewrites the widgets' state
 * from the model, so handlers do not update labels or buttons themselves. The build functions
 * create the member widgets once, and refresh() uses those pointers without checks, so it may run
 * only after they all exist. The static layer edits work on a model alone and need no dialog.
 */
#include "library/StickerStudioView.h"

#include "library/RecPulse.h"
#include "library/StickerAddLayerPanel.h"
#include "library/StickerGenerateSheet.h"
#include "library/StickerLayerControls.h"
#include "library/StickerPreviewPlayer.h"
#include "library/StickerStudioModel.h"
#include "library/StickerTimelineView.h"
#include "ui/AlertDialog.h"
#include "ui/AppTheme.h"
#include "ui/Backgrounds.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/ThemeRoot.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{

// HexArgb keeps the alpha, which style sheets read in the order #AARRGGBB: red with alpha 128
// becomes "#80ff0000".
QString css(const QColor& c)
{
    return c.name(QColor::HexArgb);
}

QLabel* textLabel(const QString& text, TextStyle style, const QColor& color, int weight = -1)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, weight));
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(color)));
    return label;
}

// Changes the first layer with this id in place; nothing when none matches.
void editLayer(
    StickerStudioModel& model, const QString& id, const std::function<void(StickerLayer&)>& edit)
{
    // The copy shares its data with the model until the non-const begin() detaches it, so the edit
    // touches this list alone. setLayers() can then compare old with new, and an edit that changes
    // nothing, such as setting the same gain, emits nothing.
    QList<StickerLayer> layers = model.layers();
    const auto layer = std::find_if(
        layers.begin(), layers.end(), [&](const StickerLayer& l) { return l.id == id; });
    if (layer == layers.end())
        return;
    edit(*layer);
    model.setLayers(layers);
}

} // namespace

StickerStudioView::StickerStudioView(
    Defaults& defaults, StickerVoiceRecorder::RecorderFactory makeRecorder, QWidget* parent)
    : QDialog(parent)
    , m_model(new StickerStudioModel(defaults, std::move(makeRecorder), this))
{
    setObjectName(QStringLiteral("stickerStudio"));
    // Set before buildToolbar(), which reads the title back for its label.
    setWindowTitle(QStringLiteral("サウンドステッカー"));
    setWindowModality(Qt::WindowModal);
    // The studio is dark whatever the window around it wears.
    AppTheme dark = AppTheme::current();
    dark.isDark = true;
    setPalette(OrvantaThemeRoot::paletteFor(dark));
    resize(560, 640);

    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());
    column->addWidget(buildHeader());
    auto* divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(css(colors::themeInk(10))));
    column->addWidget(divider);

    auto* section = new QVBoxLayout;
    section->setContentsMargins(0, 10, 0, 10);
    section->setSpacing(8);
    section->addWidget(buildTransport());
    m_main = new QStackedWidget;
    m_emptyState = buildEmptyState();
    m_timeline = new StickerTimelineView(*m_model);
    m_main->addWidget(m_emptyState);
    m_main->addWidget(m_timeline);
    section->addWidget(m_main);
    column->addLayout(section);

    m_layerControls = new StickerLayerControls(*m_model);
    column->addWidget(m_layerControls);
    column->addStretch(1);
    m_addLayer = new StickerAddLayerPanel(*m_model);
    connect(m_addLayer, &StickerAddLayerPanel::generateRequested, this,
        &StickerStudioView::openGenerateSheet);
    connect(m_addLayer, &StickerAddLayerPanel::recordRequested, this,
        &StickerStudioView::toggleVoiceRecording);
    column->addWidget(m_addLayer);

    stack->addWidget(content);
    stack->addWidget(new ForestBackground);
    // StackAll shows both widgets and raises the current one, so the content must be current to
    // lie above the background.
    stack->setCurrentWidget(content);

    // The timeline connected to the same signal in its constructor, and slots run in the order
    // they were connected. Its height is therefore already updated when refresh() copies it to
    // m_main; connecting before the timeline exists would copy the height for the previous row
    // count.
    connect(m_model, &StickerStudioModel::changed, this, &StickerStudioView::refresh);
    refresh();
}

StickerStudioView::~StickerStudioView()
{
    // Covers a dialog destroyed without reject(). The model is a child object and still exists in
    // this body, as do the widgets that refresh() touches if the stop emits changed.
    m_model->preview().stop();
}

QWidget* StickerStudioView::buildToolbar()
{
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 0);
    auto* close = new QPushButton(QStringLiteral("閉じる"));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFlat(true);
    // No button answers Return: typing a name and pressing it must not close the studio.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &StickerStudioView::reject);
    auto* title = textLabel(windowTitle(), TextStyle::headline, colors::themeInk());
    title->setAlignment(Qt::AlignCenter);
    m_save = new QPushButton(QStringLiteral("保存"));
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setFlat(true);
    m_save->setAutoDefault(false);
    m_save->setFont(textFont(TextStyle::body, QFont::DemiBold));
    // save() reports success only through savedMessage, so the alert call can follow
    // unconditionally: after a failure it finds no message and returns.
    connect(m_save, &QPushButton::clicked, this, [this] {
        m_model->save();
        presentSavedAlert();
    });
    // Same width on both sides keeps the title centred.
    const int side = std::max(close->sizeHint().width(), m_save->sizeHint().width());
    close->setMinimumWidth(side);
    m_save->setMinimumWidth(side);
    row->addWidget(close);
    row->addWidget(title, 1);
    row->addWidget(m_save);
    return bar;
}

QWidget* StickerStudioView::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 12, 18, 12);
    row->setSpacing(10);
    auto* seal = new QLabel;
    seal->setPixmap(symbols::pixmap(
        QStringLiteral("seal.fill"), colors::themeAccentBright(), 18, devicePixelRatioF()));
    row->addWidget(seal, 0, Qt::AlignVCenter);
    m_name = new QLineEdit;
    m_name->setObjectName(QStringLiteral("nameField"));
    m_name->setPlaceholderText(QStringLiteral("ステッカー名(例: 番組オープニング)"));
    m_name->setFrame(false);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }")
                              .arg(css(colors::themeInk())));
    // textEdited fires for typing only, not for setText(), so the text that refresh() writes does
    // not come back to the model.
    connect(m_name, &QLineEdit::textEdited, m_model, &StickerStudioModel::setName);
    row->addWidget(m_name, 1, Qt::AlignVCenter);
    m_remaining = textLabel(QString(), TextStyle::caption2, colors::themeInk(50), QFont::DemiBold);
    m_remaining->setObjectName(QStringLiteral("remainingLabel"));
    row->addWidget(m_remaining, 0, Qt::AlignVCenter);
    return header;
}

QWidget* StickerStudioView::buildTransport()
{
    auto* transport = new QWidget;
    auto* row = new QHBoxLayout(transport);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(12);
    m_play = new QToolButton;
    m_play->setObjectName(QStringLiteral("playButton"));
    m_play->setFixedSize(40, 40);
    m_play->setIconSize(QSize(15, 15));
    m_play->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: none; border-radius: 20px; }"
                       "QToolButton:disabled { background: %2; }")
            .arg(css(colors::themeAccentBright()),
                css(withOpacity(colors::themeAccentBright(), 40))));
    connect(m_play, &QToolButton::clicked, m_model, &StickerStudioModel::togglePreview);
    row->addWidget(m_play, 0, Qt::AlignVCenter);
    m_pulse = new RecPulse;
    row->addWidget(m_pulse, 0, Qt::AlignVCenter);
    m_recordingText = textLabel(QString(), TextStyle::footnote, colors::brandBlush(), QFont::Bold);
    m_recordingText->setObjectName(QStringLiteral("recordingText"));
    row->addWidget(m_recordingText, 0, Qt::AlignVCenter);
    m_clock = textLabel(QString(), TextStyle::footnote, colors::themeInk(60));
    m_clock->setObjectName(QStringLiteral("clockLabel"));
    row->addWidget(m_clock, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return transport;
}

QWidget* StickerStudioView::buildEmptyState()
{
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 30, 24, 30);
    column->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(symbols::pixmap(QStringLiteral("square.stack.3d.up.slash"),
        withOpacity(colors::themeAccentLight(), 70), 34, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto* title = textLabel(QStringLiteral("「ベースを生成」から始めましょう"),
        TextStyle::subheadline, colors::themeInk(70));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* detail = textLabel(
        QStringLiteral(
            "ベース音を作り、声(タイトルコール)や SE を重ねて 1 本のステッカーにします。"),
        TextStyle::caption, colors::themeInk(50));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    column->addWidget(detail);
    return empty;
}

QString StickerStudioView::timeText(double seconds)
{
    // The seconds are padded to four characters including the point, so 5 gives "0:05.0" and 125.5
    // gives "2:05.5". Minutes are cut from whole seconds, and rounding happens only in the seconds
    // part.
    const int minutes = int(std::trunc(seconds)) / 60;
    return QString::asprintf("%d:%04.1f", minutes, std::fmod(seconds, 60.0));
}

void StickerStudioView::toggleLayerMute(StickerStudioModel& model, const QString& id)
{
    editLayer(model, id, [](StickerLayer& layer) { layer.isMuted = !layer.isMuted; });
}

void StickerStudioView::setLayerStartTime(
    StickerStudioModel& model, const QString& id, double seconds)
{
    // A negative start such as -1.5 is stored as 0. There is no upper limit, as timelineDuration()
    // grows with the latest layer end.
    editLayer(
        model, id, [seconds](StickerLayer& layer) { layer.startTime = std::max(0.0, seconds); });
}

void StickerStudioView::setLayerGain(StickerStudioModel& model, const QString& id, double gain)
{
    editLayer(model, id, [gain](StickerLayer& layer) { layer.gain = gain; });
}

void StickerStudioView::openGenerateSheet()
{
    // The sheet asks for a base until one exists and for an effect from then on. Deleting the last
    // base makes the next sheet ask for a base again.
    m_genKind = m_model->hasBaseLayer() ? StickerLayerKind::se : StickerLayerKind::base;
    auto* sheet = new StickerGenerateSheet(*m_model, m_genKind, this);
    // The sheet deletes itself on closing, and the QPointer then turns null, so generateSheet()
    // does not return a dangling pointer. open() returns at once.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_generateSheet = sheet;
    sheet->open();
}

void StickerStudioView::toggleVoiceRecording()
{
    if (m_model->recorder().isRecording())
        m_model->stopVoiceRecording();
    else
        m_model->startVoiceRecording();
}

void StickerStudioView::reject()
{
    // QDialog also calls reject() for Escape and for closing the window, so the preview stops on
    // those ways out too.
    m_model->preview().stop();
    QDialog::reject();
}

void StickerStudioView::presentSavedAlert()
{
    const std::optional<QString> message = m_model->savedMessage();
    if (!message)
        return;
    // The button's action and the finished handler below both clear the message; the second call
    // finds it empty and emits nothing. A message left behind would bring the alert up again after
    // the next save, even a failed one.
    m_savedAlert = AlertDialog::present(this, QStringLiteral("保存しました"), *message,
        { { QStringLiteral("完了"), AlertDialog::Role::defaultAction, [this] {
               m_model->setSavedMessage(std::nullopt);
               reject();
           } } });
    // However the alert goes away, the message goes with it.
    connect(
        m_savedAlert, &QDialog::finished, this, [this] { m_model->setSavedMessage(std::nullopt); });
}

void StickerStudioView::refresh()
{
    const bool recording = m_model->recorder().isRecording();
    const bool empty = m_model->layers().isEmpty();
    const StickerPreviewPlayer& preview = m_model->preview();

    // setText() moves the cursor to the end, so it is skipped when the field already holds the
    // name, as after each typed character.
    if (m_name->text() != m_model->name())
        m_name->setText(m_model->name());
    const auto& remaining = m_model->remainingThisMonth();
    m_remaining->setVisible(remaining.has_value());
    if (remaining)
        m_remaining->setText(QStringLiteral("今月あと %1 回").arg(*remaining));
    m_save->setEnabled(!empty);

    m_play->setEnabled(!empty && !recording);
    // refresh() runs for each change the preview reports, so the icon is made again only when the
    // state flips. The null check covers the first run, when m_playingShown already equals the
    // idle state but no icon is set.
    if (m_play->icon().isNull() || m_playingShown != preview.isPlaying()) {
        m_playingShown = preview.isPlaying();
        m_play->setIcon(symbols::icon(
            m_playingShown ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
            colors::themeBgBottom(), 15));
        m_play->setAccessibleName(m_playingShown ? QStringLiteral("停止") : QStringLiteral("再生"));
    }
    m_pulse->setVisible(recording);
    m_recordingText->setVisible(recording);
    m_clock->setVisible(!recording);
    // The clock sets the playhead against the timeline, not the mix: a single layer of 2.5 s from
    // 0 reads "0:00.0 / 0:04.0" before playing, because the timeline is at least 4 s long.
    if (recording)
        m_recordingText->setText(QStringLiteral("録音中 ")
            + QString::asprintf("%.1f", m_model->recorder().elapsed()) + QStringLiteral("秒"));
    else
        m_clock->setText(timeText(preview.currentTime()) + QStringLiteral(" / ")
            + timeText(m_model->timelineDuration()));

    // A first take has no layer yet, but its growing bar needs the timeline page.
    m_main->setCurrentWidget(
        empty && !recording ? m_emptyState : static_cast<QWidget*>(m_timeline));
    // The stack takes the height of what it shows.
    m_main->setFixedHeight(m_main->currentWidget() == m_timeline
            ? m_timeline->minimumHeight()
            : m_emptyState->sizeHint().height());
}
