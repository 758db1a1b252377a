/*
 * Captures one mono take on three threads: the device callback fills the ring and the meter, a
 * writer thread empties the ring into the file, and the owner starts, stops and polls. Time and
 * level reach the owner through latest-value cells. A start replaces State, so no samples or meter
 * values carry over between takes, and stop must end the device, the writer thread and the file in
 * that order.
 */
#include "audio/MicrophoneTakeRecorder.h"

#include "audio/LatestValue.h"
#include "audio/SampleRing.h"
#include "platform/AudioFileWriter.h"
#include "platform/AudioInputStream.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double kRate = 44100;
constexpr int kBitRate = 128000;
// Two seconds, 88200 frames, of slack for a stalled disk.
constexpr qint64 kRingFrames = qint64(kRate) * 2;
constexpr qint64 kWriteFrames = 4096;
// A meter window of about 33 ms: the peak of each finished window is published.
constexpr qint64 kMeterWindowFrames = 1470;
} // namespace

struct MicrophoneTakeRecorder::State {
    SampleRing ring { 1, kRingFrames };
    LatestValue<qint64> written { 0 };
    LatestValue<float> peak { 0.0f };
    // Owned by the capture thread.
    float windowPeak = 0.0f;
    // Carried across callbacks: with 512-frame buffers a window closes 446 frames into the third
    // one.
    qint64 windowFrames = 0;
    std::atomic<bool> running { false };
    std::unique_ptr<AudioFileWriter> writer;
    std::unique_ptr<AudioInputStream> input;
    std::thread thread;

    static void capture(void* context, const float* const* channels, int, unsigned long frames)
    {
        auto* state = static_cast<State*>(context);
        // A full ring drops the newest frames rather than block the device.
        state->ring.write(channels, qint64(frames));
        state->meter(channels[0], qint64(frames));
    }

    void meter(const float* samples, qint64 frames)
    {
        for (qint64 i = 0; i < frames; ++i) {
            windowPeak = std::max(windowPeak, std::fabs(samples[i]));
            if (++windowFrames == kMeterWindowFrames) {
                peak.store(windowPeak);
                windowPeak = 0.0f;
                windowFrames = 0;
            }
        }
    }

    void drain()
    {
        std::vector<float> chunk(kWriteFrames);
        float* channels[] = { chunk.data() };
        auto flush = [&] {
            qint64 n;
            while ((n = ring.read(channels, kWriteFrames)) > 0) {
                writer->write(channels, n);
                written.store(writer->framesWritten());
            }
        };
        try {
            while (running.load()) {
                flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The device has stopped by the time running clears, so this last pass empties the
            // ring.
            flush();
        } catch (...) {
            // The take ends where the disk refused it.
        }
    }
};

MicrophoneTakeRecorder::MicrophoneTakeRecorder()
    : m_state(std::make_unique<State>())
{
}

MicrophoneTakeRecorder::~MicrophoneTakeRecorder()
{
    stop();
}

void MicrophoneTakeRecorder::start(const QString& path)
{
    stop();
    m_state = std::make_unique<State>();
    m_state->writer
        = std::make_unique<AudioFileWriter>(path, AudioFileFormat::m4aAac(kRate, 1, kBitRate));
    m_state->input = std::make_unique<AudioInputStream>(1, kRate, &State::capture, m_state.get());
    m_state->running = true;
    m_state->thread = std::thread([state = m_state.get()] { state->drain(); });
    try {
        // running is already true, so on failure stop gets past its guard, joins the thread and
        // closes the writer.
        m_state->input->start();
    } catch (...) {
        stop();
        throw;
    }
}

void MicrophoneTakeRecorder::stop()
{
    if (!m_state || !m_state->running)
        return;
    if (m_state->input)
        m_state->input->stop();
    m_state->running = false;
    if (m_state->thread.joinable())
        m_state->thread.join();
    // Swallowed because stop also runs in the destructor, where an escaping exception would
    // terminate the program.
    try {
        m_state->writer->close();
    } catch (...) {
    }
}

// Counts frames handed to the writer, so it trails the capture; 88200 frames read as 2.0 s.
double MicrophoneTakeRecorder::currentTime() const
{
    return double(m_state->written.load()) / kRate;
}

double MicrophoneTakeRecorder::peakPower() const
{
    const float peak = m_state->peak.load();
    // Silence has no finite logarithm and reads as -160; a peak of 0.5 gives about -6.
    return peak > 0.0f ? 20.0 * std::log10(double(peak)) : -160.0;
}
