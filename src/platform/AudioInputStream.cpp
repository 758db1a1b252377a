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
    switch (m_stream->open(channelCount, sampleRate)) {
    case PortAudioStream::Status::ok:
        return;
    case PortAudioStream::Status::noDevice:
        throw QuiltraError(3, QStringLiteral("マイクが見つかりません。"));
    case PortAudioStream::Status::unavailable:
    case PortAudioStream::Status::failed:
        break;
    }
    throw inputError(*m_stream);
}

AudioInputStream::~AudioInputStream() = default;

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
