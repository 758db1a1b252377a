#include "platform/RealFFT.h"

#include "platform/QuiltraError.h"

#include <fftw3.h>

#include <mutex>

namespace
{
// FFTW's planner is not thread-safe; execution of a finished plan is.
std::mutex g_plannerMutex;
} // namespace

struct RealFFT::Plans {
    float* time = nullptr;
    fftwf_complex* freq = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;

    ~Plans()
    {
        std::lock_guard lock(g_plannerMutex);
        if (forward)
            fftwf_destroy_plan(forward);
        if (inverse)
            fftwf_destroy_plan(inverse);
        fftwf_free(time);
        fftwf_free(freq);
    }
};

RealFFT::RealFFT(int size)
    : m_size(size)
    , m_plans(std::make_unique<Plans>())
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw QuiltraError(1, QStringLiteral("FFT を初期化できませんでした"));
    std::lock_guard lock(g_plannerMutex);
    m_plans->time = fftwf_alloc_real(size_t(size));
    m_plans->freq = fftwf_alloc_complex(size_t(size / 2 + 1));
    if (m_plans->time && m_plans->freq) {
        m_plans->forward = fftwf_plan_dft_r2c_1d(size, m_plans->time, m_plans->freq, FFTW_ESTIMATE);
        m_plans->inverse = fftwf_plan_dft_c2r_1d(size, m_plans->freq, m_plans->time, FFTW_ESTIMATE);
    }
    if (!m_plans->forward || !m_plans->inverse)
        throw QuiltraError(1, QStringLiteral("FFT を初期化できませんでした"));
}

RealFFT::~RealFFT() = default;

void RealFFT::forward(const float* input, float* re, float* im)
{
    std::copy(input, input + m_size, m_plans->time);
    fftwf_execute(m_plans->forward);
    const int bins = binCount();
    for (int k = 0; k < bins; ++k) {
        re[k] = m_plans->freq[k][0];
        im[k] = m_plans->freq[k][1];
    }
}

void RealFFT::inverse(const float* re, const float* im, float* output)
{
    const int bins = binCount();
    for (int k = 0; k < bins; ++k) {
        m_plans->freq[k][0] = re[k];
        m_plans->freq[k][1] = im[k];
    }
    // DC and Nyquist have no imaginary part in a real signal.
    m_plans->freq[0][1] = 0;
    m_plans->freq[bins - 1][1] = 0;
    fftwf_execute(m_plans->inverse);
    std::copy(m_plans->time, m_plans->time + m_size, output);
}
