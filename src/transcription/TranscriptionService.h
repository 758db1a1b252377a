#pragma once

#include "model/TranscriptBlock.h"
#include "model/WordTimestamp.h"
#include "platform/speech/SpeechEndpoint.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class Defaults;
class LiveModelStore;
class LiveSpeechEngine;

// Turns a recording, or a range of one, into timed blocks with the on-device
// recogniser. One per editor window, on the main thread; its published state
// (status, busy flag, streaming text) changes only there, the work runs on the
// shared thread pool. File and range transcriptions exclude each other.
class TranscriptionService final : public QObject {
    Q_OBJECT
public:
    // One final recognition result, timed from the start of the analysed file.
    struct NativeSegment {
        double start = 0;
        double end = 0;
        QString text;
        QList<WordTimestamp> words;
    };
    using UpdateHandler = std::function<void(const QString&)>;
    using Endpoint = std::optional<SpeechEndpoint::Server>;
    // What recognises a language here: the installed model of the locale, or the
    // local recogniser when the locale has no model.
    struct Recogniser {
        QString locale;
        Endpoint endpoint;
    };
    // Longest piece of audio the local recogniser gets in one request.
    static constexpr double kEndpointPieceSeconds = 600.0;

    explicit TranscriptionService(QObject* parent = nullptr);
    // Also restores the stored live model folder; defaults must outlive the service.
    // Also follows the local recogniser named in the settings.
    explicit TranscriptionService(Defaults& defaults, QObject* parent = nullptr);
    ~TranscriptionService() override;

    const QString& statusText() const { return m_statusText; }
    bool isWorking() const { return m_isWorking; }
    std::optional<double> progress() const { return m_progress; }
    const QString& streamingText() const { return m_streamingText; }

    // The pipeline's cloud route drives the same busy flag and status line.
    void setWorking(bool working);
    void setStatusText(const QString& text);

    // The blocks of the whole file, sorted, padded, with silence blocks filling the
    // gaps. Fails with TranscriptionError (busy at once, nothing changed) or the
    // error of the media or the recogniser.
    QFuture<TranscriptBlockList> transcribeFile(const QString& path, const QString& language);
    // Speech blocks of [start, end] in the file's own time; not padded or filled.
    QFuture<TranscriptBlockList> transcribeRange(
        const QString& path, double start, double end, const QString& language);

    // The local recogniser, when constructed with settings; null otherwise.
    SpeechEndpoint* speechEndpoint() const { return m_endpoint; }
    // Whether a device route serves the language: its installed model, or a local
    // recogniser named in the settings (answering or not: a run asks it again).
    bool recognizes(const QString& language) const;
    // The recogniser the settings name, not yet asked; nothing without settings.
    Endpoint configuredEndpoint() const;
    // The address of the recogniser that would serve the language when its last probe
    // found nothing answering there; nothing otherwise.
    std::optional<QUrl> silentRecogniser(const QString& language) const;

    // Building blocks, callable from any thread.
    // The locale of the project's language; throws LocaleNotSupported.
    static QString resolveLocale(const QString& language, bool withEndpoint = false);
    static Recogniser resolveRecogniser(const QString& language, const Endpoint& endpoint);
    // A configured endpoint is asked again first (SpeechEndpoint::connect).
    static QList<NativeSegment> analyzeFile(const QString& path, const QString& language,
        const UpdateHandler& onUpdate, const std::atomic_bool* cancel = nullptr,
        const Endpoint& endpoint = std::nullopt);
    // Where a prepared file is cut for the local recogniser: [0, c1, …, end] in frames
    // of frameSeconds, from the energy of each frame. Every piece is at most
    // maxSeconds long; each cut is the middle of the quietest 0.3 s in the last
    // searchSeconds before that limit (the latest of equally quiet ones).
    static QList<qint64> pieceBounds(const QList<double>& frameEnergy, double frameSeconds,
        double maxSeconds = kEndpointPieceSeconds, double searchSeconds = 60.0);
    static TranscriptBlockList blocksFromSegments(const QList<NativeSegment>& segments);
    static TranscriptBlockList rangeBlocksFromSegments(
        const QList<NativeSegment>& segments, double rangeStart, double rangeEnd);
    // Pads, sorts and fills blocks over a file of the given duration (infinite when unknown).
    static TranscriptBlockList shapeBlocks(TranscriptBlockList blocks, double duration);
    // Rounds half away from zero to one decimal, as the usage events report seconds.
    static double roundToTenth(double seconds);

    // Decodes the first audio track of any media file into a temporary 16 kHz mono
    // float WAV ("stt-<UUID>.wav"), raised towards full scale. The caller deletes it.
    // A missing or unreadable file fails with its loading error; one without sound
    // with TranscriptionError(NoAudioTrack).
    static QString prepareSpeechAudio(const QString& path);
    // Copies [start, end] of an audio file into a temporary "range-<UUID>.caf".
    static QString exportRange(const QString& path, double start, double end);

    // Back to idle: the busy flag cleared, the status line emptied.
    void finishWork();

    // The live speech model: one shared load, with a status sentence and, while it
    // downloads, a fraction. Defined in TranscriptionServiceLive.cpp.
    const QString& liveModelStatus() const { return m_liveModelStatus; }
    std::optional<double> liveModelProgress() const { return m_liveModelProgress; }
    std::optional<QString> resolvedLiveModelFolder() const;
    // Any thread; every caller shares one load. A failed load stays until unloadModels().
    QFuture<std::shared_ptr<LiveSpeechEngine>> loadLiveModel();
    // The live engine for a language: over the local recogniser when that serves it
    // (ready at once), else the live model above.
    QFuture<std::shared_ptr<LiveSpeechEngine>> liveEngineFor(const QString& language);
    void unloadModels();
    void saveResolvedLiveModelFolder();
    // The model cache, made once per process under the application data folder.
    static QString whisperDownloadBase();
    static QString makeDownloadBase(const QString& dataFolder);
    // downloadBase/models/name, filled from the installed model when absent; or nothing.
    static std::optional<QString> whisperModelFolder(const QString& name,
                                                     const QString& downloadBase);

Q_SIGNALS:
    void liveModelStatusChanged();
    void liveModelProgressChanged();
    void statusTextChanged();
    void isWorkingChanged();
    void progressChanged();
    void streamingTextChanged();

private:
    // Sends a prepared file to the local recogniser in pieces, handing on each segment
    // timed in the whole file.
    static void recognizeWithEndpoint(const QString& wav, const Recogniser& recogniser,
        const SpeechRecognizer::SegmentHandler& onSegment, const std::atomic_bool* cancel);

    struct LiveLoad;
    void prepareLiveModel(const std::shared_ptr<LiveLoad>& load);
    void continueLiveLoad(const std::shared_ptr<LiveLoad>& load);
    void createLiveEngine(const std::shared_ptr<LiveLoad>& load, const QString& folder);
    void setLiveModelStatus(const QString& status);
    void setLiveModelProgress(std::optional<double> progress);

    bool begin(const QString& status);
    void setStreamingText(const QString& text);
    void setProgress(std::optional<double> progress);

    QString m_statusText;
    bool m_isWorking = false;
    std::optional<double> m_progress;
    QString m_streamingText;
    // Set when the window goes away, so running work stops early.
    std::shared_ptr<std::atomic_bool> m_cancel = std::make_shared<std::atomic_bool>(false);

    Defaults* m_defaults = nullptr;
    SpeechEndpoint* m_endpoint = nullptr;
    LiveModelStore* m_modelStore = nullptr;
    // Guards the engine, task and folder slots: the live model is asked for from any thread.
    mutable std::mutex m_liveMutex;
    std::shared_ptr<LiveSpeechEngine> m_liveEngine;
    std::optional<QFuture<std::shared_ptr<LiveSpeechEngine>>> m_liveEngineTask;
    std::optional<QString> m_resolvedLiveModelFolder;
    QString m_liveModelStatus;
    std::optional<double> m_liveModelProgress;
};
