#include "platform/PortAudioStream.h"

#include "platform/AudioDevices.h"

#include <portaudio.h>

struct PortAudioStream::Handle {
    Direction direction = Direction::output;
    Process process = nullptr;
    void* user = nullptr;
    bool initialised = false;
    PaStream* stream = nullptr;

    ~Handle()
    {
        if (stream)
            Pa_CloseStream(stream);
        if (initialised)
            Pa_Terminate();
    }

    static int callback(const void* input, void* output, unsigned long frames,
        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user)
    {
        auto* self = static_cast<Handle*>(user);
        if (self->direction == Direction::output)
            self->process(self->user, nullptr, static_cast<float* const*>(output), frames);
        else if (input)
            self->process(self->user, static_cast<const float* const*>(input), nullptr, frames);
        return paContinue;
    }
};

namespace
{

const PaDeviceInfo* defaultDevice(PortAudioStream::Direction direction, PaDeviceIndex& device)
{
    const bool input = direction == PortAudioStream::Direction::input;
    device = input ? Pa_GetDefaultInputDevice() : Pa_GetDefaultOutputDevice();
    const PaDeviceInfo* info = device == paNoDevice ? nullptr : Pa_GetDeviceInfo(device);
    const int channels = !info ? 0 : input ? info->maxInputChannels : info->maxOutputChannels;
    return channels > 0 ? info : nullptr;
}

} // namespace

PortAudioStream::PortAudioStream(Direction direction, Process process, void* user)
    : m_handle(std::make_unique<Handle>())
{
    m_handle->direction = direction;
    m_handle->process = process;
    m_handle->user = user;
}

PortAudioStream::~PortAudioStream()
{
    stop();
}

PortAudioStream::Status PortAudioStream::fail(int code)
{
    m_errorCode = code;
    return Status::failed;
}

QString PortAudioStream::errorText() const
{
    return QString::fromUtf8(Pa_GetErrorText(PaError(m_errorCode)));
}

PortAudioStream::Status PortAudioStream::open(
    int channelCount, double sampleRate, quint32 deviceId, Latency latency)
{
    if (!m_handle->initialised) {
        if (const PaError err = Pa_Initialize(); err != paNoError) {
            fail(err);
            return Status::unavailable;
        }
        m_handle->initialised = true;
    }
    const bool input = m_handle->direction == Direction::input;
    PaDeviceIndex device = paNoDevice;
    const PaDeviceInfo* info = nullptr;
    if (deviceId == 0) {
        info = defaultDevice(m_handle->direction, device);
    } else if (const std::optional<int> index = AudioDevices::portAudioIndex(deviceId)) {
        device = *index;
        info = Pa_GetDeviceInfo(device);
        if (info && (input ? info->maxInputChannels : info->maxOutputChannels) < 1)
            info = nullptr;
    }
    if (!info)
        return Status::noDevice;
    PaStreamParameters params {};
    params.device = device;
    params.channelCount = channelCount;
    params.sampleFormat = paFloat32 | paNonInterleaved;
    const bool blocking = m_handle->process == nullptr;
    const bool relaxed = input && blocking && latency == Latency::relaxed;
    // Capture wants its samples soon, unless it is relaxed; playback prefers not to run dry.
    params.suggestedLatency = relaxed ? info->defaultHighInputLatency
        : input                       ? info->defaultLowInputLatency
                                      : info->defaultHighOutputLatency;
    // Blocking reads come in whole periods of a fixed size: ALSA's file-fed devices
    // lose frames when a transfer is split across the end of their buffer.
    const unsigned long period = !blocking ? paFramesPerBufferUnspecified
        : relaxed                          ? kRelaxedPeriod
                                           : kBlockingPeriod;
    const PaError err = Pa_OpenStream(&m_handle->stream, input ? &params : nullptr,
        input ? nullptr : &params, sampleRate, period, paNoFlag,
        blocking ? nullptr : &Handle::callback, blocking ? nullptr : m_handle.get());
    if (err != paNoError) {
        m_handle->stream = nullptr;
        return fail(err);
    }
    return Status::ok;
}

PortAudioStream::Status PortAudioStream::start()
{
    if (m_running)
        return Status::ok;
    if (const PaError err = Pa_StartStream(m_handle->stream); err != paNoError)
        return fail(err);
    m_running = true;
    return Status::ok;
}

PortAudioStream::Status PortAudioStream::read(float* const* channels, unsigned long frames)
{
    if (!m_running)
        return Status::failed;
    const PaError err = Pa_ReadStream(m_handle->stream, const_cast<float**>(channels), frames);
    if (err == paInputOverflowed)
        return Status::overflowed;
    if (err != paNoError)
        return fail(err);
    return Status::ok;
}

void PortAudioStream::stop()
{
    if (!m_running)
        return;
    // Stopping would wait until the queued output has played (up to the high latency
    // playback asks for); a stop is meant at once, so output is aborted.
    if (m_handle->direction == Direction::output)
        Pa_AbortStream(m_handle->stream);
    else
        Pa_StopStream(m_handle->stream);
    m_running = false;
}

bool PortAudioStream::hasDefaultDevice(Direction direction)
{
    if (Pa_Initialize() != paNoError)
        return false;
    PaDeviceIndex device = paNoDevice;
    const bool ok = defaultDevice(direction, device) != nullptr;
    Pa_Terminate();
    return ok;
}
