#pragma once

#include "audio/SampleRing.h"
#include "platform/speech/LiveSpeechEngine.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUuid>
#include <QVarLengthArray>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TranscriptionService;

// A rough running transcript of the take being recorded. The recording engine hands
// every input buffer to ingest() on its tap thread, which only copies the microphones
// into a ring sized at start. The main thread drains the ring every 100 ms (mixing to
// mono, keeping levels, capping the wait at 60 s), and a 2 s timer takes the waiting
// audio in pieces of at least 6 s and has the live speech model transcribe each piece
// on a worker. Lives on the main thread.
class LiveTranscriber final : public QObject
{
    Q_OBJECT
public:
    struct Line {
        QUuid id;
        double time = 0; // second in the recording at which the segment starts
        std::optional<int> channelIndex; // position in the take's channel list
        std::optional<QString> channelName;
        QString text;
    };
    // The RMS level of each microphone of one input buffer, at its recording time.
    struct LevelEntry {
        double time = 0;
        QVarLengthArray<float, 8> levels;
    };
    // What the recording engine calls for every input buffer: one plane per channel.
    using AudioTap = std::function<void(
        const float* const* planes, int channelCount, qsizetype frames, double time)>;

    static constexpr double kChunkSeconds = 6.0;
    static constexpr double kMaxPendingSeconds = kChunkSeconds * 10;
    static constexpr int kLoopIntervalMs = 2000;
    static constexpr int kDrainIntervalMs = 100;
    // What the ring holds while the main thread is busy; beyond it input is dropped.
    static constexpr double kRingSeconds = 8.0;

    explicit LiveTranscriber(QObject* parent = nullptr);
    ~LiveTranscriber() override;

    const QList<Line>& lines() const { return m_lines; }
    const QString& statusText() const { return m_statusText; }
    bool isActive() const { return m_isActive; }
    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool enabled);
    // A piece is being transcribed; readable from any thread.
    bool isProcessing() const { return m_isProcessing.load(); }
    // Seconds of input drained from the ring and waiting for the model (at most 65).
    double waitingSeconds() const { return double(m_pending.size()) / m_inputSampleRate; }

    TranscriptionService* service() const { return m_service; }
    void setService(TranscriptionService* service) { m_service = service; }

    // Warms up the model and mirrors its status while no take runs.
    void preloadModel();
    // Begins a take over the given input channels (one display name each).
    void start(const QList<int>& micChannels, const QStringList& channelNames,
        const QString& language, double sampleRate);
    // Ends the take; the lines stay readable, a piece in transcription still lands.
    void stop();

    // Tap thread: copies the take's microphones into the ring; never locks or
    // allocates. Ignored while no take runs.
    void ingest(const float* const* planes, int channelCount, qsizetype frames, double time);
    AudioTap audioTap();

    // Building blocks, callable from any thread.
    static QString stripSpecialTokens(const QString& text);
    static QList<Line> handleResult(const QList<LiveSpeechEngine::Segment>& segments,
        double pieceStart, const QList<LevelEntry>& history, const QStringList& channelNames);
    static std::optional<int> loudestChannel(
        const QList<LevelEntry>& history, double start, double end);
    static std::optional<QList<float>> resampleTo16k(const QList<float>& samples, double rate);

Q_SIGNALS:
    void linesChanged();
    void statusTextChanged();
    void isActiveChanged();
    void isEnabledChanged();
    void isProcessingChanged();

private:
    void setStatusText(const QString& text);
    void setActive(bool active);
    void setProcessing(bool processing);
    void scheduleStep(quint64 take);
    void processChunk(quint64 take);
    void closeTap();
    void drain();
    void trimPending(double slackSeconds);

    QList<Line> m_lines;
    bool m_isEnabled = true;
    QString m_statusText;
    bool m_isActive = false;
    QPointer<TranscriptionService> m_service;

    // The tap thread's side. start() sets it up while the tap is closed and no
    // ingest() runs; during a take the tap thread alone touches the scratch members.
    std::atomic_bool m_tapOpen { false };
    std::atomic_bool m_inIngest { false };
    std::unique_ptr<SampleRing> m_ring;
    std::vector<int> m_micChannels;
    std::vector<const float*> m_tapPlanes; // scratch of ingest()
    std::vector<const float*> m_writePlanes; // scratch of ingest()
    std::vector<float> m_silence; // stands for a microphone the buffer lacks
    bool m_tapTimed = false;
    std::atomic<double> m_firstTime { 0 }; // recording time of the take's first frame
    std::atomic<qint64> m_droppedFrames { 0 };

    // The main thread's side of the ring.
    QTimer m_drainTimer;
    std::vector<std::vector<float>> m_drainBuffers;
    std::vector<float*> m_drainPlanes;
    bool m_drainTimed = false;
    double m_nextTime = 0; // recording time of the next frame out of the ring
    std::vector<float> m_pending;
    std::vector<LevelEntry> m_levelHistory;

    double m_inputSampleRate = 48000;
    QStringList m_channelNames;
    double m_processedTime = 0;
    QString m_language = QStringLiteral("ja");
    std::atomic_bool m_isProcessing { false };
    std::shared_ptr<LiveSpeechEngine> m_engine;
    quint64 m_take = 0; // counts starts, so the loop of an old take ends
    bool m_running = false; // the loop of m_take may go on
    QTimer m_loopTimer;
    QMetaObject::Connection m_statusMirror;
};
