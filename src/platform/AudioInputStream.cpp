#include "platform/AudioInputStream.h"

#include "platform/PortAudioStream.h"
#include "platform/QuiltraError.h"

namespace
{

QuiltraError inputError(const PortAudioStream& stream)
{
    return QuiltraError(3, QStringLiteral("マイクを開けませんでした: ") + stream.errorText());
}

} // namespace

AudioInputStream::AudioInputStream(
    int channelCount, double sampleRate, Capture capture, void* context)
    : m_capture(capture)
    , m_context(context)
    , m_channels(channelCount)
    , m_stream(std::make_unique<PortAudioStream>(
          PortAudioStream::Direction::input, &AudioInputStream::process, this))
{
    open(sampleRate, 0, PortAudioStream::Latency::low);
}

AudioInputStream::AudioInputStream(
    quint32 deviceId, int channelCount, double sampleRate, PortAudioStream::Latency latency)
    : m_channels(channelCount)
    , m_stream(
          std::make_unique<PortAudioStream>(PortAudioStream::Direction::input, nullptr, nullptr))
{
    open(sampleRate, deviceId, latency);
}

AudioInputStream::~AudioInputStream() = default;

void AudioInputStream::open(double sampleRate, quint32 deviceId, PortAudioStream::Latency latency)
{
    switch (m_stream->open(m_channels, sampleRate, deviceId, latency)) {
    case PortAudioStream::Status::ok:
        return;
    case PortAudioStream::Status::noDevice:
        throw QuiltraError(3, QStringLiteral("マイクが見つかりません。"));
    case PortAudioStream::Status::unavailable:
    case PortAudioStream::Status::failed:
    case PortAudioStream::Status::overflowed:
        break;
    }
    throw inputError(*m_stream);
}

void AudioInputStream::process(
    void* self, const float* const* input, float* const*, unsigned long frames)
{
    auto* stream = static_cast<AudioInputStream*>(self);
    stream->m_capture(stream->m_context, input, stream->m_channels, frames);
}

void AudioInputStream::start()
{
    if (m_stream->start() != PortAudioStream::Status::ok)
        throw inputError(*m_stream);
}

void AudioInputStream::stop()
{
    m_stream->stop();
}

AudioInputStream::ReadResult AudioInputStream::read(float* const* channels, unsigned long frames)
{
    switch (m_stream->read(channels, frames)) {
    case PortAudioStream::Status::ok:
        return ReadResult::ok;
    case PortAudioStream::Status::overflowed:
        return ReadResult::overflowed;
    default:
        return ReadResult::failed;
    }
}
