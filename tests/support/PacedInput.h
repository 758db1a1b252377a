#pragma once

#include "recording/CaptureSource.h"

#include <chrono>
#include <memory>
#include <thread>

// The test sound devices have no clock: they deliver as fast as they are read, hundreds
// of times faster than sound, and flood the main thread with a meter reading per buffer.
// Opened through this, a device delivers at the pace of the wall clock, as a real one
// does, so a take's length, its files and the work per second are those of a real take.
namespace testsupport
{

inline CaptureSource::Opener pacedOpener(
    CaptureSource::Opener devices = CaptureSource::deviceOpener())
{
    class Paced final : public CaptureSource
    {
    public:
        Paced(std::unique_ptr<CaptureSource> device, double sampleRate)
            : m_device(std::move(device))
            , m_sampleRate(sampleRate)
        {
        }
        AudioInputStream::ReadResult read(float* const* channels, unsigned long frames) override
        {
            using Clock = std::chrono::steady_clock;
            if (m_delivered == 0)
                m_start = Clock::now();
            const AudioInputStream::ReadResult result = m_device->read(channels, frames);
            m_delivered += frames;
            const auto due = m_start
                + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(double(m_delivered) / m_sampleRate));
            std::this_thread::sleep_until(due);
            return result;
        }

    private:
        std::unique_ptr<CaptureSource> m_device;
        double m_sampleRate = 48000;
        std::chrono::steady_clock::time_point m_start;
        unsigned long long m_delivered = 0;
    };
    return [devices = std::move(devices)](quint32 deviceId, int channelCount,
               double sampleRate) -> std::unique_ptr<CaptureSource> {
        return std::make_unique<Paced>(devices(deviceId, channelCount, sampleRate), sampleRate);
    };
}

} // namespace testsupport
