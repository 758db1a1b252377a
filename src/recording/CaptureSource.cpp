#include "recording/CaptureSource.h"

namespace
{

// A sound-system input, stopped and closed when dropped.
class DeviceSource final : public CaptureSource
{
public:
    DeviceSource(quint32 deviceId, int channelCount, double sampleRate)
        : m_stream(deviceId, channelCount, sampleRate)
    {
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

CaptureSource::Opener CaptureSource::deviceOpener()
{
    return [](quint32 deviceId, int channelCount, double sampleRate) {
        return std::unique_ptr<CaptureSource>(
            std::make_unique<DeviceSource>(deviceId, channelCount, sampleRate));
    };
}
