#include "platform/AudioOutputStream.h"

#include "platform/QuiltraError.h"

#include <portaudio.h>

namespace
{

const QString kNoDevice = QStringLiteral("音声の出力先が見つかりません。");

QuiltraError streamError(PaError code)
{
    return QuiltraError(QStringLiteral("Quiltra.Playback"), int(-code),
        QStringLiteral("音声を再生できませんでした: ") + QString::fromUtf8(Pa_GetErrorText(code)));
}

} // namespace

struct AudioOutputStream::Handle {
    bool initialised = false;
    PaStream* stream = nullptr;
    Render render = nullptr;
    void* context = nullptr;
    int channels = 0;

    ~Handle()
    {
        if (stream)
            Pa_CloseStream(stream);
        if (initialised)
            Pa_Terminate();
    }

    static int callback(const void*, void* output, unsigned long frames,
        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        self->render(self->context, static_cast<float* const*>(output), self->channels, frames);
        return paContinue;
    }
};

AudioOutputStream::AudioOutputStream(
    int channelCount, double sampleRate, Render render, void* context)
    : m_channels(channelCount)
    , m_sampleRate(sampleRate)
    , m_handle(std::make_unique<Handle>())
{
    m_handle->render = render;
    m_handle->context = context;
    m_handle->channels = channelCount;
    if (Pa_Initialize() != paNoError)
        throw QuiltraError(QStringLiteral("Quiltra.Playback"), 1, kNoDevice);
    m_handle->initialised = true;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info || info->maxOutputChannels < 1)
        throw QuiltraError(QStringLiteral("Quiltra.Playback"), 1, kNoDevice);

    PaStreamParameters params {};
    params.device = device;
    params.channelCount = channelCount;
    params.sampleFormat = paFloat32 | paNonInterleaved;
    params.suggestedLatency = info->defaultHighOutputLatency;
    const PaError err = Pa_OpenStream(&m_handle->stream, nullptr, &params, sampleRate,
        paFramesPerBufferUnspecified, paNoFlag, &Handle::callback, m_handle.get());
    if (err != paNoError) {
        m_handle->stream = nullptr;
        throw streamError(err);
    }
}

AudioOutputStream::~AudioOutputStream()
{
    stop();
}

void AudioOutputStream::start()
{
    if (m_running)
        return;
    const PaError err = Pa_StartStream(m_handle->stream);
    if (err != paNoError)
        throw streamError(err);
    m_running = true;
}

void AudioOutputStream::stop()
{
    if (!m_running)
        return;
    Pa_StopStream(m_handle->stream);
    m_running = false;
}

bool AudioOutputStream::hasOutputDevice()
{
    if (Pa_Initialize() != paNoError)
        return false;
    const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    const bool ok = info && info->maxOutputChannels > 0;
    Pa_Terminate();
    return ok;
}
