#pragma once

#include <memory>

class PortAudioStream;

// A running capture stream on the default input device (PortAudio on ALSA):
// 32-bit float, deinterleaved. The capture function runs on the sound system's own
// thread and must not allocate, lock, log or touch files. Main thread otherwise.
class AudioInputStream final
{
public:
    using Capture = void (*)(
        void* context, const float* const* channels, int channelCount, unsigned long frames);

    // Opens the default input device. Throws QuiltraError when there is none or it
    // refuses the format.
    AudioInputStream(int channelCount, double sampleRate, Capture capture, void* context);
    ~AudioInputStream();
    AudioInputStream(const AudioInputStream&) = delete;
    AudioInputStream& operator=(const AudioInputStream&) = delete;

    void start();
    // Returns once the capture function will not be called again.
    void stop();

private:
    static void process(void* self, const float* const* input, float* const*, unsigned long frames);

    Capture m_capture;
    void* m_context;
    int m_channels;
    std::unique_ptr<PortAudioStream> m_stream;
};
