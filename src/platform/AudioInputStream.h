#pragma once

#include "platform/PortAudioStream.h"

#include <QtGlobal>

#include <memory>

// A capture stream (PortAudio on ALSA), 32-bit float, deinterleaved. Either pushed:
// the capture function runs on the sound system's own thread and must not allocate,
// lock, log or touch files; or pulled: one capture thread calls read(), which blocks
// until the device delivered. Main thread otherwise.
class AudioInputStream final
{
public:
    using Capture = void (*)(
        void* context, const float* const* channels, int channelCount, unsigned long frames);

    // Opens the default input device for the capture function. Throws QuiltraError
    // when there is none or it refuses the format.
    AudioInputStream(int channelCount, double sampleRate, Capture capture, void* context);
    // Opens the input device of this stable id (0: the default input) for blocking
    // reads. Throws QuiltraError when the device is gone or refuses the format.
    AudioInputStream(quint32 deviceId, int channelCount, double sampleRate,
        PortAudioStream::Latency latency = PortAudioStream::Latency::low);
    ~AudioInputStream();
    AudioInputStream(const AudioInputStream&) = delete;
    AudioInputStream& operator=(const AudioInputStream&) = delete;

    int channelCount() const { return m_channels; }

    void start();
    // Returns once the capture function will not be called again. A blocking stream
    // is stopped only after its capture thread stopped reading.
    void stop();

    enum class ReadResult { ok, overflowed, failed };
    // Capture thread of a blocking stream: fills frames frames of every channel.
    // overflowed: the device lost input since the last read (it ran full while the
    // reader was late); the frames delivered now are still valid.
    ReadResult read(float* const* channels, unsigned long frames);

private:
    static void process(void* self, const float* const* input, float* const*, unsigned long frames);
    void open(double sampleRate, quint32 deviceId, PortAudioStream::Latency latency);

    Capture m_capture = nullptr;
    void* m_context = nullptr;
    int m_channels;
    std::unique_ptr<PortAudioStream> m_stream;
};
