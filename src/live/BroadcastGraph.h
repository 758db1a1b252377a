#pragma once

#include "audio/LatestValue.h"
#include "audio/SnapshotSlot.h"
#include "platform/AudioBuffer.h"
#include "recording/WakeSignal.h"

#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class AudioEncoderPipe;
class RecordingInput;

// The broadcast's audio: channel 0 of the default input mixed at unity with queued
// jingles, metered and encoded by blocks of 2048 frames on a worker thread that never
// runs ahead of real time. A capture thread only reads the device into a ring; each
// encoded block reaches the main thread as one queued call. Nothing is played out. Main thread
// (apart from its two threads).
class BroadcastGraph final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kBlockFrames = 2048;

    struct InputFormat {
        int channels = 0;
        double sampleRate = 0;
    };
    // Main thread: the level and ADTS frames of one block, in order.
    using BlockHandler = std::function<void(float level, const QByteArray& frames)>;

    // The default input's format; none without an input or a positive rate.
    static std::optional<InputFormat> defaultInputFormat();

    // Makes the encoder at the input's rate; throws QuiltraError when it refuses.
    BroadcastGraph(InputFormat input, BlockHandler onBlock, QObject* parent = nullptr);
    ~BroadcastGraph() override;

    double sampleRate() const { return m_input.sampleRate; }

    // Opens the default input and starts both threads. Throws QuiltraError with the
    // device's reason.
    void start();
    // Returns once neither thread runs and the input is closed; blocks not yet handed
    // over are dropped.
    void stop();

    // Mono samples at the mix rate, played after everything already scheduled.
    void schedule(std::shared_ptr<const std::vector<float>> samples);

    // Bytes the connection has not sent yet. The worker waits while they exceed about a
    // second of audio, so an input without a clock of its own is paced by the network.
    void setBacklog(qint64 bytes);

    // Frames mixed so far (any thread).
    qint64 framesMixed() const { return m_position.load(); }
    // Times the device lost input since start.
    int overflows() const;

private:
    struct Clip {
        std::shared_ptr<const std::vector<float>> samples;
        qint64 start = 0; // in frames of the mix
        qint64 end() const { return start + qint64(samples->size()); }
    };

    void work();
    void mixBlock();
    void deliver(float level, const QByteArray& frames);

    const InputFormat m_input;
    BlockHandler m_onBlock;
    std::unique_ptr<AudioEncoderPipe> m_pipe;
    std::unique_ptr<RecordingInput> m_capture;

    // Main thread's view of the jingle schedule.
    QList<Clip> m_clips;
    qint64 m_scheduledEnd = 0;
    SnapshotSlot<QList<Clip>> m_plan;

    LatestValue<qint64> m_position { 0 };
    std::atomic<int> m_inFlight { 0 };
    std::atomic<qint64> m_backlog { 0 };
    WakeSignal m_drained;

    // Worker only.
    AudioBuffer m_block;
    std::vector<float> m_mix;
    QByteArray m_frames;

    std::thread m_worker;
    std::atomic<bool> m_stopping { false };
};
