#include "platform/AudioOutputStream.h"

#include "platform/PortAudioStream.h"
#include "platform/QuiltraError.h"

namespace
{

const QString kNoDevice = QStringLiteral("音声の出力先が見つかりません。");

QuiltraError streamError(const PortAudioStream& stream)
{
    return QuiltraError(QStringLiteral("Quiltra.Playback"), -stream.errorCode(),
        QStringLiteral("音声を再生できませんでした: ") + stream.errorText());
}

} // namespace

AudioOutputStream::AudioOutputStream(
    int channelCount, double sampleRate, Render render, void* context)
    : m_channels(channelCount)
    , m_sampleRate(sampleRate)
    , m_render(render)
    , m_context(context)
    , m_stream(std::make_unique<PortAudioStream>(
          PortAudioStream::Direction::output, &AudioOutputStream::process, this))
{
    switch (m_stream->open(channelCount, sampleRate)) {
    case PortAudioStream::Status::ok:
        return;
    case PortAudioStream::Status::unavailable:
    case PortAudioStream::Status::noDevice:
        throw QuiltraError(QStringLiteral("Quiltra.Playback"), 1, kNoDevice);
    case PortAudioStream::Status::failed:
    case PortAudioStream::Status::overflowed:
        break;
    }
    throw streamError(*m_stream);
}

AudioOutputStream::~AudioOutputStream() = default;

void AudioOutputStream::process(
    void* self, const float* const*, float* const* output, unsigned long frames)
{
    auto* stream = static_cast<AudioOutputStream*>(self);
    stream->m_render(stream->m_context, output, stream->m_channels, frames);
}

bool AudioOutputStream::isRunning() const
{
    return m_stream->isRunning();
}

void AudioOutputStream::start()
{
    if (m_stream->start() != PortAudioStream::Status::ok)
        throw streamError(*m_stream);
}

void AudioOutputStream::stop()
{
    m_stream->stop();
}

bool AudioOutputStream::hasOutputDevice()
{
    return PortAudioStream::hasDefaultDevice(PortAudioStream::Direction::output);
}
