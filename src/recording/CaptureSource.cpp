/*
 * Adapts a sound input stream to the CaptureSource interface and supplies the factory that opens
 * it.
 */
#include "recording/CaptureSource.h"

namespace
{

// A sound-system input, stopped and closed when dropped.
class DeviceSource final : public CaptureSource
{
public:
    DeviceSource(
        quint32 deviceId, int channelCount, double sampleRate, PortAudioStream::Latency latency)
        : m_stream(deviceId, channelCount, sampleRate, latency)
    {
        // If this throws, the destructor does not run, but m_stream is already constructed and is
        // still destroyed.
        m_stream.start();
    }
    ~DeviceSource() override { m_stream.stop(); }

    AudioInputStream::ReadResult read(float* const* channels, unsigned long frames) override
    {
        return m_stream.read(channels, frames);
    }

private:
    AudioInputStream m_stream;
};

} // namespace

CaptureSource::Opener CaptureSource::deviceOpener(PortAudioStream::Latency latency)
{
    // The latency is copied into the closure, so it applies to each device opened later.
    return [latency](quint32 deviceId, int channelCount, double sampleRate) {
        return std::unique_ptr<CaptureSource>(
            std::make_unique<DeviceSource>(deviceId, channelCount, sampleRate, latency));
    };
}
