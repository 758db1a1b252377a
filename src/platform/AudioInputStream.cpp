#include "platform/AudioInputStream.h"

#include "platform/QuiltraError.h"

#include <portaudio.h>

namespace
{

QuiltraError inputError(PaError code)
{
    return QuiltraError(
        3, QStringLiteral("マイクを開けませんでした: ") + QString::fromUtf8(Pa_GetErrorText(code)));
}

} // namespace

struct AudioInputStream::Handle {
    bool initialised = false;
    PaStream* stream = nullptr;
    Capture capture = nullptr;
    void* context = nullptr;
    int channels = 0;

    ~Handle()
    {
        if (stream)
            Pa_CloseStream(stream);
        if (initialised)
            Pa_Terminate();
    }

    static int callback(const void* input, void*, unsigned long frames,
        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        if (input)
            self->capture(
                self->context, static_cast<const float* const*>(input), self->channels, frames);
        return paContinue;
    }
};

AudioInputStream::AudioInputStream(
    int channelCount, double sampleRate, Capture capture, void* context)
    : m_handle(std::make_unique<Handle>())
{
    m_handle->capture = capture;
    m_handle->context = context;
    m_handle->channels = channelCount;
    PaError err = Pa_Initialize();
    if (err != paNoError)
        throw inputError(err);
    m_handle->initialised = true;
    const PaDeviceIndex device = Pa_GetDefaultInputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    if (!info || info->maxInputChannels < 1)
        throw QuiltraError(3, QStringLiteral("マイクが見つかりません。"));
    PaStreamParameters params {};
    params.device = device;
    params.channelCount = channelCount;
    params.sampleFormat = paFloat32 | paNonInterleaved;
    params.suggestedLatency = info->defaultLowInputLatency;
    err = Pa_OpenStream(&m_handle->stream, &params, nullptr, sampleRate,
        paFramesPerBufferUnspecified, paNoFlag, &Handle::callback, m_handle.get());
    if (err != paNoError) {
        m_handle->stream = nullptr;
        throw inputError(err);
    }
}

AudioInputStream::~AudioInputStream()
{
    stop();
}

void AudioInputStream::start()
{
    if (m_running)
        return;
    const PaError err = Pa_StartStream(m_handle->stream);
    if (err != paNoError)
        throw inputError(err);
    m_running = true;
}

void AudioInputStream::stop()
{
    if (!m_running)
        return;
    Pa_StopStream(m_handle->stream);
    m_running = false;
}
