#pragma once

#include "audio/SampleRing.h"
#include "platform/AudioBuffer.h"
#include "recording/CaptureSource.h"
#include "recording/WakeSignal.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The live input of the recorder: one capture thread that only reads the device
// (blocking reads) into a ring of several seconds, for the writer thread to take.
// While the ring is full the capture thread waits, so a device without a clock is
// paced by the writer; a real device then loses input, which it reports as an
// overflow. When the device fails (unplugged) the capture thread ends and
// hasFailed() turns true; what it delivered before stays in the ring. Started and
// stopped on the main thread.
class RecordingInput final
{
public:
    static constexpr double kRingSeconds = 4.0;
    // Frames of one read of the device, at low latency and relaxed.
    static constexpr qint64 kReadFrames = 1024;
    static constexpr qint64 kRelaxedReadFrames = 2 * PortAudioStream::kRelaxedPeriod;

    // Reads the sound system's devices, at the latency given.
    explicit RecordingInput(PortAudioStream::Latency latency = PortAudioStream::Latency::low);
    // Reads what the opener opens, kReadFrames at a time.
    explicit RecordingInput(CaptureSource::Opener opener);
    ~RecordingInput();
    RecordingInput(const RecordingInput&) = delete;
    RecordingInput& operator=(const RecordingInput&) = delete;

    // Opens the device (0: the default input) and starts reading. Throws
    // QuiltraError when it is gone or refuses the format.
    void start(quint32 deviceId, int channelCount, double sampleRate);
    // Stops reading and closes the device; the ring keeps what it holds.
    void stop();
    // Asks the capture thread to end after the read under way, without waiting: a
    // stalled device holds that read for as long as it stalls.
    void requestStop();
    // The capture thread has ended (or never ran): stop() returns at once.
    bool hasStopped() const { return !m_thread.joinable() || m_ended.load(); }
    // Reading: started and neither stopped nor failed.
    bool isRunning() const { return m_thread.joinable() && !hasFailed(); }

    SampleRing& ring() { return *m_ring; }
    WakeSignal& dataReady() { return m_dataReady; }
    WakeSignal& spaceFreed() { return m_spaceFreed; }

    // Times the device reported lost input since start (any thread); the count
    // of the last run stays readable after stop().
    int overflows() const { return m_overflows.load(std::memory_order_relaxed); }
    // True once the device stopped delivering (unplugged, failed); everything it
    // delivered before is in the ring by then (any thread).
    bool hasFailed() const { return m_failed.load(std::memory_order_acquire); }

private:
    void capture();

    CaptureSource::Opener m_opener;
    qint64 m_readFrames = kReadFrames;
    std::unique_ptr<CaptureSource> m_stream;
    std::unique_ptr<SampleRing> m_ring;
    AudioBuffer m_block;
    std::vector<const float*> m_planes;
    WakeSignal m_dataReady;
    WakeSignal m_spaceFreed;
    std::thread m_thread;
    std::atomic<bool> m_stopping { false };
    std::atomic<int> m_overflows { 0 };
    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_ended { false };
};
