#include "platform/media/FFmpegScaler.h"

#include <QThread>

#include <algorithm>
#include <array>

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

} // namespace media
