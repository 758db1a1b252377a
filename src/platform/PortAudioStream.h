#pragma once

#include <QString>

#include <memory>

// One PortAudio stream on the default device of one direction, 32-bit float and
// deinterleaved, with the library initialised for exactly the stream's life. The
// capture and playback streams build on it and say what a failure means to them.
// The process function runs on the sound system's own thread; main thread otherwise.
class PortAudioStream final
{
public:
    enum class Direction { input, output };
    // unavailable: the sound system itself would not start.
    enum class Status { ok, unavailable, noDevice, failed };
    // Exactly one of input / output is given, by the stream's direction.
    using Process = void (*)(
        void* user, const float* const* input, float* const* output, unsigned long frames);

    PortAudioStream(Direction direction, Process process, void* user);
    // Closes the stream (stopping it first) and releases the library.
    ~PortAudioStream();
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    Status open(int channelCount, double sampleRate);
    Status start();
    // Returns once the process function will not be called again; queued output is
    // dropped, not played out.
    void stop();
    bool isRunning() const { return m_running; }

    // The sound system's code and text for the last failure.
    int errorCode() const { return m_errorCode; }
    QString errorText() const;

    static bool hasDefaultDevice(Direction direction);

    struct Handle;

private:
    Status fail(int code);

    bool m_running = false;
    int m_errorCode = 0;
    std::unique_ptr<Handle> m_handle;
};
