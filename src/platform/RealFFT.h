#pragma once

#include <memory>

// A real forward / inverse FFT of one fixed power-of-two size (FFTW, single
// precision). Unscaled both ways: inverse(forward(x)) = size × x. One plan per
// object; use from one thread at a time (planning is serialised internally).
class RealFFT final
{
public:
    // Throws QuiltraError when the plans cannot be made.
    explicit RealFFT(int size);
    ~RealFFT();
    RealFFT(const RealFFT&) = delete;
    RealFFT& operator=(const RealFFT&) = delete;

    int size() const { return m_size; }
    int binCount() const { return m_size / 2 + 1; }

    // input: size() samples. re and im: binCount() values each.
    void forward(const float* input, float* re, float* im);
    // re and im: binCount() values; output: size() samples.
    void inverse(const float* re, const float* im, float* output);

    struct Plans;

private:
    int m_size = 0;
    std::unique_ptr<Plans> m_plans;
};
