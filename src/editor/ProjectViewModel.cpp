#include "editor/ProjectViewModel.h"

#include "bridge/EditorBridgeRegistry.h"
#include "bridge/EditorBridgeServer.h"
#include "editor/EditTour.h"
#include "editor/MediaIntake.h"
#include "editor/PipelineRun.h"
#include "editor/PlayheadActions.h"
#include "editor/ProjectEdits.h"
#include "audio/DocumentAudioOps.h"
#include "camera/RemoteCameraBrowser.h"
#include "audio/PlaybackEngine.h"
#include "model/QuiltraDocument.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingSettings.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/Defaults.h"
#include "platform/LanguageModel.h"
#include "platform/NetworkServiceBrowser.h"
#include "platform/QuiltraError.h"
#include "platform/SoundDeviceMonitor.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/PipelineProgress.h"
#include "transcription/TranscriptionService.h"
#include "ui/CoachTourController.h"
#include "ui/GuideFlags.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QPromise>
#include <QTimer>
#include <QUndoStack>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <limits>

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

// Pipeline

void ProjectViewModel::autoTranscribeAfterDelay()
{
    QTimer::singleShot(kAutoTranscribeDelayMs, this, [this] {
        const PodProject& project = m_document.project();
        if (!project.blocks.isEmpty() || m_transcription->isWorking() || project.tracks.isEmpty()
            || m_documentPath.isEmpty())
            return;
        const std::optional<QString> audio = primaryAudioPath();
        if (!audio || !QFileInfo::exists(*audio))
            return;
        // The cloud only when this device cannot take the project's language; with
        // neither, the prompt explains both ways instead of a run that must fail.
        const bool device = deviceRouteAvailable() && !silentRecogniser();
        if (device) {
            startPipeline(false);
            return;
        }
        readSignedIn([this](bool signedIn) {
            if (signedIn)
                startPipeline(true);
        });
    });
}

void ProjectViewModel::startPipeline(bool useCloud)
{
    if (m_document.project().tracks.isEmpty() || m_documentPath.isEmpty())
        return;
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio || !QFileInfo::exists(*audio) || m_transcription->isWorking())
        return;
    // Until its transcription begins, a run is guarded by this flag instead of the
    // service's busy flag, so a second start cannot slip in while the first drains.
    if (m_pipelineStarting)
        return;
    m_pipelineStarting = true;
    const QString language = m_document.project().transcriptionLanguage;
    const Channels channels = transcriptionChannels();
    auto* run = new PipelineRun(*this, useCloud, *audio, language, channels);
    run->start();
}

void ProjectViewModel::runAutomaticPipeline()
{
    // The token is read without blocking: a locked keyring must not hold the window
    // that has just opened; it counts as signed out.
    const auto startNow = [this] {
        readSignedIn([this](bool signedIn) {
            if (signedIn)
                startPipeline(true);
            else if (deviceRouteAvailable() && !silentRecogniser())
                startPipeline(false);
        });
    };
    if (!aiNoiseCut() || documentaudio::hasDenoisedTrack(m_document) || !m_services.denoiseTracks) {
        startNow();
        return;
    }
    std::optional<QList<float>> voice;
    const QString name = protectVoiceName();
    if (!name.isEmpty() && m_services.voiceWeights)
        voice = m_services.voiceWeights(name);
    QFuture<void> denoise;
    try {
        denoise = m_services.denoiseTracks(
            m_document, voice, m_documentPath, activeUndoStack(), kNoiseCutStrength);
    } catch (...) {
        startNow();
        return;
    }
    // A failed noise cut leaves the recording as it was; the run goes on.
    denoise.then(this, [startNow](QFuture<void>) { startNow(); });
}

bool ProjectViewModel::deviceRouteAvailable() const
{
    return m_services.deviceRecognizes
        && m_services.deviceRecognizes(
            *m_transcription, m_document.project().transcriptionLanguage);
}

bool ProjectViewModel::cloudRouteAvailable() const
{
    // A token source with no asynchronous read is one that answers at once.
    if (!m_services.sessionTokenAsync) {
        const std::optional<QString> token
            = m_services.sessionToken ? m_services.sessionToken() : std::nullopt;
        return token && !token->isEmpty();
    }
    return m_signedIn;
}

void ProjectViewModel::readSignedIn(std::function<void(bool)> then)
{
    const auto take = [this, then = std::move(then)](const std::optional<QString>& token) {
        const bool signedIn = token && !token->isEmpty();
        if (signedIn != m_signedIn) {
            m_signedIn = signedIn;
            Q_EMIT signedInChanged();
        }
        if (then)
            then(signedIn);
    };
    if (m_services.sessionTokenAsync) {
        m_services.sessionTokenAsync().then(this, [take](QFuture<std::optional<QString>> token) {
            std::optional<QString> value;
            try {
                value = token.result();
            } catch (...) {
                // Locked or not answering: signed out until it answers.
            }
            take(value);
        });
        return;
    }
    take(m_services.sessionToken ? m_services.sessionToken() : std::nullopt);
}

std::optional<QUrl> ProjectViewModel::silentRecogniser() const
{
    return m_transcription->silentRecogniser(m_document.project().transcriptionLanguage);
}

std::optional<bool> ProjectViewModel::automaticRoute() const
{
    if (cloudRouteAvailable())
        return true;
    if (deviceRouteAvailable() && !silentRecogniser())
        return false;
    return std::nullopt;
}

void ProjectViewModel::openConnectionSettings()
{
    if (onOpenConnectionSettings)
        onOpenConnectionSettings();
}

void ProjectViewModel::signIn()
{
    if (onSignIn)
        onSignIn();
}

ProjectViewModel::AIRoute ProjectViewModel::aiRoute(
    AITask task, std::optional<QString>* token) const
{
    // The device answers only what it has an assistant for; the rest goes to the cloud.
    const bool deviceServes
        = task == AITask::topics ? bool(m_services.extractTopics) : bool(m_services.detectCuts);
    if (deviceServes && m_services.languageModelAvailable && m_services.languageModelAvailable())
        return AIRoute::device;
    std::optional<QString> stored
        = m_services.sessionToken ? m_services.sessionToken() : std::nullopt;
    if (stored && !stored->isEmpty()) {
        if (token)
            *token = stored;
        return AIRoute::cloud;
    }
    return AIRoute::none;
}

namespace
{

// Neither the device nor a hosting session can answer. A language model named in the
// settings that did not answer is named with its address.
QuiltraError noAIRoute(ProjectViewModel::AITask task, const LanguageModel* model)
{
    const bool topics = task == ProjectViewModel::AITask::topics;
    const QString cloud = topics
        ? QStringLiteral("クラウド抽出には番組タブでのサインインが必要です。")
        : QStringLiteral("クラウド検出には番組タブでのサインインが必要です。");
    if (model && model->configured() && !model->isAvailable()
        && model->lastProbe().outcome != LocalEndpoint::Probe::Outcome::unset)
        return QuiltraError(10,
            LocalEndpoint::describeFailure(
                model->lastProbe(), QStringLiteral("この端末の言語モデル"))
                + cloud);
    return QuiltraError(10,
        (topics ? QStringLiteral("この端末はオンデバイス抽出に非対応です。")
                : QStringLiteral("この端末はオンデバイス検出に非対応です。"))
            + cloud);
}

// The question once the language model named in the settings was asked again (when its
// last probe failed or is old), so a server started since the window opened is used.
template <typename T>
QFuture<T> afterModelProbe(LanguageModel* model, QObject* context, std::function<QFuture<T>()> ask)
{
    if (!model || !model->configured())
        return ask();
    model->reprobeIfStale();
    if (!model->isProbing())
        return ask();
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(
        model, &LocalEndpoint::probingChanged, context, [model, ask, promise, connection, context] {
            if (model->isProbing())
                return;
            QObject::disconnect(*connection);
            ask().then(context, [promise](QFuture<T> done) {
                try {
                    promise->addResult(done.result());
                } catch (...) {
                    promise->setException(std::current_exception());
                }
                promise->finish();
            });
        });
    return promise->future();
}

// The device's answer; when the device failed at connection level (no server, or no
// complete answer in time) and a hosting session exists, the hosting service's answer.
// The model is probed again, so the next command sees the device as it is now.
template <typename T>
QFuture<T> orCloudWhenDeviceLost(QObject* context, QFuture<T> device, LanguageModel* model,
    std::function<std::optional<QString>()> token, std::function<QFuture<T>(const QString&)> cloud)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    const auto settle = [promise](QFuture<T> done) {
        try {
            promise->addResult(done.result());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    device.then(context, [=](QFuture<T> done) {
        try {
            done.waitForFinished(); // rethrows the route's failure
        } catch (const QuiltraError& error) {
            const bool lost = error.domain() == QLatin1String("LanguageModel")
                && (error.code() == LanguageModel::Unreachable
                    || error.code() == LanguageModel::TimedOut);
            const std::optional<QString> session = lost && token ? token() : std::nullopt;
            if (lost && model)
                model->reprobe();
            if (session && !session->isEmpty()) {
                QFuture<T> answer;
                try {
                    answer = cloud(*session);
                } catch (...) {
                    answer = QtFuture::makeExceptionalFuture<T>(std::current_exception());
                }
                answer.then(context, settle);
                return;
            }
        } catch (...) {
        }
        settle(done);
    });
    return promise->future();
}

// A call that may throw before it hands back its future, as a future either way.
template <typename T, typename Call> QFuture<T> asked(Call call)
{
    try {
        return call();
    } catch (...) {
        return QtFuture::makeExceptionalFuture<T>(std::current_exception());
    }
}

// The answer, or nothing when the route failed in any way.
template <typename T> QFuture<std::optional<T>> guarded(QObject* context, QFuture<T> answer)
{
    return answer.then(context, [](QFuture<T> done) -> std::optional<T> {
        try {
            return done.result();
        } catch (...) {
            return std::nullopt;
        }
    });
}

} // namespace

QFuture<QList<BlockGroup>> ProjectViewModel::askTopicGroups(const TranscriptBlockList& blocks)
{
    return afterModelProbe<QList<BlockGroup>>(
        m_services.languageModel.get(), this, [this, blocks] { return askTopicGroupsNow(blocks); });
}

QFuture<QList<BlockGroup>> ProjectViewModel::askTopicGroupsNow(const TranscriptBlockList& blocks)
{
    using Groups = QList<BlockGroup>;
    const std::function<QFuture<Groups>(const QString&)> cloud
        = [suggest = m_services.suggestTopics, blocks](const QString& token) {
              return suggest(token, pipelineAILines(blocks))
                  .then([blocks](const QList<HostingAPI::TopicGroup>& answer) {
                      return topicGroupsFromAnswer(answer, blocks);
                  });
          };
    std::optional<QString> token;
    switch (aiRoute(AITask::topics, &token)) {
    case AIRoute::device:
        return orCloudWhenDeviceLost<Groups>(this,
            asked<Groups>([&] { return m_services.extractTopics(blocks); }),
            m_services.languageModel.get(), m_services.sessionToken, cloud);
    case AIRoute::cloud:
        return asked<Groups>([&] { return cloud(*token); });
    case AIRoute::none:
        break;
    }
    return QtFuture::makeExceptionalFuture<Groups>(
        std::make_exception_ptr(noAIRoute(AITask::topics, m_services.languageModel.get())));
}

QFuture<QList<CutDetector::CutRange>> ProjectViewModel::askCutRanges(
    const TranscriptBlockList& blocks)
{
    return afterModelProbe<QList<CutDetector::CutRange>>(
        m_services.languageModel.get(), this, [this, blocks] { return askCutRangesNow(blocks); });
}

QFuture<QList<CutDetector::CutRange>> ProjectViewModel::askCutRangesNow(
    const TranscriptBlockList& blocks)
{
    using Ranges = QList<CutDetector::CutRange>;
    const std::function<QFuture<Ranges>(const QString&)> cloud = [suggest = m_services.suggestCuts,
                                                                     blocks](const QString& token) {
        const QList<HostingAPI::TranscriptLine> lines = pipelineAILines(blocks);
        QList<qsizetype> asked;
        for (const HostingAPI::TranscriptLine& line : lines)
            asked.append(qsizetype(line.index));
        return suggest(token, lines).then([blocks, asked](const QList<CutSuggestion>& answer) {
            return CutDetector::rangesFromAnswer(answer, asked, blocks);
        });
    };
    std::optional<QString> token;
    switch (aiRoute(AITask::cuts, &token)) {
    case AIRoute::device:
        return orCloudWhenDeviceLost<Ranges>(this,
            asked<Ranges>([&] { return m_services.detectCuts(blocks); }),
            m_services.languageModel.get(), m_services.sessionToken, cloud);
    case AIRoute::cloud:
        return asked<Ranges>([&] { return cloud(*token); });
    case AIRoute::none:
        break;
    }
    return QtFuture::makeExceptionalFuture<Ranges>(
        std::make_exception_ptr(noAIRoute(AITask::cuts, m_services.languageModel.get())));
}

QFuture<std::optional<QList<BlockGroup>>> ProjectViewModel::suggestTopicGroups(
    const TranscriptBlockList& blocks)
{
    return guarded(this, askTopicGroups(blocks));
}

QFuture<std::optional<QList<CutDetector::CutRange>>> ProjectViewModel::suggestCutRanges(
    const TranscriptBlockList& blocks)
{
    return guarded(this, askCutRanges(blocks));
}

void ProjectViewModel::showTranscriptionFailure(const std::exception& error, bool useCloud)
{
    m_pipeline->setDetail(QString());
    QPointer<PipelineProgress> progress(m_pipeline);
    QTimer::singleShot(0, this, [progress] {
        if (progress)
            progress->finish(0);
    });
    QPointer<ProjectViewModel> self(this);
    // The retry asks the recogniser again (the run probes it first).
    AppError appError
        = makeAppError(error, QStringLiteral("文字起こしに失敗しました"), [self, useCloud] {
              if (self)
                  self->startPipeline(useCloud);
          });
    if (useCloud && deviceRouteAvailable()) {
        appError.recoveryLabel = QStringLiteral("この端末で実行");
        appError.recovery = [self] {
            if (self)
                self->startPipeline(false);
        };
    } else {
        appError.recoveryLabel = kSetUpRecogniser;
        appError.recovery = [self] {
            if (self)
                self->openConnectionSettings();
        };
    }
    const bool signedIn = cloudRouteAvailable();
    if (!useCloud || !signedIn) {
        // The other way in: the cloud where it can be reached, else its sign-in.
        appError.alternativeLabel = signedIn ? kTranscribeInCloud : kSignInForCloud;
        appError.alternative = [self, signedIn] {
            if (!self)
                return;
            if (signedIn)
                self->startPipeline(true);
            else
                self->signIn();
        };
    }
    if (!useCloud || !deviceRouteAvailable())
        appError.nextStep
            = QStringLiteral("「%1」で接続設定を開くか、「%2」を選んでください。")
                  .arg(kSetUpRecogniser, signedIn ? kTranscribeInCloud : kSignInForCloud);
    setAppError(appError);
}

void ProjectViewModel::showAIFailure(const QString& cause)
{
    AppError error;
    error.category = AppError::Category::Generic;
    error.title = QStringLiteral("うまくいきませんでした");
    error.cause = cause;
    const bool deviceAnswers
        = m_services.languageModelAvailable && m_services.languageModelAvailable();
    if (!deviceAnswers) {
        // Both ways in: a language model on this device, or the hosting service.
        QPointer<ProjectViewModel> self(this);
        error.recoveryLabel = kSetUpLanguageModel;
        error.recovery = [self] {
            if (self)
                self->openConnectionSettings();
        };
        if (!cloudRouteAvailable()) {
            error.alternativeLabel = QStringLiteral("サインイン");
            error.alternative = [self] {
                if (self)
                    self->signIn();
            };
        }
        error.nextStep = QStringLiteral("「%1」から接続するか、番組タブでサインインしてください。")
                             .arg(kSetUpLanguageModel);
    }
    setAppError(error);
}

void ProjectViewModel::showTranscriptionToast(qsizetype blockCount)
{
    m_toast.show(
        ToastMessage::make(transcriptionToastText(blockCount), ToastMessage::Style::success, 3.0));
}

void ProjectViewModel::drainLiveTranscript(std::function<void()> then)
{
    m_liveTranscriber->stop();
    auto poll = std::make_shared<std::function<void()>>();
    QPointer<ProjectViewModel> self(this);
    *poll = [self, poll, then] {
        if (!self)
            return;
        if (self->m_liveTranscriber->isProcessing()) {
            QTimer::singleShot(kDrainPollMs, self, [poll] { (*poll)(); });
            return;
        }
        then();
        *poll = nullptr; // breaks the cycle
    };
    (*poll)();
}

// Range transcription

std::optional<QString> ProjectViewModel::audioPathFor(const TranscriptBlock& block) const
{
    // A block of another file (an imported clip) is transcribed from that file.
    if (block.sourceFileName && !m_documentPath.isEmpty())
        return AppPaths::childPath(
            m_documentPath + QStringLiteral("/Audio"), *block.sourceFileName);
    return primaryAudioPath();
}

void ProjectViewModel::transcribeSilenceBlock(const TranscriptBlock& block)
{
    if (m_transcription->isWorking())
        return;
    const std::optional<QString> audio = audioPathFor(block);
    if (!audio || !QFileInfo::exists(*audio))
        return;
    m_transcribingBlockIDs.insert(block.id);
    Q_EMIT transcribingBlockIDsChanged();
    retranscribeBlock(block, *audio, block.start, block.end, transcriptionChannels(),
        m_document.project().transcriptionLanguage);
}

void ProjectViewModel::retranscribeBlock(const TranscriptBlock& block, const QString& audioPath,
    double start, double end, const Channels& channels, const QString& language)
{
    drainLiveTranscript([=, this] {
        QFuture<TranscriptBlockList> future;
        try {
            future = m_services.transcribeRange(*m_transcription, audioPath, start, end, language);
        } catch (...) {
            future = QtFuture::makeExceptionalFuture<TranscriptBlockList>(std::current_exception());
        }
        future.then(this, [=, this](QFuture<TranscriptBlockList> done) {
            const auto cleanUp = [this, id = block.id] {
                QTimer::singleShot(0, this, [this, id] { endBlockTranscription(id); });
            };
            TranscriptBlockList speech;
            try {
                speech = done.result();
            } catch (const std::exception& error) {
                showRangeTranscriptionFailure(block, error);
                cleanUp();
                return;
            } catch (...) {
                showRangeTranscriptionFailure(
                    block, QuiltraError(0, QStringLiteral("文字起こしに失敗しました。")));
                cleanUp();
                return;
            }
            if (speech.isEmpty()) {
                AppError error;
                error.category = AppError::Category::Validation;
                error.title = QStringLiteral("発話が見つかりませんでした");
                error.cause = QStringLiteral("この区間からは音声を認識できませんでした。");
                error.nextStep = QStringLiteral(
                    "無音や環境音だけの区間かもしれません。別の区間でお試しください。");
                setAppError(error);
                cleanUp();
                return;
            }
            if (channels.indices.size() > 1 && m_services.assignSpeakers) {
                try {
                    speech = m_services.assignSpeakers(
                        speech, audioPath, channels.indices, channels.names);
                } catch (...) {
                    // Spliced without speakers.
                }
            }
            const TranscriptBlockList fitted
                = fitRangeBlocks(speech, start, end, block.sourceFileName);
            if (!fitted.isEmpty()) {
                m_document.updateProject(activeUndoStack(), [&](PodProject& project) {
                    spliceTranscribedBlocks(project, block.id, fitted);
                });
            }
            cleanUp();
        });
    });
}

void ProjectViewModel::showRangeTranscriptionFailure(
    const TranscriptBlock& block, const std::exception& error)
{
    QPointer<ProjectViewModel> self(this);
    AppError appError
        = makeAppError(error, QStringLiteral("文字起こしに失敗しました"), [self, block] {
              if (self)
                  self->transcribeSilenceBlock(block);
          });
    // A range is transcribed on this device only: its recogniser is the way to mend it.
    appError.recoveryLabel = kSetUpRecogniser;
    appError.recovery = [self] {
        if (self)
            self->openConnectionSettings();
    };
    setAppError(appError);
}

void ProjectViewModel::endBlockTranscription(const QString& blockID)
{
    if (m_transcribingBlockIDs.remove(blockID))
        Q_EMIT transcribingBlockIDsChanged();
    Q_EMIT rangeTranscriptionEnded(blockID);
}

// Live transcript

bool ProjectViewModel::hasLiveTranscript() const
{
    return !m_liveTranscriber->lines().isEmpty();
}

void ProjectViewModel::useLiveTranscript()
{
    const QList<LiveTranscriber::Line> lines = m_liveTranscriber->lines();
    if (lines.isEmpty() || !firstTrack())
        return;
    const std::optional<QString> audio = primaryAudioPath();
    if (!audio)
        return;
    double duration = std::numeric_limits<double>::infinity();
    try {
        AudioFileReader reader(*audio);
        if (reader.sampleRate() > 0)
            duration = double(reader.frameCount()) / reader.sampleRate();
    } catch (const std::exception&) {
        // Unknown length: no upper limit and no trailing silence.
    }
    const TranscriptBlockList blocks = liveTranscriptBlocks(lines, duration);
    m_document.updateProject(activeUndoStack(), [&](PodProject& project) {
        project.blocks = blocks;
        project.groups.clear();
    });
}
