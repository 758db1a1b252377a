#include "platform/media/FFmpegScaler.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

extern "C" {
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace media
{

struct FFmpegScaler::State {
    struct Free {
        void operator()(SwsContext* c) const { sws_freeContext(c); }
    };
    std::unique_ptr<SwsContext, Free> context;
    std::array<int, 6> key {};
    int threads = 1;
};

FFmpegScaler::FFmpegScaler(int threads)
    : m_state(std::make_unique<State>())
{
    m_state->threads = threads > 0 ? threads : std::clamp(QThread::idealThreadCount() / 2, 1, 4);
}

FFmpegScaler::~FFmpegScaler() = default;

SwsContext* FFmpegScaler::get(
    int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight, int dstFormat)
{
    const std::array<int, 6> key { srcWidth, srcHeight, srcFormat, dstWidth, dstHeight, dstFormat };
    if (m_state->context && m_state->key == key)
        return m_state->context.get();
    m_state->context.reset(sws_alloc_context());
    SwsContext* c = m_state->context.get();
    if (!c)
        return nullptr;
    av_opt_set_int(c, "srcw", srcWidth, 0);
    av_opt_set_int(c, "srch", srcHeight, 0);
    av_opt_set_int(c, "src_format", srcFormat, 0);
    av_opt_set_int(c, "dstw", dstWidth, 0);
    av_opt_set_int(c, "dsth", dstHeight, 0);
    av_opt_set_int(c, "dst_format", dstFormat, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    av_opt_set_int(c, "threads", m_state->threads, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        m_state->context.reset();
        return nullptr;
    }
    m_state->key = key;
    return c;
}

QImage scalerImage(const QSize& size)
{
    if (size.width() < 1 || size.height() < 1)
        return {};
    // Rows aligned to 64 bytes with 64 to spare; the buffer ends 64 bytes after the last.
    constexpr qsizetype kSpare = 64;
    const qsizetype stride = (qsizetype(size.width()) * 4 + 2 * kSpare - 1) / kSpare * kSpare;
    const qsizetype bytes = stride * size.height() + kSpare;
    if (stride > INT32_MAX)
        return {};
    auto* data = static_cast<uchar*>(std::malloc(size_t(bytes)));
    if (!data)
        return {};
    return QImage(
        data, size.width(), size.height(), stride, QImage::Format_RGB32,
        [](void* buffer) { std::free(buffer); }, data);
}

} // namespace media
