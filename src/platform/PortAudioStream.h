#pragma once

#include <QString>

#include <memory>

// One PortAudio stream on a device of one direction (the default one unless a device
// id is given), 32-bit float and deinterleaved, with the library initialised for
// exactly the stream's life. The capture and playback streams build on it and say
// what a failure means to them. Without a process function the stream is read with
// blocking reads on the caller's thread; otherwise the process function runs on the
// sound system's own thread. Main thread otherwise.
class PortAudioStream final
{
public:
    enum class Direction { input, output };
    // unavailable: the sound system itself would not start.
    // overflowed: a blocking read lost input before this call (the frames read are valid).
    enum class Status { ok, unavailable, noDevice, failed, overflowed };
    // Exactly one of input / output is given, by the stream's direction.
    using Process = void (*)(
        void* user, const float* const* input, float* const* output, unsigned long frames);

    PortAudioStream(Direction direction, Process process, void* user);
    // Closes the stream (stopping it first) and releases the library.
    ~PortAudioStream();
    PortAudioStream(const PortAudioStream&) = delete;
    PortAudioStream& operator=(const PortAudioStream&) = delete;

    // How soon a blocking input delivers. low: short periods, for meters and monitoring.
    // relaxed: for a reader whose samples wait seconds downstream anyway (a broadcast
    // buffered by its server and listeners); longer periods wake the reader and the
    // sound server a quarter as often.
    enum class Latency { low, relaxed };
    // Frames per period of a blocking stream; read in multiples of it.
    static constexpr unsigned long kBlockingPeriod = 512;
    static constexpr unsigned long kRelaxedPeriod = 2048;

    // deviceId 0 opens the default device of the stream's direction. The latency
    // matters to blocking inputs only.
    Status open(
        int channelCount, double sampleRate, quint32 deviceId = 0, Latency latency = Latency::low);
    // Blocking streams only: waits for frames frames of every channel.
    Status read(float* const* channels, unsigned long frames);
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
