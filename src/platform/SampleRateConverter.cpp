#include "platform/SampleRateConverter.h"

#include "platform/QuiltraError.h"

#include <soxr.h>

struct SampleRateConverter::Handle {
    soxr_t soxr = nullptr;
    ~Handle()
    {
        if (soxr)
            soxr_delete(soxr);
    }
};

namespace {

QuiltraError converterError()
{
    return QuiltraError(10, QStringLiteral("コンバーターを初期化できません"));
}

} // namespace

SampleRateConverter::SampleRateConverter(double inputRate, double outputRate, int channelCount)
    : m_handle(std::make_unique<Handle>()), m_channels(channelCount)
{
    if (inputRate <= 0 || outputRate <= 0 || channelCount < 1)
        throw converterError();
    m_ratio = outputRate / inputRate;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    m_handle->soxr = soxr_create(inputRate, outputRate, unsigned(channelCount), &error, &io,
                                 &quality, nullptr);
    if (error || !m_handle->soxr)
        throw converterError();
}

SampleRateConverter::~SampleRateConverter() = default;

SampleRateConverter::Result SampleRateConverter::process(const float* const* input,
                                                         qint64 inputFrames, float* const* output,
                                                         qint64 outputCapacity)
{
    Result r;
    if (inputFrames <= 0)
        return r;
    size_t idone = 0;
    size_t odone = 0;
    const soxr_error_t error = soxr_process(m_handle->soxr, input, size_t(inputFrames), &idone,
                                            const_cast<float**>(output), size_t(outputCapacity),
                                            &odone);
    if (error)
        throw QuiltraError(10, QStringLiteral("変換に失敗しました"));
    r.consumed = qint64(idone);
    r.produced = qint64(odone);
    return r;
}

qint64 SampleRateConverter::drain(float* const* output, qint64 outputCapacity)
{
    size_t odone = 0;
    const soxr_error_t error = soxr_process(m_handle->soxr, nullptr, 0, nullptr,
                                            const_cast<float**>(output), size_t(outputCapacity),
                                            &odone);
    if (error)
        throw QuiltraError(10, QStringLiteral("変換に失敗しました"));
    return qint64(odone);
}
