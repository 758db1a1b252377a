#include "recording/RecordingModeView.h"

#include "camera/CameraCaptureEngine.h"
#include "camera/CameraDetailSheet.h"
#include "camera/RemoteCameraBrowser.h"
#include "model/QuiltraDocument.h"
#include "platform/CameraDevices.h"
#include "platform/Defaults.h"
#include "recording/CameraStripView.h"
#include "recording/CueMarkerView.h"
#include "recording/LiveTranscriptView.h"
#include "recording/RecordButtonView.h"
#include "recording/RecordingControlBarView.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingObjects.h"
#include "recording/RecordingScreenRules.h"
#include "recording/RecordingSetupSheet.h"
#include "recording/RecordingStartWizard.h"
#include "recording/RecordingTimelineView.h"
#include "recording/SheetDialog.h"
#include "recording/TakeLifecycle.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/TranscriptionService.h" // LiveTranscriber.h needs it whole
#include "ui/CoachMarkOverlay.h"
#include "ui/CoachTourController.h"
#include "ui/GuideFlags.h"
#include "ui/SizeClass.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/TourAnchors.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>

namespace
{

QFrame* divider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

QLabel* textLabel(const QString& text, TextStyle style, QWidget* parent, int weight = -1)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, weight));
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    widget->setPalette(p);
}

QToolButton* headerButton(const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIconSize(QSize(18, 18));
    button->setToolTip(help);
    return button;
}

// Takes every item out of a row; the widgets stay with their parent.
void clearRow(QBoxLayout* row)
{
    while (QLayoutItem* item = row->takeAt(0))
        delete item;
}

} // namespace

RecordingModeView::RecordingModeView(Context context, QWidget* parent)
    : QWidget(parent)
    , m_context(std::move(context))
{
    setObjectName(QStringLiteral("recordingModeView"));
    m_devices = std::make_unique<CameraDevices>();
    m_camera = std::make_unique<CameraCaptureEngine>(*m_devices);
    m_tour = new CoachTourController(this);
    m_anchors = new TourAnchors(this);
    m_take = new TakeLifecycle({ m_context.document, m_context.recorder, m_context.liveTranscriber,
                                   m_context.remoteCameras, *m_camera, m_context.defaults,
                                   m_context.documentPath, m_context.undoStack, m_context.onError },
        this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = buildHeader();
    column->addWidget(m_header);
    QWidget* headerDivider = divider(this, Qt::Horizontal);
    m_themed.append([headerDivider] { setTextColor(headerDivider, colors::themeInk(12)); });
    column->addWidget(headerDivider);
    m_warning = buildWarningCard();
    column->addWidget(m_warning);
    m_main = new QStackedWidget(this);
    m_idle = buildIdlePrompt();
    m_live = buildLiveArea();
    m_main->addWidget(m_idle);
    m_main->addWidget(m_live);
    column->addWidget(m_main, 1);
    m_controlBar = new RecordingControlBarView(m_context.recorder, this);
    column->addWidget(m_controlBar);
    connect(m_controlBar, &RecordingControlBarView::stopRequested, this,
        &RecordingModeView::toggleRecording);
    connect(m_controlBar, &RecordingControlBarView::pauseRequested, this,
        &RecordingModeView::togglePause);
    m_anchors->mark(m_controlBar->stopButton(), QStringLiteral("recordStop"));

    m_marker = new CueMarkerView(this);
    connect(m_marker, &CueMarkerView::markRequested, this, &RecordingModeView::addCueMarker);
    m_anchors->mark(m_marker->button(), QStringLiteral("cue"));

    // Single keys without modifiers, alive only while their buttons are shown.
    m_pauseKey = new QShortcut(QKeySequence(Qt::Key_P), this);
    m_pauseKey->setContext(Qt::WindowShortcut);
    connect(m_pauseKey, &QShortcut::activated, this, &RecordingModeView::togglePause);
    m_markKey = new QShortcut(QKeySequence(Qt::Key_M), this);
    m_markKey->setContext(Qt::WindowShortcut);
    connect(m_markKey, &QShortcut::activated, this, &RecordingModeView::addCueMarker);

    m_coachOverlay = new CoachMarkOverlay(*m_tour, *m_anchors, this);

    RecordingEngine& recorder = m_context.recorder;
    m_wasRecording = recorder.isRecording();
    connect(&recorder, &RecordingEngine::isRecordingChanged, this,
        &RecordingModeView::onRecordingChanged);
    connect(
        &recorder, &RecordingEngine::audioWriteHealthyChanged, this, &RecordingModeView::refresh);
    connect(&recorder, &RecordingEngine::inputDeviceNameChanged, this, &RecordingModeView::refresh);
    connect(&recorder, &RecordingEngine::inputChannelCountChanged, this, [this] {
        refresh();
        if (m_context.recorder.isRecording())
            rebuildTimeline();
    });
    connect(m_camera.get(), &CameraCaptureEngine::selectedCameraIDsChanged, this,
        &RecordingModeView::refresh);
    connect(&m_context.remoteCameras, &RemoteCameraBrowser::connectedPeersChanged, this,
        &RecordingModeView::refresh);
    connect(
        &m_context.document, &QuiltraDocument::projectChanged, this, &RecordingModeView::refresh);
    m_compact = isCompactWidth(width());
    restyle();
    refresh();
}

RecordingModeView::~RecordingModeView()
{
    // Sheets first: they hold references to the camera engine.
    delete m_wizard;
    delete m_setup;
    delete m_cameraSheet;
    delete m_coachOverlay;
}

QWidget* RecordingModeView::buildHeader()
{
    auto* header = new QWidget(this);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    m_headerRow1 = new QHBoxLayout;
    m_headerRow2 = new QHBoxLayout;
    column->addLayout(m_headerRow1);
    column->addLayout(m_headerRow2);

    m_closeButton = headerButton(QStringLiteral("閉じる"), header);
    m_themed.append([this] {
        m_closeButton->setIcon(symbols::icon(QStringLiteral("xmark"), colors::themeInk(), 18));
    });
    m_closeButton->setAccessibleName(QStringLiteral("収録を閉じる"));
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (m_context.onClose)
            m_context.onClose();
    });
    m_setupButton = headerButton(
        QStringLiteral("ビデオ/音声・カメラ・マイク・録音・ライブ文字起こしをまとめて設定"),
        header);
    m_themed.append([this] {
        m_setupButton->setIcon(symbols::icon(QStringLiteral("gearshape"), colors::themeInk(), 18));
    });
    m_setupButton->setAccessibleName(QStringLiteral("収録設定"));
    m_setupButton->setAutoRaise(true);
    connect(m_setupButton, &QToolButton::clicked, this, &RecordingModeView::presentSetup);
    m_topicButton = headerButton(
        QStringLiteral("トピックプランナーを表示(台本/テーマからAIでアジェンダ生成)"), header);
    m_themed.append([this] {
        m_topicButton->setIcon(
            symbols::icon(QStringLiteral("sidebar.right"), colors::themeInk(), 18));
    });
    m_topicButton->setAccessibleName(QStringLiteral("トピック"));
    m_topicButton->setAutoRaise(true);
    connect(m_topicButton, &QToolButton::clicked, this, [this] {
        if (m_context.setTopicPanelVisible)
            m_context.setTopicPanelVisible(
                !(m_context.isTopicPanelVisible && m_context.isTopicPanelVisible()));
    });

    m_inputSummary = new QWidget(header);
    auto* summary = new QVBoxLayout(m_inputSummary);
    summary->setContentsMargins(0, 0, 0, 0);
    summary->setSpacing(2);
    m_deviceLabel = textLabel({}, TextStyle::callout, m_inputSummary);
    m_channelsLabel = textLabel({}, TextStyle::caption, m_inputSummary);
    m_themed.append([this] { setTextColor(m_channelsLabel, colors::themeInk(60)); });
    summary->addWidget(m_deviceLabel);
    summary->addWidget(m_channelsLabel);
    m_anchors->mark(m_inputSummary, QStringLiteral("mic"));

    m_thumbnails = new CameraStripView(
        CameraStripView::Mode::thumbnails, *m_camera, m_context.remoteCameras, header);
    connect(m_thumbnails, &CameraStripView::cameraTapped, this,
        &RecordingModeView::presentCameraDetail);
    return header;
}

QWidget* RecordingModeView::buildIdlePrompt()
{
    auto* idle = new QWidget(this);
    auto* column = new QVBoxLayout(idle);
    column->setSpacing(14);
    column->addStretch(1);
    m_recordButton = new RecordButtonView(idle);
    connect(m_recordButton, &RecordButtonView::clicked, this, &RecordingModeView::toggleRecording);
    m_anchors->mark(m_recordButton, QStringLiteral("recordStart"));
    column->addWidget(m_recordButton, 0, Qt::AlignHCenter);
    auto* prompt = textLabel(QStringLiteral("タップで収録開始"), TextStyle::headline, idle);
    m_themed.append([prompt] { setTextColor(prompt, colors::themeInk()); });
    column->addWidget(prompt, 0, Qt::AlignHCenter);
    auto* hint = textLabel(QStringLiteral("下のミキサーでレベルを確認できます。\n"
                                          "一本で撮り終えると自動的に編集モードに切り替わります。"),
        TextStyle::caption, idle);
    hint->setAlignment(Qt::AlignHCenter);
    m_themed.append([hint] { setTextColor(hint, colors::themeInk(60)); });
    column->addWidget(hint, 0, Qt::AlignHCenter);

    auto* offers = new QHBoxLayout;
    offers->setSpacing(14);
    offers->setContentsMargins(0, 0, 0, 8);
    offers->addStretch(1);
    m_prepareButton = new QPushButton(QStringLiteral("収録の準備"), idle);
    m_themed.append([this] {
        m_prepareButton->setIcon(
            symbols::icon(QStringLiteral("sparkles"), colors::themeAccent(), 16));
        setTextColor(m_prepareButton, colors::themeAccent());
    });
    connect(m_prepareButton, &QPushButton::clicked, this, &RecordingModeView::presentWizard);
    offers->addWidget(m_prepareButton);
    m_importButton = new QPushButton(QStringLiteral("ファイルから始める…"), idle);
    m_themed.append([this] {
        m_importButton->setIcon(
            symbols::icon(QStringLiteral("square.and.arrow.down"), colors::themeInk(), 16));
    });
    m_importButton->setFlat(true);
    connect(m_importButton, &QPushButton::clicked, this, [this] {
        if (m_context.onImportFile)
            m_context.onImportFile();
    });
    offers->addWidget(m_importButton);
    offers->addStretch(1);
    column->addLayout(offers);
    column->addStretch(1);
    return idle;
}

QWidget* RecordingModeView::buildWarningCard()
{
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("writeHealthWarning"));
    card->setAutoFillBackground(true);
    QPalette p = card->palette();
    p.setColor(QPalette::Window, QColor(Qt::red).darker(110));
    p.setColor(QPalette::WindowText, Qt::white);
    card->setPalette(p);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addStretch(1);
    auto* icon = new QLabel(card);
    icon->setPixmap(symbols::pixmap(
        QStringLiteral("exclamationmark.triangle.fill"), Qt::white, 20, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(
        QStringLiteral("音声が保存できていません"), TextStyle::subheadline, card, QFont::Bold));
    auto* detail = textLabel(
        QStringLiteral("いったん収録を止めて、入力デバイスと録音形式を確認してください。"
                       "このまま続けても音は残りません。"),
        TextStyle::caption, card);
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addStretch(1);
    return card;
}

QWidget* RecordingModeView::buildLiveArea()
{
    auto* live = new QWidget(this);
    m_liveLayout = new QBoxLayout(QBoxLayout::LeftToRight, live);
    m_liveLayout->setContentsMargins(0, 0, 0, 0);
    m_liveLayout->setSpacing(0);
    m_tilesScroll = new QScrollArea(live);
    m_tilesScroll->setObjectName(QStringLiteral("cameraTiles"));
    m_tilesScroll->setWidgetResizable(true);
    m_tilesScroll->setFrameShape(QFrame::NoFrame);
    m_tilesScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tiles = new CameraStripView(
        CameraStripView::Mode::tiles, *m_camera, m_context.remoteCameras, m_tilesScroll);
    connect(m_tiles, &CameraStripView::cameraTapped, this, &RecordingModeView::presentCameraDetail);
    m_tilesScroll->setWidget(m_tiles);
    m_tilesDivider = divider(live, Qt::Vertical);
    m_themed.append([this] { setTextColor(m_tilesDivider, colors::themeInk(12)); });
    m_laneColumn = new QWidget(live);
    m_laneLayout = new QVBoxLayout(m_laneColumn);
    m_laneLayout->setContentsMargins(0, 0, 0, 0);
    m_laneLayout->setSpacing(0);
    m_timeline = new QWidget(m_laneColumn); // replaced by the lanes when a take starts
    m_laneLayout->addWidget(m_timeline);
    QWidget* laneDivider = divider(m_laneColumn, Qt::Horizontal);
    m_themed.append([laneDivider] { setTextColor(laneDivider, colors::themeInk(12)); });
    m_laneLayout->addWidget(laneDivider);
    m_transcript = new LiveTranscriptView(m_context.liveTranscriber, m_laneColumn);
    m_laneLayout->addWidget(m_transcript, 1);
    m_liveLayout->addWidget(m_tilesScroll);
    m_liveLayout->addWidget(m_tilesDivider);
    m_liveLayout->addWidget(m_laneColumn, 1);
    return live;
}

QUndoStack* RecordingModeView::undoStack() const
{
    return m_context.undoStack ? m_context.undoStack() : nullptr;
}

bool RecordingModeView::isCompact() const
{
    return m_compact;
}

bool RecordingModeView::hasAnyCamera() const
{
    return !m_camera->selectedCameraIDs().isEmpty()
        || !m_context.remoteCameras.connectedPeers().isEmpty();
}

QList<int> RecordingModeView::laneChannels() const
{
    return recordingscreen::laneChannels(
        m_context.defaults, m_context.recorder.inputChannelCount());
}

QStringList RecordingModeView::laneLabels() const
{
    const int n = m_context.recorder.inputChannelCount();
    return recordingscreen::channelLabels(
        recordingscreen::stripsFor(m_context.document.project(), n), laneChannels());
}

void RecordingModeView::refresh()
{
    RecordingEngine& recorder = m_context.recorder;
    const bool recording = recorder.isRecording();
    m_deviceLabel->setText(recorder.inputDeviceName());
    m_channelsLabel->setText(
        QString::number(recorder.inputChannelCount()) + QStringLiteral("ch 入力 / モニタリング中"));
    m_warning->setVisible(recording && !recorder.audioWriteHealthy());
    m_main->setCurrentWidget(recording ? m_live : m_idle);
    m_controlBar->setVisible(recording);
    m_controlBar->setCompact(m_compact);
    m_marker->setVisible(recording);
    m_marker->setCueCount(recordingscreen::cueMarkerCount(m_context.document.project()));
    m_marker->setFlashTime(m_cueFlashTime);
    m_pauseKey->setEnabled(recording);
    m_markKey->setEnabled(recording);
    layoutHeader();
    layoutLiveArea();
    // Rows moved between layouts: lay the screen out now, not at the next turn.
    layout()->activate();
    placeOverlays();
}

void RecordingModeView::layoutHeader()
{
    const bool recording = m_context.recorder.isRecording();
    const bool cameras = hasAnyCamera();
    clearRow(m_headerRow1);
    clearRow(m_headerRow2);
    m_closeButton->setVisible(bool(m_context.onClose));
    m_setupButton->setVisible(!recording);
    m_inputSummary->setVisible(!recording);
    m_thumbnails->setVisible(!recording && cameras);
    m_thumbnails->setActive(!recording);
    m_tiles->setActive(recording);
    if (m_compact) {
        m_headerRow1->setSpacing(12);
        m_headerRow1->addWidget(m_closeButton);
        m_headerRow1->addStretch(1);
        m_headerRow1->addSpacing(6);
        m_headerRow1->addWidget(m_setupButton);
        m_headerRow1->addWidget(m_topicButton);
        m_headerRow2->setSpacing(10);
        m_headerRow2->addWidget(m_inputSummary);
        m_headerRow2->addStretch(1);
        m_headerRow2->addWidget(m_thumbnails);
    } else {
        m_headerRow1->setSpacing(16);
        m_headerRow1->addWidget(m_closeButton);
        m_headerRow1->addWidget(m_inputSummary);
        m_headerRow1->addStretch(1);
        m_headerRow1->addWidget(m_thumbnails);
        m_headerRow1->addWidget(m_setupButton);
        m_headerRow1->addWidget(m_topicButton);
    }
    m_header->layout()->activate();
}

void RecordingModeView::layoutLiveArea()
{
    const bool cameras = hasAnyCamera();
    m_tilesScroll->setVisible(cameras);
    m_tilesDivider->setVisible(cameras);
    int lanesHeight = 280;
    if (cameras && m_compact) {
        m_liveLayout->setDirection(QBoxLayout::TopToBottom);
        m_tilesScroll->setMinimumWidth(0);
        m_tilesScroll->setMaximumWidth(QWIDGETSIZE_MAX);
        m_tilesScroll->setFixedHeight(200);
        static_cast<QFrame*>(m_tilesDivider)->setFrameShape(QFrame::HLine);
        lanesHeight = 200;
    } else if (cameras) {
        m_liveLayout->setDirection(QBoxLayout::LeftToRight);
        m_tilesScroll->setMinimumHeight(0);
        m_tilesScroll->setMaximumHeight(QWIDGETSIZE_MAX);
        m_tilesScroll->setFixedWidth(300);
        static_cast<QFrame*>(m_tilesDivider)->setFrameShape(QFrame::VLine);
        lanesHeight = 220;
    }
    m_timeline->setMaximumHeight(lanesHeight);
    m_liveLayout->activate();
}

void RecordingModeView::rebuildTimeline()
{
    auto* lanes = new RecordingTimelineView(m_context.recorder, laneChannels(), laneLabels(),
        recordingscreen::kLaneWindowSeconds, m_laneColumn);
    lanes->setObjectName(QStringLiteral("recordingTimeline"));
    // The layout hands back the old widget's item; it is ours to free.
    delete m_laneLayout->replaceWidget(m_timeline, lanes);
    delete m_timeline;
    m_timeline = lanes;
    layoutLiveArea();
}

void RecordingModeView::placeOverlays()
{
    if (m_marker->isVisible()) {
        m_marker->adjustSize();
        const int bottom = m_controlBar->isVisible() ? m_controlBar->geometry().top() : height();
        m_marker->move(width() - m_marker->width(), bottom - m_marker->height());
        m_marker->raise();
    }
    m_coachOverlay->raise();
}

void RecordingModeView::resizeEvent(QResizeEvent*)
{
    const bool compact = isCompactWidth(width());
    if (compact != m_compact) {
        m_compact = compact;
        refresh();
        return;
    }
    placeOverlays();
}

void RecordingModeView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_restyling)
        restyle();
}

void RecordingModeView::restyle()
{
    m_restyling = true;
    for (const auto& apply : std::as_const(m_themed))
        apply();
    m_restyling = false;
}

void RecordingModeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // On the next turn: the window is still showing its children, and the wizard
    // would be a new child among them.
    QTimer::singleShot(0, this, [this] {
        if (!isVisible())
            return;
        m_camera->startSession();
        offerWizardIfNeeded();
        if (!m_wizard)
            startRecordingTourIfNeeded();
        m_context.liveTranscriber.preloadModel();
        placeOverlays();
    });
}

void RecordingModeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        m_camera->stopSession();
}

void RecordingModeView::onRecordingChanged()
{
    const bool now = m_context.recorder.isRecording();
    const bool old = m_wasRecording;
    m_wasRecording = now;
    if (now)
        rebuildTimeline();
    refresh();
    if (old != now)
        advanceTourOnRecordingChange(old, now);
}

void RecordingModeView::toggleRecording()
{
    m_take->toggleRecording();
}

void RecordingModeView::togglePause()
{
    RecordingEngine& recorder = m_context.recorder;
    if (!recorder.isRecording())
        return;
    if (recorder.isPaused()) {
        recorder.resume();
        if (m_camera->isRecording())
            m_camera->resumeRecording();
    } else {
        recorder.pause();
        if (m_camera->isRecording())
            m_camera->pauseRecording();
    }
}

void RecordingModeView::addCueMarker()
{
    if (!m_context.recorder.isRecording())
        return;
    const double t = m_context.recorder.elapsed();
    m_context.document.updateProject(
        undoStack(), [t](PodProject& project) { recordingscreen::addCueMarker(project, t); });
    m_cueFlashTime = t;
    refresh();
    QTimer::singleShot(1500, this, [this, t] {
        // A later press keeps its own confirmation.
        if (m_cueFlashTime == t) {
            m_cueFlashTime.reset();
            refresh();
        }
    });
}

void RecordingModeView::offerWizardIfNeeded()
{
    const PodProject& project = m_context.document.project();
    if (m_didOfferWizard || m_context.recorder.isRecording() || !project.tracks.isEmpty()
        || !project.blocks.isEmpty())
        return;
    m_didOfferWizard = true;
    presentWizard();
}

void RecordingModeView::startRecordingTourIfNeeded()
{
    if (m_tour->isActive() || m_wizard || m_context.recorder.isRecording()
        || !guide::needsRecordingOrientation(m_context.defaults))
        return;
    m_tour->start(recordingscreen::recordingTourSteps(),
        [this](bool suppressed) { finishRecordingTour(suppressed); });
}

void RecordingModeView::advanceTourOnRecordingChange(bool oldValue, bool newValue)
{
    QString expected;
    if (newValue)
        expected = QStringLiteral("recordStart");
    else if (oldValue)
        expected = QStringLiteral("recordStop");
    else
        return;
    const std::optional<TourStep> step = m_tour->currentStep();
    if (m_tour->isActive() && step && step->id == expected && step->waitsForAction)
        m_tour->advance();
}

void RecordingModeView::finishRecordingTour(bool suppressed)
{
    if (suppressed)
        guide::suppressOrientation(m_context.defaults);
    else
        guide::completeRecordingOrientation(m_context.defaults);
}

void RecordingModeView::presentWizard()
{
    if (m_wizard || m_context.recorder.isRecording())
        return;
    auto* wizard = new RecordingStartWizard(
        objects(),
        [this] {
            if (m_context.setTopicPanelVisible)
                m_context.setTopicPanelVisible(true);
        },
        this);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    m_wizard = wizard;
    connect(wizard, &QObject::destroyed, this, [this] {
        // The tour may start once the wizard has gone.
        QTimer::singleShot(0, this, [this] { startRecordingTourIfNeeded(); });
    });
    wizard->open();
}

void RecordingModeView::presentSetup()
{
    sheetdialog::presentOnce(m_setup, [this] { return new RecordingSetupSheet(objects(), this); });
}

RecordingObjects RecordingModeView::objects() const
{
    return { m_context.document, m_context.recorder, *m_camera, m_context.liveTranscriber,
        m_context.remoteCameras, m_context.defaults, m_context.services };
}

void RecordingModeView::presentCameraDetail(const QString& cameraID)
{
    if (m_cameraSheet)
        return;
    m_expandedCameraID = cameraID;
    m_thumbnails->setExpandedCameraID(m_expandedCameraID);
    QList<MicChannelChoice> choices;
    for (const recordingscreen::ChannelChoice& c : recordingscreen::micChoices(
             m_context.document.project(), m_context.recorder.inputChannelCount()))
        choices.append({ c.index, c.name });
    auto* sheet = new CameraDetailSheet(*m_camera, cameraID, choices, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_cameraSheet = sheet;
    connect(sheet, &QObject::destroyed, this, [this] {
        m_expandedCameraID.reset();
        m_thumbnails->setExpandedCameraID(std::nullopt);
    });
    sheet->open();
}
