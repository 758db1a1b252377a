#pragma once

#include "audio/AudioMixer.h"
#include "audio/SnapshotSlot.h"
#include "model/ChannelStrip.h"
#include "platform/AudioBuffer.h"
#include "recording/MonitorSelection.h"

#include <QList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class MonitorOutput;
class RecordingTake;
class SampleRing;
class WakeSignal;

// The levels of one tap buffer, handed to the main thread in order.
struct MeterReading {
    QList<float> rms; // per input channel, scaled by the strip's trim × gain
    QList<float> peaks; // the same for the peak magnitude
    float mixRms = 0;
    float mixPeak = 0;
    bool recording = false; // a take ran unpaused when the buffer was taken
    quint64 takeSerial = 0; // that take's RecordingTake::serial()
};

// The per-buffer work of the recorder on its writer thread: the stereo mix, the
// take's files, the per-buffer callback, the headphone monitor and the meters, on
// buffers of kBufferFrames frames taken from the capture ring. Everything it
// shares with the main thread goes through atomics, snapshots and the take's own
// lock; its scratch is made before the thread starts.
class RecordingTap final
{
public:
    static constexpr qint64 kBufferFrames = 4096;
    static constexpr qint64 kScratchFrames = 16384;

    using StripsProvider = std::function<std::optional<QList<ChannelStrip>>()>;
    using MasterProvider = std::function<double()>;
    // The buffer as delivered (every input channel) and its start in the take.
    using BufferCallback = std::function<void(
        const float* const* planes, int channelCount, qsizetype frames, double time)>;

    // Called on the writer thread; they must hop to the main thread themselves.
    struct Listener {
        std::function<void(MeterReading reading)> meters;
        std::function<void(const std::shared_ptr<RecordingTake>& take)> firstWriteFailure;
        // The input ended for good and everything it delivered was processed.
        std::function<void()> inputEnded;
    };

    RecordingTap(int channelCount, double sampleRate, Listener listener);
    ~RecordingTap();
    RecordingTap(const RecordingTap&) = delete;
    RecordingTap& operator=(const RecordingTap&) = delete;

    int channelCount() const { return m_channels; }
    double sampleRate() const { return m_rate; }

    // Main thread: what the writer thread uses for the next buffer.
    void setTake(std::shared_ptr<RecordingTake> take) { m_take.store(std::move(take)); }
    void setProviders(StripsProvider strips, MasterProvider master);
    void setBufferCallback(BufferCallback callback);
    // The monitor stays owned by the caller; setMonitor(nullptr, …) returns once
    // the writer no longer uses the previous one.
    void setMonitor(MonitorOutput* monitor, MonitorSelection selection);

    // Takes kBufferFrames-frame buffers from ring on a thread of its own until
    // stop(); notifies spaceFreed after each read and sleeps on dataReady. When
    // lostInput (the device's count of lost input) grows during a take, the next
    // buffer counts as a failed write. Once ended (the input failed) says so, the
    // frames left in the ring go through as one short buffer, the listener hears
    // of it, and the thread waits for stop().
    void run(SampleRing& ring, WakeSignal& dataReady, WakeSignal& spaceFreed,
        std::function<int()> lostInput = {}, std::function<bool()> ended = {});
    void stop();
    // CPU time the writer thread used so far, in seconds (after stop(): in all).
    double writerCpuSeconds() const { return m_cpuSeconds.load(); }

    // One buffer of every input channel, at most kScratchFrames frames.
    void process(const AudioBuffer& input);
    // The stereo headphone signal of one buffer, or nullptr for silence. The
    // result is the tap's scratch, valid until the next call. Writer thread.
    const AudioBuffer* renderMonitor(const AudioBuffer& input, const QList<ChannelStrip>& strips,
        float master, MonitorSelection selection);

private:
    struct Providers {
        StripsProvider strips;
        MasterProvider master;
    };
    void writeTake(RecordingTake& take, const AudioBuffer& input, bool mixReady,
        const std::shared_ptr<RecordingTake>& shared);
    void feedMonitor(const AudioBuffer& input, const QList<ChannelStrip>& strips, float master);
    void publishMeters(const AudioBuffer& input, const QList<ChannelStrip>& strips, bool mixReady,
        bool recording, const RecordingTake* take);

    const int m_channels;
    const double m_rate;
    Listener m_listener;

    std::atomic<std::shared_ptr<RecordingTake>> m_take;
    SnapshotSlot<Providers> m_providers;
    SnapshotSlot<BufferCallback> m_callback;

    std::mutex m_monitorLock; // held by the writer while it feeds the monitor
    MonitorOutput* m_monitor = nullptr;
    MonitorSelection m_monitorSelection = MonitorSelection::off();
    quint64 m_monitorGeneration = 0;
    quint64 m_monitorMixerGeneration = 0;

    // Writer thread only.
    bool m_inputLost = false;
    AudioMixer m_meterMixer;
    AudioMixer m_monitorMixer;
    AudioBuffer m_mix;
    AudioBuffer m_mono;
    AudioBuffer m_monitorOut;
    AudioBuffer m_input;

    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    std::atomic<double> m_cpuSeconds { 0.0 };
    WakeSignal* m_dataReady = nullptr;
};
