#pragma once

#include "audio/SampleRing.h"
#include "platform/AudioBuffer.h"

#include <atomic>
#include <memory>
#include <mutex>

class AudioOutputStream;
class SampleRateConverter;

// The headphone output of the recorder: a stereo stream on the default playback
// device, fed by the writer thread through a ring. When the device refuses the
// input's rate it plays at a rate it takes and the writer's buffers are
// converted. Made, started and stopped on the main thread.
class MonitorOutput final
{
public:
    // Throws QuiltraError when no output device takes any usable rate.
    explicit MonitorOutput(double inputRate);
    ~MonitorOutput();
    MonitorOutput(const MonitorOutput&) = delete;
    MonitorOutput& operator=(const MonitorOutput&) = delete;

    double outputRate() const;
    bool isConverting() const { return m_converter != nullptr; }

    // Throws QuiltraError when the device will not start.
    void start();
    // After this, push() does nothing and the device is stopped.
    void stop();

    // Linear gain applied on the way out; any thread.
    void setVolume(float volume) { m_volume.store(volume, std::memory_order_relaxed); }

    // Writer thread: queues one stereo buffer of the input rate (at most 4096
    // frames). What does not fit is dropped: late headphones must not hold up the
    // recording.
    void push(const float* const* stereo, qint64 frames);

private:
    static void render(void* self, float* const* channels, int channelCount, unsigned long frames);

    std::unique_ptr<AudioOutputStream> m_stream;
    std::unique_ptr<SampleRateConverter> m_converter;
    std::unique_ptr<SampleRing> m_ring;
    AudioBuffer m_converted;
    std::atomic<float> m_volume { 1.0f };
    std::mutex m_pushLock; // writer against stop(); never taken by the render side
    bool m_stopped = false;
};
