/*
 * Cuts a stream of mono float samples into frames of the size the AAC encoder wants and passes
 * each finished packet to the caller's sink. The constructor opens the codec and allocates one
 * frame and one packet, which encode reuses. Leftover samples and the running sample count live in
 * the handle between calls, so calls must follow the order of the audio.
 */
#include "platform/AacStreamEncoder.h"

#include "platform/FFmpegHandles.h"
#include "platform/QuiltraError.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace
{

QuiltraError openError()
{
    return QuiltraError(6, QStringLiteral("AAC エンコーダを初期化できませんでした"));
}

} // namespace

// Keeps the FFmpeg types out of the header. Between calls, the first fill samples of pending wait
// for their frame to be completed.
struct AacStreamEncoder::Handle {
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    std::unique_ptr<AVFrame, FrameFree> frame;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::vector<float> pending;
    int frameSize = 1024;
    int fill = 0;
    int64_t samplesSent = 0;
};

AacStreamEncoder::AacStreamEncoder(double sampleRate, int bitRate)
    : m_handle(std::make_unique<Handle>())
{
    // This sets the log level for FFmpeg in the whole process, not just for this encoder.
    av_log_set_level(AV_LOG_FATAL);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        throw openError();
    m_handle->codec.reset(avcodec_alloc_context3(codec));
    if (!m_handle->codec)
        throw openError();
    AVCodecContext* c = m_handle->codec.get();
    const int rate = int(std::lround(sampleRate));
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = rate;
    c->profile = FF_PROFILE_AAC_LOW;
    av_channel_layout_default(&c->ch_layout, 1);
    c->bit_rate = bitRate;
    // One tick is one sample, so timestamps can be plain sample counts.
    c->time_base = AVRational { 1, rate };
    if (rate <= 0 || avcodec_open2(c, codec, nullptr) < 0)
        throw openError();
    // The codec reports its frame size only once it is open, so the buffers are sized after that.
    m_handle->frameSize = c->frame_size > 0 ? c->frame_size : 1024;
    m_handle->pending.assign(size_t(m_handle->frameSize), 0.0f);
    m_handle->frame.reset(av_frame_alloc());
    m_handle->packet.reset(av_packet_alloc());
    if (!m_handle->frame || !m_handle->packet)
        throw openError();
    AVFrame* f = m_handle->frame.get();
    f->nb_samples = m_handle->frameSize;
    f->format = AV_SAMPLE_FMT_FLTP;
    f->sample_rate = rate;
    // av_frame_get_buffer works out the allocation from the sample count, format and channel
    // layout, so these must be set first.
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
        throw openError();
}

// Defined here because unique_ptr needs the complete Handle to delete it.
AacStreamEncoder::~AacStreamEncoder() = default;

bool AacStreamEncoder::encode(const float* samples, qint64 frames, const PacketSink& sink)
{
    Handle& h = *m_handle;
    bool ok = true;
    qint64 done = 0;
    // With a frame size of 1024 and 1000 samples waiting, a call with 2000 takes 24, then 1024,
    // and carries over 952.
    while (done < frames) {
        const int n = int(std::min<qint64>(frames - done, h.frameSize - h.fill));
        std::copy_n(samples + done, n, h.pending.data() + h.fill);
        h.fill += n;
        done += n;
        if (h.fill < h.frameSize)
            break;
        // Cleared before encoding, so a failed block is dropped and the loop goes on with the
        // samples after it.
        h.fill = 0;
        AVFrame* f = h.frame.get();
        // The encoder may still hold the previous frame's data.
        if (av_frame_make_writable(f) < 0) {
            ok = false;
            continue;
        }
        // The format is planar and the layout mono, so the first plane holds all samples.
        float* dst = reinterpret_cast<float*>(f->extended_data[0]);
        // The encoder has no clipping of its own.
        for (int i = 0; i < h.frameSize; ++i)
            dst[i] = std::clamp(h.pending[size_t(i)], -1.0f, 1.0f);
        f->pts = h.samplesSent;
        h.samplesSent += h.frameSize;
        if (avcodec_send_frame(h.codec.get(), f) < 0) {
            ok = false;
            continue;
        }
        // One frame may yield no packet or several; EAGAIN means the encoder wants more input
        // first.
        while (true) {
            const int rc = avcodec_receive_packet(h.codec.get(), h.packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                break;
            if (rc < 0) {
                ok = false;
                break;
            }
            // The data may be released as soon as the sink returns, so a sink that needs it longer
            // must copy it.
            sink(reinterpret_cast<const char*>(h.packet->data), h.packet->size);
            av_packet_unref(h.packet.get());
        }
    }
    return ok;
}
