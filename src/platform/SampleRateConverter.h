#pragma once

#include <QtGlobal>

#include <memory>

// Streaming sample-rate conversion of deinterleaved float audio (libsoxr, high
// quality). Feed input with process(), then drain() once after the last input.
// One thread at a time.
class SampleRateConverter final {
public:
    // Throws QuiltraError when the rates or channel count are unusable.
    SampleRateConverter(double inputRate, double outputRate, int channelCount);
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    int channelCount() const { return m_channels; }
    double ratio() const { return m_ratio; }

    struct Result {
        qint64 consumed = 0; // input frames taken
        qint64 produced = 0; // output frames written
    };
    // Takes up to inputFrames from input and writes up to outputCapacity frames.
    Result process(const float* const* input, qint64 inputFrames, float* const* output,
                   qint64 outputCapacity);
    // Signals the end of input and writes what is still held back; call until it
    // returns 0.
    qint64 drain(float* const* output, qint64 outputCapacity);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    int m_channels = 0;
    double m_ratio = 1.0;
};
