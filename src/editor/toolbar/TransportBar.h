#pragma once

#include "audio/EditedAudioRenderer.h"
#include "audio/LatestValue.h"
#include "audio/SnapshotSlot.h"
#include "hosting/CutRange.h"
#include "hosting/PendingEpisode.h"
#include "library/SoundPreset.h"
#include "model/BlockGroup.h"
#include "model/ChannelStrip.h"
#include "model/PodProject.h"
#include "model/VideoExportOptions.h"
#include "model/VideoTrack.h"

#include <QList>
#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class ProjectViewModel;
class QTimer;
class QUndoStack;
class QuiltraDocument;

// The editor toolbar's state and commands: playback, audio and subtitle export with
// their hand-off, the tools panel's commands (loudness, noise reduction, claps,
// sounds and presets) and the busy flags the status area reads. Surfaces are asked
// for through signals; TransportBarView presents them. Main thread; long work runs
// on workers over copies and comes back through continuations bound to this object.
class TransportBar final : public QObject
{
    Q_OBJECT
public:
    // Parts of the window that other features provide; unset leaves their rows off.
    struct Hooks {
        // Opens the publishing panel with the episode (none from the hosting button).
        std::function<void(const std::optional<PendingEpisode>&)> presentHosting;
    };

    // One line of the status area, first condition that holds.
    struct Status {
        enum class Kind { spinner, progress, idle };
        Kind kind = Kind::idle;
        QString text;
        double progress = 0;
    };
    // One button of the transcription-method dialog.
    struct Choice {
        QString title;
        std::function<void()> action;
    };
    struct DenoiseStep {
        QString label;
        double strength = 0;
    };

    static const QList<DenoiseStep>& denoisePresets(); // 弱, 中(おすすめ), 強

    explicit TransportBar(ProjectViewModel& model, Hooks hooks = {}, QObject* parent = nullptr);
    ~TransportBar() override;
    TransportBar(const TransportBar&) = delete;
    TransportBar& operator=(const TransportBar&) = delete;

    ProjectViewModel& model() const { return m_model; }
    QuiltraDocument& document() const;
    const Hooks& hooks() const { return m_hooks; }
    std::optional<QString> primaryAudioPath() const;
    // The session stack when set, else the window's; none makes edits without steps.
    QUndoStack* undoStack() const;

    // Busy flags and files waiting to be saved.
    bool isExporting() const { return m_isExporting; }
    bool isDenoising() const { return m_isDenoising; }
    bool isMarkingClaps() const { return m_isMarkingClaps; }
    bool isExtractingTopics() const { return m_isExtractingTopics; }
    bool isDetectingCuts() const { return m_isDetectingCuts; }
    bool isExportingVideo() const { return m_isExportingVideo; }
    double videoExportProgress() const { return m_videoExportProgress; }
    bool publishAfterExport() const { return m_publishAfterExport; }
    const std::optional<QString>& exportedFile() const { return m_exportedFile; }
    const std::optional<QString>& subtitleFile() const { return m_subtitleFile; }
    const std::optional<QString>& exportedVideoFile() const { return m_exportedVideoFile; }
    const std::optional<PendingEpisode>& pendingEpisode() const { return m_pendingEpisode; }
    const QList<SoundPreset>& soundPresets() const { return m_soundPresets; }
    const std::optional<QString>& pendingPresetPath() const { return m_pendingPresetPath; }

    // Transport and status.
    bool canPlay() const;
    void togglePlayback();
    void startPlayback();
    // Largest block end, deleted blocks included.
    double sourceLength() const;
    Status status() const;
    // "%02d:%02d.%d" of a source time: minutes not wrapped, tenths truncated.
    static QString transportTimeText(double seconds);

    // Audio export and its hand-off.
    bool canExport() const;
    void chooseExportFormat();
    QString exportFormatMessage() const;
    void publishEpisode();
    void exportAudio(ExportFormat format);
    void publishExportedEpisode();
    void openHosting();
    // Moves the exported file to target on a worker (replacing it only once the copy
    // is whole), then confirms or reports; the file is forgotten either way.
    void saveExportedFileTo(const QString& target);
    void cancelExportedFileSave();

    // Subtitles.
    void exportSubtitles();
    void saveSubtitleTo(const QString& target);
    void cancelSubtitleSave();

    // Tools panel.
    void toggleTopicPanel();
    QList<Choice> transcriptionChoices() const;
    QString transcriptionChoiceMessage() const;
    bool normalizeLoudness() const;
    void setNormalizeLoudness(bool on);

    // Noise reduction.
    bool hasDenoisedTrack() const;
    QList<ChannelStrip> denoiseChannelList() const;
    void applyDenoise(double strength);
    void applyChannelDenoise(const QList<double>& amounts);
    void revertDenoiseCommand();

    // AI topics and cuts over a snapshot of the blocks, on the device or through the
    // hosting service; each result is one write of the project and one undo step.
    void runTopicExtraction();
    void runCutDetection();
    void applyTopicGroups(const QList<BlockGroup>& groups);
    void applyCutRanges(const QList<CutDetector::CutRange>& ranges);

    // Opens the filler and pause sheet.
    void presentEditShortcuts();
    void presentShowNotes();
    // Opens the short-clip sheet.
    void presentShorts();

    // Claps: detection on a worker; the row is off meanwhile.
    void markClaps();

    // Sounds and presets.
    void reloadSoundPresets();
    void insertSound(const SoundPreset& preset);
    void choosePresetFile(const QString& path);
    void cancelPresetKind();
    void registerPendingPreset(SoundPresetKind kind);
    void deletePreset(const SoundPreset& preset);

    // Video: import, clap sync, removal and the designed-video export.
    void requestVideoImport();
    void importVideoFile(const QString& path);
    void syncVideoByClaps();
    // The recording's reference times for the clap sync: its clap markers; without
    // one, every marker that is not a manual one.
    static QList<double> clapReferenceTimes(const QList<Marker>& markers);
    void applyVideoOffset(double offsetSeconds);
    void removeVideoTracks();
    void restoreVideoTracks(const QList<VideoTrack>& tracks);
    // The export item: a camera, blocks and no video export running.
    bool canExportVideo() const;
    void requestVideoExportOptions();
    // One undo step per change.
    void setVideoExportOptions(const VideoExportOptions& options);
    void startVideoExportFromSheet();
    void exportVideo(const VideoExportOptions& options);
    // Any thread: the fraction shows in the status area from the next refresh.
    void setVideoExportProgress(double fraction);
    void saveExportedVideoTo(const QString& target);
    void cancelExportedVideoSave();

Q_SIGNALS:
    // Any field above changed.
    void stateChanged();
    // Surfaces for the view.
    void exportFormatRequested();
    void exportCompleted(); // the completion dialog
    void exportedFileSaveRequested();
    void subtitleSaveRequested();
    void transcriptionChoiceRequested();
    void presetKindRequested();
    void videoImportRequested();
    void videoExportOptionsRequested();
    void exportedVideoSaveRequested();
    void editShortcutsRequested();
    void showNotesRequested();
    void shortsRequested();
    // A save ended: moved, failed or cancelled.
    void saveFinished();

private:
    void finishAudioExport(const QString& path, const std::optional<QString>& warning);
    void failAudioExport(const QString& description);
    void finishVideoExport(const QString& path);
    void failVideoExport(const QString& description);
    // savedPrefix + the file name is the toast of a completed save.
    void moveWaitingFile(std::optional<QString>& waiting, const std::optional<QString>& target,
        const QString& savedPrefix);
    void moveFile(const QString& source, const QString& target, const QString& savedPrefix);
    bool requireRecordingOnDisk();
    void runDenoise(std::optional<QList<double>> amounts, double strength);
    std::optional<QList<float>> protectedVoice() const;
    void showSuccess(const QString& text);
    void publishProject();
    void setFlag(bool& flag, bool value);

    ProjectViewModel& m_model;
    Hooks m_hooks;
    std::shared_ptr<SnapshotSlot<PodProject>> m_published;
    bool m_isExporting = false;
    bool m_isDenoising = false;
    bool m_isMarkingClaps = false;
    bool m_isExtractingTopics = false;
    bool m_isDetectingCuts = false;
    bool m_publishAfterExport = false;
    std::optional<QString> m_exportedFile;
    std::optional<QString> m_subtitleFile;
    std::optional<QString> m_exportedVideoFile;
    bool m_isExportingVideo = false;
    double m_videoExportProgress = 0;
    // Written by the export's thread, read by a main-thread timer while it runs.
    std::shared_ptr<LatestValue<double>> m_videoProgressMailbox;
    QTimer* m_videoProgressTimer = nullptr;
    std::optional<PendingEpisode> m_pendingEpisode;
    QList<SoundPreset> m_soundPresets;
    std::optional<QString> m_pendingPresetPath;
};
