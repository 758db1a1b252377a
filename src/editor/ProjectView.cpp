#include "editor/ProjectView.h"

#include "editor/ClipIntakeBanner.h"
#include "editor/DraggableFABCluster.h"
#include "editor/EditorLanesView.h"
#include "editor/EditorLayout.h"
#include "editor/MediaIntake.h"
#include "editor/ModeButtonsView.h"
#include "editor/PhaseBarView.h"
#include "editor/TopicSideDrawer.h"
#include "editor/PipelineOverlayView.h"
#include "editor/ProjectViewModel.h"
#include "editor/TranscribePromptView.h"
#include "editor/TranscribingView.h"
#include "editor/blocks/BlockListView.h"
#include "editor/toolbar/TransportBarView.h"
#include "hosting/HostingStore.h"
#include "model/QuiltraDocument.h"
#include "transcription/TranscriptionService.h"
#include "ui/AppErrorAlert.h"
#include "ui/AppTheme.h"
#include "ui/Backgrounds.h"
#include "ui/CoachMarkOverlay.h"
#include "ui/FocusedControlKeys.h"
#include "ui/SizeClass.h"
#include "ui/TextStyle.h"
#include "ui/ToastCenter.h"
#include "ui/ToastOverlay.h"
#include "ui/TourAnchors.h"
#include "ui/settings/ConnectionSettingsDialog.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QShortcut>
#include <QStandardPaths>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace
{

// Where a view of a later part of the editor will sit: a quiet outline and its name.
class SlotPlaceholder final : public QWidget
{
public:
    SlotPlaceholder(const QString& caption, QWidget* parent)
        : QWidget(parent)
        , m_caption(caption)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTheme theme = AppTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
        QPen pen(withOpacity(theme.ink, 14), 1, Qt::DashLine);
        p.setPen(pen);
        p.drawRoundedRect(r, 8, 8);
        p.setPen(withOpacity(theme.ink, 35));
        p.setFont(textFont(TextStyle::caption));
        p.drawText(r, Qt::AlignCenter, m_caption);
    }

private:
    QString m_caption;
};

QWidget* divider(QWidget* parent, Qt::Orientation orientation)
{
    auto* line = new QWidget(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, withOpacity(AppTheme::current().ink, 10));
    line->setPalette(palette);
    return line;
}

QVBoxLayout* column(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

ProjectView::ProjectView(
    ProjectViewModel& model, TourAnchors& anchors, const Slots& slots, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("projectView"));
    auto* root = new QHBoxLayout(this);
    // The window may narrow past the side column: the compact layout then drops it.
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // The content stack: the screen, then the mixer under both screens.
    auto* content = new QWidget(this);
    m_content = content;
    auto* contentColumn = column(content);
    m_screens = new QStackedWidget(content);
    m_recordingScreen = build(slots.recordingScreen, QStringLiteral("recordingScreen"),
        QStringLiteral("収録画面"), m_screens);
    m_editor = buildEditor(slots);
    // The tour points at the toolbar for these steps, and at its tools menu.
    if (QWidget* toolbar = m_editor->findChild<QWidget*>(QStringLiteral("toolbar"))) {
        for (const QString& id :
            { QStringLiteral("transcribe"), QStringLiteral("topic"), QStringLiteral("export") })
            anchors.mark(toolbar, id);
        if (QWidget* tools = toolbar->findChild<QWidget*>(QStringLiteral("tourTools")))
            anchors.mark(tools, QStringLiteral("tools"));
    }
    // The floating controls keep to the screen above the mixer, whatever its height.
    m_screens->installEventFilter(this);
    m_screens->addWidget(m_recordingScreen);
    m_screens->addWidget(m_editor);
    contentColumn->addWidget(m_screens, 1);
    contentColumn->addWidget(divider(content, Qt::Horizontal));
    QWidget* mixer
        = build(slots.mixer, QStringLiteral("mixer"), QStringLiteral("ミキサー"), content);
    if (!slots.mixer)
        mixer->setMinimumHeight(120); // the placeholder; the mixer sizes itself
    contentColumn->addWidget(mixer);
    m_mixer = mixer;
    root->addWidget(content, 1);

    // The topic planner: a column beside the content, or a drawer when compact.
    m_topicDivider = divider(this, Qt::Vertical);
    root->addWidget(m_topicDivider);
    m_topicColumn = new QWidget(this);
    m_topicColumn->setFixedWidth(EditorLayout::kTopicPlannerWidth);
    m_topicColumnLayout = column(m_topicColumn);
    root->addWidget(m_topicColumn);
    m_topicPlanner = build(slots.topicPlanner, QStringLiteral("topicPlanner"),
        QStringLiteral("トピックプランナー"), m_topicColumn);
    m_topicColumnLayout->addWidget(m_topicPlanner);

    // The clip banner floats over the top of both screens.
    m_clipBanner = new ClipIntakeBanner(m_model, content);

    // Overlays, back to front.
    m_fabCluster = new DraggableFABCluster(m_model, this);
    m_fabCluster->setObjectName(QStringLiteral("fabCluster"));
    m_fabCluster->installEventFilter(this);
    connect(m_fabCluster, &DraggableFABCluster::rested, this, [this] { scheduleListBand(); });
    m_toastOverlay = ::toastOverlay(this, model.toast(), EditorLayout::kToastBottomInset);
    m_topicDrawer = new TopicSideDrawer(this);
    connect(m_topicDrawer, &TopicSideDrawer::openRequested, this,
        [this](bool open) { m_model.setTopicPanelVisible(open); });
    m_pipelineOverlay = new PipelineOverlayView(model.pipeline(), this);
    m_coachOverlay = new CoachMarkOverlay(model.editTour(), anchors, this);

    // The two ways in that prompts and failures offer open over this window.
    QPointer<ProjectView> self(this);
    m_model.onOpenConnectionSettings = [self] {
        if (self)
            ConnectionSettingsDialog::present(self->m_model.defaults(), self);
    };
    // Sign-in goes through the toolbar's hosting sheet, which shares the application's
    // publish store.
    m_model.onSignIn = [self] {
        if (!self)
            return;
        if (auto* toolbar = self->findChild<TransportBarView*>())
            toolbar->bar().openHosting();
    };

    m_alert = new AppErrorAlert(this);
    connect(&m_model, &ProjectViewModel::appErrorChanged, this, [this] {
        const auto& held = m_model.appError();
        const auto& shown = m_alert->error();
        if (held.has_value() != shown.has_value() || (held && held->id != shown->id))
            m_alert->setError(held);
    });
    connect(m_alert, &AppErrorAlert::errorChanged, this, [this] {
        // Closing the alert empties the window's error.
        if (!m_alert->error() && m_model.appError())
            m_model.setAppError(std::nullopt);
    });

    // The toast lifts itself when it appears; the overlays above it go back on top.
    connect(
        &model.toast(), &ToastCenter::currentChanged, this, [this] { placeOverlays(); },
        Qt::QueuedConnection);
    connect(&m_model.document(), &QuiltraDocument::projectChanged, this, [this] { refresh(); });
    connect(&m_model, &ProjectViewModel::showsRecordingScreenChanged, this, [this] { refresh(); });
    connect(&m_model, &ProjectViewModel::topicPanelVisibleChanged, this, [this] { refresh(); });
    connect(&m_model, &ProjectViewModel::editorModeChanged, this, [this] { refresh(); });
    connect(&m_model.transcription(), &TranscriptionService::isWorkingChanged, this,
        [this] { refresh(); });
    connect(
        &m_model, &ProjectViewModel::audioImporterRequested, this, [this] { presentImporter(); });
    buildShortcuts();
    // A focused field, slider or list keeps the single keys it uses.
    new FocusedControlKeys(this);
    m_compact = isCompactWidth(width());
    refresh();
}

ProjectView::~ProjectView() = default;

QWidget* ProjectView::build(
    const Factory& factory, const QString& name, const QString& caption, QWidget* parent)
{
    QWidget* widget = factory ? factory(m_model, parent) : nullptr;
    if (!widget)
        widget = new SlotPlaceholder(caption, parent);
    widget->setObjectName(name);
    return widget;
}

QWidget* ProjectView::buildEditor(const Slots& slots)
{
    auto* editor = new QWidget(m_screens);
    auto* layout = column(editor);
    QWidget* toolbar
        = build(slots.toolbar, QStringLiteral("toolbar"), QStringLiteral("ツールバー"), editor);
    toolbar->setMinimumHeight(52);
    layout->addWidget(toolbar);
    layout->addWidget(divider(editor, Qt::Horizontal));
    m_phaseBar = new PhaseBarView(editor);
    m_phaseBar->setObjectName(QStringLiteral("phaseBar"));
    layout->addWidget(m_phaseBar);

    m_modeBar = new QWidget(editor);
    auto* modeRow = new QHBoxLayout(m_modeBar);
    modeRow->setContentsMargins(EditorLayout::kModeBarPaddingH, EditorLayout::kModeBarPaddingV,
        EditorLayout::kModeBarPaddingH, EditorLayout::kModeBarPaddingV);
    modeRow->setSpacing(EditorLayout::kModeBarSpacing);
    m_modeButtons = new ModeButtonsView(m_model, m_modeBar);
    m_modeButtons->setObjectName(QStringLiteral("modeButtons"));
    modeRow->addWidget(m_modeButtons);
    modeRow->addStretch(1);
    layout->addWidget(m_modeBar);
    m_modeDivider = divider(editor, Qt::Horizontal);
    layout->addWidget(m_modeDivider);

    m_body = new QStackedWidget(editor);
    m_designEditor = build(slots.designEditor, QStringLiteral("designEditor"),
        QStringLiteral("ビデオデザイン"), m_body);
    m_blockBody = new QWidget(m_body);
    m_blockBodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_blockBody);
    m_blockBodyLayout->setContentsMargins(0, 0, 0, 0);
    m_blockBodyLayout->setSpacing(0);
    m_videoPreview = build(slots.videoPreview, QStringLiteral("videoPreview"),
        QStringLiteral("ビデオプレビュー"), m_blockBody);
    m_videoDivider = divider(m_blockBody, Qt::Vertical);
    m_blockBodyLayout->addWidget(m_videoPreview);
    m_blockBodyLayout->addWidget(m_videoDivider);

    auto* lanesColumn = new QWidget(m_blockBody);
    auto* lanesLayout = column(lanesColumn);
    m_lanes = new EditorLanesView(m_model, slots, lanesColumn);
    m_lanes->setObjectName(QStringLiteral("lanes"));
    lanesLayout->addWidget(m_lanes);
    m_blockArea = new QStackedWidget(lanesColumn);
    m_blockList = build(
        slots.blockList, QStringLiteral("blockList"), QStringLiteral("ブロック一覧"), m_blockArea);
    m_blockList->installEventFilter(this);
    m_emptyArea = new QStackedWidget(m_blockArea);
    m_prompt = new TranscribePromptView(m_model, m_emptyArea);
    m_transcribing = new TranscribingView(m_model, m_emptyArea);
    m_emptyArea->addWidget(m_prompt);
    m_emptyArea->addWidget(m_transcribing);
    m_blockArea->addWidget(m_blockList);
    m_blockArea->addWidget(m_emptyArea);
    lanesLayout->addWidget(m_blockArea, 1);
    m_blockBodyLayout->addWidget(lanesColumn, 1);

    m_body->addWidget(m_designEditor);
    m_body->addWidget(m_blockBody);
    layout->addWidget(m_body, 1);
    // Under the design screen the floating controls rest in a strip of their own: the
    // screen has no free corner (canvas and its controls on one side, settings that
    // scroll on the other).
    m_dockDivider = divider(editor, Qt::Horizontal);
    layout->addWidget(m_dockDivider);
    m_dock = new QWidget(editor);
    m_dock->setObjectName(QStringLiteral("controlsDock"));
    m_dock->installEventFilter(this);
    layout->addWidget(m_dock);
    return editor;
}

void ProjectView::refresh()
{
    const PodProject& project = m_model.document().project();
    const bool recording = m_model.showsRecordingScreen();
    m_screens->setCurrentWidget(recording ? m_recordingScreen : m_editor);

    const bool video = !project.videoTracks.isEmpty();
    const bool empty = project.blocks.isEmpty();
    m_modeBar->setVisible(video);
    m_modeDivider->setVisible(video);
    // Design mode needs video; without it the block editor shows and the mode stays.
    const bool design = video && m_model.editorMode() == ProjectViewModel::EditorMode::design;
    m_body->setCurrentWidget(design ? m_designEditor : m_blockBody);
    const bool docked = design && !empty;
    m_dock->setVisible(docked);
    m_dockDivider->setVisible(docked);

    m_videoPreview->setVisible(video);
    m_videoDivider->setVisible(video);
    if (m_compact) {
        m_blockBodyLayout->setDirection(QBoxLayout::TopToBottom);
        m_videoPreview->setMinimumWidth(0);
        m_videoPreview->setMaximumWidth(QWIDGETSIZE_MAX);
        m_videoPreview->setFixedHeight(EditorLayout::videoPreviewHeight(
            project.videoExport.aspect, project.videoTracks.size()));
        m_videoDivider->setMinimumWidth(0);
        m_videoDivider->setMaximumWidth(QWIDGETSIZE_MAX);
        m_videoDivider->setFixedHeight(1);
    } else {
        m_blockBodyLayout->setDirection(QBoxLayout::LeftToRight);
        m_videoPreview->setMinimumHeight(0);
        m_videoPreview->setMaximumHeight(QWIDGETSIZE_MAX);
        m_videoPreview->setFixedWidth(EditorLayout::videoColumnWidth(width()));
        m_videoDivider->setMinimumHeight(0);
        m_videoDivider->setMaximumHeight(QWIDGETSIZE_MAX);
        m_videoDivider->setFixedWidth(1);
    }

    m_blockArea->setCurrentWidget(empty ? m_emptyArea : m_blockList);
    m_emptyArea->setCurrentWidget(m_model.transcription().isWorking()
            ? static_cast<QWidget*>(m_transcribing)
            : static_cast<QWidget*>(m_prompt));
    m_prompt->refresh();

    m_lanes->setCompact(m_compact);

    // The planner moves between the column and the drawer; it is one view. The
    // drawer exists only in the compact layout, open or closed.
    const bool panel = m_model.isTopicPanelVisible();
    if (m_compact) {
        m_topicDrawer->setPanel(m_topicPlanner);
    } else if (m_topicPlanner->parentWidget() != m_topicColumn) {
        m_topicDrawer->setPanel(nullptr);
        m_topicPlanner->setParent(m_topicColumn);
        m_topicColumnLayout->addWidget(m_topicPlanner);
        m_topicPlanner->show();
    }
    m_topicColumn->setVisible(panel && !m_compact);
    m_topicDivider->setVisible(panel && !m_compact);
    m_topicDrawer->setVisible(m_compact);
    m_topicDrawer->setOpen(panel);

    m_fabCluster->setVisible(!recording && !empty);
    for (QShortcut* shortcut : m_shortcuts)
        shortcut->setEnabled(!recording);
    placeOverlays();
}

void ProjectView::placeOverlays()
{
    m_topicDrawer->setDrawerWidth(EditorLayout::topicDrawerWidth(width()));
    m_topicDrawer->fitToParent();
    placeCluster();
    m_clipBanner->place();
    scheduleListBand();
    // Later overlays lie above earlier ones; the tour covers everything.
    m_fabCluster->raise();
    m_toastOverlay->raise();
    m_topicDrawer->raise();
    m_pipelineOverlay->raise();
    m_coachOverlay->raise();
}

void ProjectView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_appeared)
        return;
    m_appeared = true;
    m_model.handleAppear();
    m_model.connectAudioServices();
    m_model.connectClipReceiver();
    refresh();
}

void ProjectView::buildShortcuts()
{
    const auto add = [this](QKeySequence keys, std::function<void()> action) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(action));
        m_shortcuts.append(shortcut);
        return shortcut;
    };
    // A held key acts once: its repeats would toggle playback back and forth, split again
    // where the block was just split (an error) and lay markers on top of each other.
    // Held arrows keep moving the playhead.
    add(QKeySequence(Qt::Key_Space), [this] { m_model.togglePlayback(); })->setAutoRepeat(false);
    add(QKeySequence(Qt::Key_S), [this] { m_model.splitAtPlayhead(); })->setAutoRepeat(false);
    add(QKeySequence(Qt::Key_M), [this] { m_model.addMarkerAtPlayhead(); })->setAutoRepeat(false);
    add(QKeySequence(Qt::Key_Left), [this] { m_model.nudgePlayhead(-0.2); });
    add(QKeySequence(Qt::Key_Right), [this] { m_model.nudgePlayhead(0.2); });
    add(QKeySequence(Qt::SHIFT | Qt::Key_Left), [this] { m_model.nudgePlayhead(-2.0); });
    add(QKeySequence(Qt::SHIFT | Qt::Key_Right), [this] { m_model.nudgePlayhead(2.0); });
}

bool ProjectView::shortcutsEnabled() const
{
    return !m_shortcuts.isEmpty() && m_shortcuts.first()->isEnabled();
}

void ProjectView::presentImporter()
{
    if (m_importer)
        return;
    // A folder that does not exist would be taken as a file name ("Music") and fill the
    // name field; the panel opens on the home folder then.
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    m_importer = new QFileDialog(window(), QStringLiteral("音声ファイルを取り込む"),
        QFileInfo(music).isDir() ? music : QDir::homePath(), MediaIntake::audioFileFilter());
    m_importer->setObjectName(QStringLiteral("audioImporter"));
    m_importer->setFileMode(QFileDialog::ExistingFile);
    m_importer->setAcceptMode(QFileDialog::AcceptOpen);
    m_importer->setWindowModality(Qt::WindowModal);
    m_importer->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_importer, &QFileDialog::filesSelected, this,
        [this](const QStringList& files) { m_model.handleAudioImport(files); });
    connect(m_importer, &QObject::destroyed, this, [this] { m_importer = nullptr; });
    m_importer->open();
}

void ProjectView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The open mixer takes at most its share of the window; its panel scrolls beyond.
    m_mixer->setMaximumHeight(std::max(
        EditorLayout::kMixerMinHeight, int(height() * EditorLayout::kMixerHeightFraction)));
    const bool compact = isCompactWidth(width());
    if (compact != m_compact) {
        m_compact = compact;
        refresh();
    } else {
        if (!m_compact && !m_videoPreview->isHidden())
            m_videoPreview->setFixedWidth(EditorLayout::videoColumnWidth(width()));
        placeOverlays();
    }
}

void ProjectView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Back from the hosting sheet or the browser: a session may have been stored.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_model.readSignedIn();
}

void ProjectView::placeCluster()
{
    // The cluster floats over the block list only (never the video preview, the lanes or
    // the list's header), which makes room for it; in design mode it rests in the strip
    // under the design screen.
    QRect area;
    bool jog = true;
    const auto inView = [this](QWidget* widget, const QRect& rect) {
        return QRect(widget->mapTo(this, rect.topLeft()), rect.size());
    };
    m_fabCluster->setDocked(showsDesignEditor());
    if (showsDesignEditor()) {
        m_dock->setFixedHeight(m_fabCluster->height() + 2 * BlockListView::kBandGap);
        area = inView(m_dock, m_dock->rect());
    } else if (auto* list = qobject_cast<BlockListView*>(m_blockList)) {
        area = inView(list, list->floatingArea());
        jog = area.width() >= m_fabCluster->fullWidth() + DraggableFABCluster::kLeadingInset
                + BlockListView::kBandGap + BlockListView::kMinBandedRowWidth;
    } else {
        area = inView(m_blockArea, m_blockArea->rect());
    }
    m_fabCluster->setJogShown(jog);
    m_fabCluster->setArea(area);
    // The cluster clamps on a change of a size the user saw, not while the window
    // is being put together.
    if (isVisible())
        m_fabCluster->setEditorSize(
            QSize(m_content->width(), m_screens->mapTo(this, QPoint(0, m_screens->height())).y()));
}

void ProjectView::scheduleListBand()
{
    if (m_listBandPending)
        return;
    m_listBandPending = true;
    QMetaObject::invokeMethod(
        this, [this] { updateListBand(); }, Qt::QueuedConnection);
}

void ProjectView::updateListBand()
{
    m_listBandPending = false;
    placeCluster();
    auto* list = qobject_cast<BlockListView*>(m_blockList);
    if (!list)
        return;
    // The rows make room where the cluster comes to rest, not at every step of a move.
    if (m_fabCluster->isMoving())
        return;
    QRect floating;
    if (!m_fabCluster->isHidden() && list->isVisible())
        floating = QRect(list->mapFrom(this, m_fabCluster->pos()), m_fabCluster->size());
    list->keepClearOf(floating);
}

bool ProjectView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_fabCluster || watched == m_blockList || watched == m_dock)
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize
            || event->type() == QEvent::Show || event->type() == QEvent::Hide))
        scheduleListBand();
    if (watched == m_screens && event->type() == QEvent::Resize)
        placeOverlays();
    return QWidget::eventFilter(watched, event);
}

void ProjectView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ForestBackground::paint(p, QRectF(rect()), AppTheme::current());
}

bool ProjectView::showsRecordingScreen() const
{
    return m_screens->currentWidget() == m_recordingScreen;
}
bool ProjectView::showsEmptyBlockArea() const
{
    return !showsRecordingScreen() && m_blockArea->currentWidget() == m_emptyArea;
}
bool ProjectView::showsTranscribing() const
{
    return showsEmptyBlockArea() && m_emptyArea->currentWidget() == m_transcribing;
}
bool ProjectView::showsTopicColumn() const
{
    return !m_topicColumn->isHidden();
}
bool ProjectView::showsTopicDrawer() const
{
    return !m_topicDrawer->isHidden() && m_topicDrawer->isOpen();
}
bool ProjectView::showsModeBar() const
{
    return !showsRecordingScreen() && !m_modeBar->isHidden();
}
bool ProjectView::showsDesignEditor() const
{
    return !showsRecordingScreen() && m_body->currentWidget() == m_designEditor;
}
bool ProjectView::showsFabCluster() const
{
    return !m_fabCluster->isHidden();
}

int ProjectView::videoPreviewExtent() const
{
    if (m_videoPreview->isHidden())
        return 0;
    return m_compact ? m_videoPreview->maximumHeight() : m_videoPreview->maximumWidth();
}

int ProjectView::topicDrawerWidth() const
{
    return m_topicDrawer->drawerWidth();
}

QWidget* ProjectView::slotWidget(const QString& name) const
{
    return findChild<QWidget*>(name);
}
