#include "editor/ProjectViewModel.h"

#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeServer.h"
#include "editor/EditTour.h"
#include "editor/MediaIntake.h"
#include "editor/ProjectEdits.h"
#include "editor/PlayheadActions.h"
#include "camera/RemoteCameraBrowser.h"
#include "audio/PlaybackEngine.h"
#include "model/QuiltraDocument.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingSettings.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/NetworkServiceBrowser.h"
#include "platform/SoundDeviceMonitor.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/PipelineProgress.h"
#include "transcription/TranscriptionService.h"
#include "ui/CoachTourController.h"
#include "ui/GuideFlags.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>

const QString ProjectViewModel::kSetUpRecogniser
    = QStringLiteral("この端末の音声認識サーバーを設定");
const QString ProjectViewModel::kSignInForCloud
    = QStringLiteral("サインインしてクラウドで文字起こし");
const QString ProjectViewModel::kTranscribeInCloud = QStringLiteral("クラウドで文字起こし");
const QString ProjectViewModel::kSetUpLanguageModel = QStringLiteral("この端末の言語モデルを設定");

ProjectViewModel::ProjectViewModel(
    Context context, EditorServices services, const Factories& factories, QObject* parent)
    : QObject(parent)
    , m_document(context.document)
    , m_documentPath(context.documentPath)
    , m_toast(context.toast)
    , m_tour(context.tour)
    , m_defaults(context.defaults)
    , m_systemUndo(context.undoStack)
    , m_bridgeRegistry(context.bridgeRegistry)
    , m_bridgeServer(context.bridgeServer)
    , m_services(std::move(services))
{
    if (factories.recordingEngine)
        m_recordingEngine = factories.recordingEngine();
    m_serviceBrowser = factories.serviceBrowser ? factories.serviceBrowser() : nullptr;
    if (!m_serviceBrowser)
        m_serviceBrowser = std::make_unique<NetworkServiceBrowser>();
    m_remoteCameras = std::make_unique<RemoteCameraBrowser>(*m_serviceBrowser);
    m_player = new PlaybackEngine(this);
    m_transcription = new TranscriptionService(m_defaults, this);
    m_pipeline = new PipelineProgress(this);
    m_liveTranscriber = new LiveTranscriber(this);
    m_playhead = new PlayheadActions(*this);
    m_editTourGuide = new EditTour(m_document, m_tour, m_defaults, this);
    m_intake = new MediaIntake(*this);

    m_showsRecordingScreen = showsRecordingScreen();
    m_trackCount = m_document.project().tracks.size();
    connect(&m_document, &QuiltraDocument::projectChanged, this, [this] { onProjectChanged(); });
    if (m_recordingEngine) {
        connect(m_recordingEngine.get(), &RecordingEngine::isRecordingChanged, this, [this] {
            refreshRecordingScreen();
            // A device lost during the take is tried again once the take is saved:
            // replugged meanwhile, it records again without leaving the screen.
            if (!m_recordingEngine->isRecording() && m_recordingEngine->hasInputFailed())
                QTimer::singleShot(0, this, [this] { refreshInputDevices(); });
        });
        // Only a window that can record cares which sound devices exist.
        m_soundDevices = new SoundDeviceMonitor(this);
        connect(m_soundDevices, &SoundDeviceMonitor::devicesChanged, this,
            [this] { refreshInputDevices(); });
    }
    connect(m_transcription, &TranscriptionService::isWorkingChanged, this,
        [this] { onWorkingChanged(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(gui, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { handleScenePhase(state); });
    }
    readSignedIn();
}

ProjectViewModel::~ProjectViewModel()
{
    // The engine's writer may still call the providers while it winds down.
    if (m_recordingEngine) {
        m_recordingEngine->setStripsProvider({});
        m_recordingEngine->setMasterProvider({});
    }
}

QUndoStack* ProjectViewModel::activeUndoStack() const
{
    return m_sessionUndo ? m_sessionUndo.data() : m_systemUndo.data();
}

void ProjectViewModel::setAppError(std::optional<AppError> error)
{
    const bool had = m_appError.has_value();
    m_appError = std::move(error);
    if (had || m_appError)
        Q_EMIT appErrorChanged();
}

void ProjectViewModel::setTopicPanelVisible(bool visible)
{
    if (m_isTopicPanelVisible == visible)
        return;
    m_isTopicPanelVisible = visible;
    Q_EMIT topicPanelVisibleChanged();
}

void ProjectViewModel::setEditorMode(EditorMode mode)
{
    if (m_editorMode == mode)
        return;
    m_editorMode = mode;
    Q_EMIT editorModeChanged();
}

bool ProjectViewModel::aiNoiseCut() const
{
    return m_defaults.boolValue(kAINoiseCutKey, false);
}

QString ProjectViewModel::protectVoiceName() const
{
    return m_defaults.stringValue(kProtectVoiceNameKey, QString());
}

bool ProjectViewModel::showsRecordingScreen() const
{
    return m_document.project().tracks.isEmpty()
        || (m_recordingEngine && m_recordingEngine->isRecording());
}

std::optional<Track> ProjectViewModel::firstTrack() const
{
    const PodProject& project = m_document.project();
    if (project.tracks.isEmpty())
        return std::nullopt;
    return project.tracks.first();
}

std::optional<QString> ProjectViewModel::primaryAudioPath() const
{
    const std::optional<Track> track = firstTrack();
    if (!track || m_documentPath.isEmpty())
        return std::nullopt;
    return AppPaths::childPath(m_documentPath + QStringLiteral("/Audio"), track->fileName);
}

int ProjectViewModel::availableClipCount() const
{
    int count = 0;
    for (const QList<CameraClip>& clips : m_remoteCameras->availableClips())
        count += int(clips.size());
    return count;
}

bool ProjectViewModel::hasVideo() const
{
    return !m_document.project().videoTracks.isEmpty();
}

void ProjectViewModel::showError(const QString& message)
{
    AppError error;
    error.category = AppError::Category::Generic;
    error.title = QStringLiteral("うまくいきませんでした");
    error.cause = message;
    setAppError(error);
}

ProjectViewModel::Channels ProjectViewModel::transcriptionChannels() const
{
    const std::optional<Track> track = firstTrack();
    if (!track)
        return {};
    Channels channels;
    if (track->micNames && !track->micNames->isEmpty()) {
        for (qsizetype i = 0; i < track->micNames->size(); ++i)
            channels.indices.append(int(i));
        channels.names = QStringList(track->micNames->cbegin(), track->micNames->cend());
        return channels;
    }
    if (!track->channelCount || *track->channelCount < 3)
        return {};
    const int count = *track->channelCount;
    const PodProject& project = m_document.project();
    const QList<ChannelStrip> strips
        = project.mixerStrips ? *project.mixerStrips : ChannelStrip::defaultStrips(count);
    channels.indices = micCandidateChannels(count);
    for (int i : channels.indices)
        channels.names.append(
            i < strips.size() ? strips[i].name : QStringLiteral("CH %1").arg(i + 1));
    return channels;
}

// Playback and the playhead

void ProjectViewModel::togglePlayback()
{
    m_playhead->togglePlayback();
}
void ProjectViewModel::seekAndPlay(double sourceTime)
{
    m_playhead->seekAndPlay(sourceTime);
}
void ProjectViewModel::playFromBlock(const QString& blockID)
{
    m_playhead->playFromBlock(blockID);
}
void ProjectViewModel::splitAtPlayhead()
{
    m_playhead->splitAtPlayhead();
}
void ProjectViewModel::splitBlock(const TranscriptBlock& block, double t)
{
    m_playhead->splitBlock(block, t);
}
void ProjectViewModel::deleteCutCandidates(const QList<QString>& ids)
{
    m_playhead->deleteCutCandidates(ids);
}
void ProjectViewModel::addMarkerAtPlayhead()
{
    m_playhead->addMarkerAtPlayhead();
}
void ProjectViewModel::nudgePlayhead(double delta)
{
    m_playhead->nudgePlayhead(delta);
}
std::shared_ptr<const SnapshotSlot<PodProject>> ProjectViewModel::projectSnapshot() const
{
    return m_playhead->snapshot();
}

// Import, inputs and clips

void ProjectViewModel::presentAudioImporter()
{
    Q_EMIT audioImporterRequested();
}

void ProjectViewModel::handleAudioImport(
    const QStringList& paths, const std::optional<QString>& panelError)
{
    m_intake->handleAudioImport(paths, panelError);
}

void ProjectViewModel::startPipelineIfNeeded()
{
    const PodProject& project = m_document.project();
    if (showsRecordingScreen() || !project.blocks.isEmpty() || m_transcription->isWorking()
        || m_pipelineStarting || m_hasAutoTranscribed || project.tracks.isEmpty()
        || m_documentPath.isEmpty())
        return;
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio || !QFileInfo::exists(*audio))
        return;
    m_hasAutoTranscribed = true;
    Q_EMIT hasAutoTranscribedChanged();
    QTimer::singleShot(0, this, [this] { runAutomaticPipeline(); });
}

void ProjectViewModel::connectAudioServices()
{
    if (m_recordingEngine) {
        // The writer thread reads the published snapshot, never the document.
        const std::shared_ptr<const SnapshotSlot<PodProject>> slot = projectSnapshot();
        m_recordingEngine->setStripsProvider(
            [slot]() -> std::optional<QList<ChannelStrip>> { return slot->load()->mixerStrips; });
        m_recordingEngine->setMasterProvider([slot] { return slot->load()->masterGain; });
        m_recordingEngine->refreshDevices();
        m_recordingEngine->refreshInputInfo();
        if (showsRecordingScreen())
            m_recordingEngine->startInput();
    }
    m_liveTranscriber->setService(m_transcription);
    startPipelineIfNeeded();
}

void ProjectViewModel::refreshInputDevices()
{
    if (!m_recordingEngine || m_recordingEngine->isRecording())
        return;
    m_recordingEngine->refreshDevices();
    m_recordingEngine->refreshInputInfo();
    if (showsRecordingScreen())
        m_recordingEngine->startInput();
    const int n = m_recordingEngine->inputChannelCount();
    const int count = n < 3 ? 2 : n;
    const std::optional<QList<ChannelStrip>>& strips = m_document.project().mixerStrips;
    if (strips && strips->size() >= count)
        return;
    // Not an edit of the user's: no undo step, but saved with the project.
    m_document.updateProject(
        nullptr, [count](PodProject& project) { project.ensureMixerStrips(count); });
}

void ProjectViewModel::fetchAllClips()
{
    m_intake->fetchAllClips();
}
void ProjectViewModel::connectClipReceiver()
{
    m_intake->connectClipReceiver();
}
void ProjectViewModel::receiveCameraClip(
    const QString& moviePath, double startTime, const QString& name)
{
    m_intake->receiveCameraClip(moviePath, startTime, name);
}

// Lifecycle

void ProjectViewModel::handleAppear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    const PodProject& project = m_document.project();
    if (!project.plannedTopics.isEmpty())
        setTopicPanelVisible(true);
    const bool hasTopicMarker = std::any_of(project.markers.cbegin(), project.markers.cend(),
        [](const Marker& m) { return m.kind == MarkerKind::Topic; });
    if (!project.groups.isEmpty() && !hasTopicMarker)
        m_document.updateProject(activeUndoStack(), [](PodProject& p) { syncTopicMarkers(p); });
    startEditTourIfNeeded();
    m_showsRecordingScreen = showsRecordingScreen();
    if (!m_showsRecordingScreen)
        registerWithBridge();
}

void ProjectViewModel::handleDisappear()
{
    m_player->stop();
    if (m_recordingEngine)
        m_recordingEngine->stopInput();
    m_transcription->unloadModels();
    releaseBridge();
}

void ProjectViewModel::handleScenePhase(Qt::ApplicationState state)
{
    // Back from the browser or the account page, the session may be new.
    if (state == Qt::ApplicationActive)
        readSignedIn();
    // Only playback stops; a take goes on in the background.
    if (state != Qt::ApplicationActive && m_player->isPlaying())
        m_player->stop();
}

void ProjectViewModel::handleRecordingScreenChange(bool shows)
{
    if (shows) {
        if (m_recordingEngine)
            m_recordingEngine->startInput();
        releaseBridge();
        return;
    }
    if (m_recordingEngine)
        m_recordingEngine->stopInput();
    m_transcription->unloadModels();
    registerWithBridge();
    startEditTourIfNeeded();
    if (m_document.project().blocks.isEmpty())
        autoTranscribeAfterDelay();
}

void ProjectViewModel::onProjectChanged()
{
    refreshRecordingScreen();
    const qsizetype tracks = m_document.project().tracks.size();
    if (tracks != m_trackCount) {
        m_trackCount = tracks;
        startPipelineIfNeeded();
    }
}

void ProjectViewModel::refreshRecordingScreen()
{
    const bool shows = showsRecordingScreen();
    if (shows == m_showsRecordingScreen)
        return;
    m_showsRecordingScreen = shows;
    Q_EMIT showsRecordingScreenChanged(shows);
    if (m_appeared)
        handleRecordingScreenChange(shows);
}

void ProjectViewModel::startEditTourIfNeeded()
{
    if (m_tour.isActive() || showsRecordingScreen() || !guide::needsEditOrientation(m_defaults))
        return;
    m_editTourGuide->start();
}

void ProjectViewModel::finishEditTour(bool suppressed)
{
    m_editTourGuide->finish(suppressed);
}

void ProjectViewModel::registerWithBridge()
{
    if (!m_bridgeRegistry)
        return;
    m_bridgeRegistry->setCurrentDocument(&m_document);
    m_bridgeRegistry->setCurrentUndoStack(activeUndoStack());
    if (m_bridgeServer) {
        try {
            m_bridgeServer->start();
        } catch (const std::exception&) {
            // The server logs its own failure; the window works without the bridge.
        }
    }
}

void ProjectViewModel::releaseBridge()
{
    if (!m_bridgeRegistry || m_bridgeRegistry->currentDocument() != &m_document)
        return;
    m_bridgeRegistry->setCurrentDocument(nullptr);
    m_bridgeRegistry->setCurrentUndoStack(nullptr);
    if (m_bridgeServer)
        m_bridgeServer->stop();
}

void ProjectViewModel::onWorkingChanged()
{
    if (m_transcription->isWorking()) {
        m_transcribeStartedAt = QDateTime::currentDateTime();
    } else {
        m_transcribeStartedAt.reset();
        m_transcribingInCloud = false; // set again by the next cloud run
    }
    Q_EMIT transcribeStartedAtChanged();
}
