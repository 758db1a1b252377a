#pragma once

#include "audio/SnapshotSlot.h"
#include "editor/EditorServices.h"
#include "editor/SessionUndoController.h"
#include "model/PodProject.h"
#include "model/Track.h"
#include "model/TranscriptBlock.h"
#include "ui/AppError.h"

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUndoStack>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class CoachTourController;
class Defaults;
class EditTour;
class MediaIntake;
class PlayheadActions;
class RecordingEngine;
class SoundDeviceMonitor;
class EditorBridgeRegistry;
class EditorBridgeServer;
class LiveTranscriber;
class PipelineProgress;
class PlaybackEngine;
class QuiltraDocument;
class RemoteCameraBrowser;
class ServiceBrowser;
class ToastCenter;
class TranscriptionService;
struct TourStep;

// The state and operations of one editor window, without its widgets: the window's
// engines, the recording-or-editor switch, the lifecycle with the editor bridge, the
// post-recording pipeline, the range and live-transcript commands and the one error
// the window shows. ProjectView draws it. Main thread.
class ProjectViewModel final : public QObject
{
    Q_OBJECT
public:
    enum class EditorMode { blocks, design };
    static QList<EditorMode> allEditorModes() { return { EditorMode::blocks, EditorMode::design }; }

    // What the window hands its editor; every reference outlives the model.
    struct Context {
        QuiltraDocument& document;
        QString documentPath; // empty while never saved
        QUndoStack* undoStack = nullptr; // the window's own
        ToastCenter& toast;
        CoachTourController& tour;
        Defaults& defaults;
        EditorBridgeRegistry* bridgeRegistry = nullptr;
        EditorBridgeServer* bridgeServer = nullptr;
    };
    // Makes the window's recording engine and the local discovery its camera
    // browser uses. Unset: no engine (the window never records), and discovery
    // through Avahi.
    struct Factories {
        std::function<std::unique_ptr<RecordingEngine>()> recordingEngine;
        std::function<std::unique_ptr<ServiceBrowser>()> serviceBrowser;
    };
    // Speaker channels of every transcription the window starts.
    struct Channels {
        QList<int> indices;
        QStringList names;
    };
    // Where an AI question goes.
    enum class AIRoute { none, device, cloud };
    enum class AITask { topics, cuts };

    static inline const QString kAINoiseCutKey = QStringLiteral("aiNoiseCut");
    static inline const QString kProtectVoiceNameKey = QStringLiteral("protectVoiceName");
    // The two ways in that prompts and failures name.
    static const QString kSetUpRecogniser; // "この端末の音声認識サーバーを設定"
    static const QString kSignInForCloud; // "サインインしてクラウドで文字起こし"
    static const QString kTranscribeInCloud; // "クラウドで文字起こし"
    static const QString kSetUpLanguageModel; // "この端末の言語モデルを設定"
    static constexpr int kAutoTranscribeDelayMs = 500;
    static constexpr int kDrainPollMs = 200;
    static constexpr double kFinishDelaySeconds = 1.2;
    static constexpr double kNoiseCutStrength = 0.55;

    ProjectViewModel(Context context, EditorServices services, const Factories& factories = {},
        QObject* parent = nullptr);
    ~ProjectViewModel() override;
    ProjectViewModel(const ProjectViewModel&) = delete;
    ProjectViewModel& operator=(const ProjectViewModel&) = delete;

    // The window's objects.
    QuiltraDocument& document() const { return m_document; }
    const QString& documentPath() const { return m_documentPath; }
    // Null when the app gave no engine (tests): the window then never records.
    RecordingEngine* recordingEngine() const { return m_recordingEngine.get(); }
    RemoteCameraBrowser& remoteCameras() const { return *m_remoteCameras; }
    PlaybackEngine& player() const { return *m_player; }
    TranscriptionService& transcription() const { return *m_transcription; }
    PipelineProgress& pipeline() const { return *m_pipeline; }
    LiveTranscriber& liveTranscriber() const { return *m_liveTranscriber; }
    ToastCenter& toast() const { return m_toast; }
    CoachTourController& editTour() const { return m_tour; }
    Defaults& defaults() const { return m_defaults; }
    EditorServices& services() { return m_services; }

    // Undo: an outside stack when set, else the window's.
    QUndoStack* systemUndoStack() const { return m_systemUndo.data(); }
    QUndoStack* sessionUndoStack() const { return m_sessionUndo.data(); }
    void setSessionUndoStack(QUndoStack* stack) { m_sessionUndo = stack; }
    QUndoStack* activeUndoStack() const;
    // Handed unchanged to the toolbar; none in the delivered program.
    SessionUndoController* undo() const { return m_undoController.data(); }
    void setUndo(SessionUndoController* controller) { m_undoController = controller; }
    std::function<void()> onClose;
    // The window opens the connection settings, or the sign-in of the hosting service.
    std::function<void()> onOpenConnectionSettings;
    std::function<void()> onSignIn;
    void openConnectionSettings();
    void signIn();
    // Set by the recording screen: stops a running take as its stop button does and
    // gives the work of bringing it into the project (finished when there is none).
    std::function<QFuture<void>()> finishTake;

    // Small state.
    const std::optional<AppError>& appError() const { return m_appError; }
    void setAppError(std::optional<AppError> error);
    bool isTopicPanelVisible() const { return m_isTopicPanelVisible; }
    void setTopicPanelVisible(bool visible);
    EditorMode editorMode() const { return m_editorMode; }
    void setEditorMode(EditorMode mode);
    const QSet<QString>& transcribingBlockIDs() const { return m_transcribingBlockIDs; }
    std::optional<QDateTime> transcribeStartedAt() const { return m_transcribeStartedAt; }
    // The route of the running whole-file transcription, for the elapsed label.
    bool isTranscribingInCloud() const { return m_transcribingInCloud; }
    bool aiNoiseCut() const;
    QString protectVoiceName() const;

    // Derived.
    bool showsRecordingScreen() const;
    std::optional<Track> firstTrack() const;
    std::optional<QString> primaryAudioPath() const;
    int availableClipCount() const;
    bool hasVideo() const;
    // Speaker channels: the first track's mic names, or its candidate channels named
    // after the strips when it has three or more; none for mono or stereo.
    Channels transcriptionChannels() const;

    // The error sink children report through.
    void showError(const QString& message);

    // Lifecycle.
    void handleAppear();
    void handleDisappear();
    void handleScenePhase(Qt::ApplicationState state);
    void handleRecordingScreenChange(bool showsRecordingScreen);
    void startEditTourIfNeeded();
    void finishEditTour(bool suppressed);
    void openDesignMode() { setEditorMode(EditorMode::design); }

    // Pipeline.
    void autoTranscribeAfterDelay();
    void startPipeline(bool useCloud);
    // A start has been accepted and its transcription has not begun yet.
    bool isPipelineStarting() const { return m_pipelineStarting; }
    void runAutomaticPipeline();
    // Whether a run on this device can transcribe the project's language: its model is
    // installed, or a local recogniser is named in the settings.
    bool deviceRouteAvailable() const;
    // Whether the cloud can be reached: a hosting session was stored when the keyring
    // last answered. Never asks the keyring itself: a read waits on D-Bus, and a wait
    // inside a repaint or a resize let Qt free an animation it was still running.
    bool cloudRouteAvailable() const;
    // Asks the keyring without blocking, keeps the answer for cloudRouteAvailable() and
    // hands it on; a locked or silent keyring counts as signed out.
    void readSignedIn(std::function<void(bool)> then = {});
    // The address of the configured recogniser of the project's language when its
    // last probe found nothing answering there.
    std::optional<QUrl> silentRecogniser() const;
    // How to transcribe when nothing was chosen: the cloud when signed in, else the
    // device when it can; nothing when neither can (the prompt explains both ways).
    std::optional<bool> automaticRoute() const;
    // The device when its model answers and it has the task's assistant, else the
    // hosting service when signed in.
    AIRoute aiRoute(AITask task, std::optional<QString>* token = nullptr) const;
    // The route's answer over the given blocks, once a language model named in the
    // settings was asked again; fails with the route's error, or with "Quiltra" code 10
    // when there is no route.
    QFuture<QList<BlockGroup>> askTopicGroups(const TranscriptBlockList& blocks);
    QFuture<QList<CutDetector::CutRange>> askCutRanges(const TranscriptBlockList& blocks);
    // Empty lists when the route gives nothing; nothing when the route failed.
    QFuture<std::optional<QList<BlockGroup>>> suggestTopicGroups(const TranscriptBlockList& blocks);
    QFuture<std::optional<QList<CutDetector::CutRange>>> suggestCutRanges(
        const TranscriptBlockList& blocks);
    void showTranscriptionFailure(const std::exception& error, bool useCloud);
    // An AI command's failure; without an answering device model it leads to the
    // connection settings and the sign-in.
    void showAIFailure(const QString& cause);
    void showTranscriptionToast(qsizetype blockCount);

    // Range transcription of one block (usually silence), spliced back in its place.
    void transcribeSilenceBlock(const TranscriptBlock& block);
    void retranscribeBlock(const TranscriptBlock& block, const QString& audioPath, double start,
        double end, const Channels& channels, const QString& language);

    // The live transcript as the project's blocks, one undo step.
    void useLiveTranscript();
    bool hasLiveTranscript() const;

    // Playback and the edits at the playhead; keys, lanes and the floating cluster
    // call these.
    void togglePlayback();
    void seekAndPlay(double sourceTime);
    void playFromBlock(const QString& blockID);
    void splitAtPlayhead();
    void splitBlock(const TranscriptBlock& block, double t);
    void deleteCutCandidates(const QList<QString>& ids);
    void addMarkerAtPlayhead();
    void nudgePlayhead(double delta);
    // The project as playback and the recorder's writer read it, on every change.
    std::shared_ptr<const SnapshotSlot<PodProject>> projectSnapshot() const;

    // Audio import and the recorder's inputs.
    void presentAudioImporter();
    // The file panel's answer: the chosen files, or its error.
    void handleAudioImport(const QStringList& paths, const std::optional<QString>& panelError = {});
    bool hasAutoTranscribed() const { return m_hasAutoTranscribed; }
    // The automatic run, at most once per window, when the project is ready for it.
    void startPipelineIfNeeded();
    // When the editor's content shows: the recorder reads the project's mix, its
    // inputs are fresh, and the live transcriber knows the service.
    void connectAudioServices();
    // A sound device came or went.
    void refreshInputDevices();

    // Clips of remote cameras.
    MediaIntake& intake() const { return *m_intake; }
    void fetchAllClips();
    void connectClipReceiver();
    void receiveCameraClip(const QString& moviePath, double startTime, const QString& name);

Q_SIGNALS:
    void appErrorChanged();
    void showsRecordingScreenChanged(bool shows);
    void topicPanelVisibleChanged();
    void editorModeChanged();
    void transcribingBlockIDsChanged();
    void transcribeStartedAtChanged();
    void audioImporterRequested();
    void hasAutoTranscribedChanged();
    void signedInChanged();
    // A pipeline run ended: the progress closed, or the transcription failed.
    void pipelineRunEnded();
    void rangeTranscriptionEnded(const QString& blockID);

private:
    friend class PipelineRun;
    QFuture<QList<BlockGroup>> askTopicGroupsNow(const TranscriptBlockList& blocks);
    QFuture<QList<CutDetector::CutRange>> askCutRangesNow(const TranscriptBlockList& blocks);
    void refreshRecordingScreen();
    void onProjectChanged();
    void registerWithBridge();
    void releaseBridge();
    void onWorkingChanged();
    void drainLiveTranscript(std::function<void()> then);
    void endBlockTranscription(const QString& blockID);
    void showRangeTranscriptionFailure(const TranscriptBlock& block, const std::exception& error);
    std::optional<QString> audioPathFor(const TranscriptBlock& block) const;

    QuiltraDocument& m_document;
    QString m_documentPath;
    ToastCenter& m_toast;
    CoachTourController& m_tour;
    Defaults& m_defaults;
    QPointer<QUndoStack> m_systemUndo;
    QPointer<QUndoStack> m_sessionUndo;
    QPointer<SessionUndoController> m_undoController;
    EditorBridgeRegistry* m_bridgeRegistry = nullptr;
    EditorBridgeServer* m_bridgeServer = nullptr;
    EditorServices m_services;

    std::unique_ptr<RecordingEngine> m_recordingEngine;
    SoundDeviceMonitor* m_soundDevices = nullptr;
    std::unique_ptr<ServiceBrowser> m_serviceBrowser;
    std::unique_ptr<RemoteCameraBrowser> m_remoteCameras;
    PlaybackEngine* m_player = nullptr;
    TranscriptionService* m_transcription = nullptr;
    PipelineProgress* m_pipeline = nullptr;
    LiveTranscriber* m_liveTranscriber = nullptr;
    PlayheadActions* m_playhead = nullptr;
    EditTour* m_editTourGuide = nullptr;
    MediaIntake* m_intake = nullptr;

    std::optional<AppError> m_appError;
    bool m_isTopicPanelVisible = false;
    EditorMode m_editorMode = EditorMode::blocks;
    QSet<QString> m_transcribingBlockIDs;
    std::optional<QDateTime> m_transcribeStartedAt;
    bool m_transcribingInCloud = false;
    bool m_showsRecordingScreen = false;
    bool m_pipelineStarting = false;
    bool m_signedIn = false;
    bool m_appeared = false;
    bool m_hasAutoTranscribed = false;
    qsizetype m_trackCount = 0;
};
