#pragma once

#include <QString>

#include <memory>

class PortAudioStream;

// A running output stream on the default playback device (PortAudio on ALSA):
// 32-bit float, deinterleaved. The render function runs on the sound system's own
// thread and must not allocate, lock, log or touch files. Main thread otherwise.
class AudioOutputStream final
{
public:
    // Fills channels[0…channelCount-1][0…frames-1]; context is the one given below.
    using Render
        = void (*)(void* context, float* const* channels, int channelCount, unsigned long frames);

    // Opens the default output device. Throws QuiltraError when there is no output
    // device or it refuses the format.
    AudioOutputStream(int channelCount, double sampleRate, Render render, void* context);
    // Stops the stream when it still runs.
    ~AudioOutputStream();
    AudioOutputStream(const AudioOutputStream&) = delete;
    AudioOutputStream& operator=(const AudioOutputStream&) = delete;

    int channelCount() const { return m_channels; }
    double sampleRate() const { return m_sampleRate; }
    bool isRunning() const;

    // Throws QuiltraError when the device will not start.
    void start();
    // Returns at once: the render function is not called again and what was queued
    // for the device is dropped.
    void stop();

    // True when the sound system offers a default output device.
    static bool hasOutputDevice();

private:
    static void process(void* self, const float* const*, float* const* output, unsigned long frames);

    int m_channels = 0;
    double m_sampleRate = 0;
    Render m_render;
    void* m_context;
    std::unique_ptr<PortAudioStream> m_stream;
};
