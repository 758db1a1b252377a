// FFmpeg side of AudioFileWriter: AAC in an M4A file. The encoder's priming and
// the final frame's padding are recorded by the muxer (edit list), so a reader
// gets back exactly the frames that were written.

#include "platform/AudioFileErrors.h"
#include "platform/FFmpegHandles.h"
#include "platform/AudioFileWriterBackends.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

class AacWriter final : public AudioFileWriter::Backend {
public:
    AacWriter(const QString& path, const AudioFileFormat& format)
        : m_path(path), m_channels(format.channelCount)
    {
        av_log_set_level(AV_LOG_FATAL);
        const QByteArray url = "file:" + QFile::encodeName(path);
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "ipod", url.constData()) < 0 || !raw)
            throw audiofile::writeError(path);
        m_out.reset(raw);

        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            throw audiofile::unsupportedWriteFormat(path);
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec)
            throw audiofile::writeError(path);
        const int rate = int(std::lround(format.sampleRate));
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = rate;
        av_channel_layout_default(&m_codec->ch_layout, m_channels);
        m_codec->bit_rate = format.bitRate > 0 ? format.bitRate : 192000;
        m_codec->time_base = AVRational{1, rate};
        if (m_out->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        // Without noise substitution every decode of the file, from any seek
        // point, gives the same samples.
        AVDictionary* codecOptions = nullptr;
        av_dict_set(&codecOptions, "aac_pns", "0", 0);
        const int codecOpened = avcodec_open2(m_codec.get(), codec, &codecOptions);
        av_dict_free(&codecOptions);
        if (codecOpened < 0)
            throw audiofile::unsupportedWriteFormat(path);

        m_stream = avformat_new_stream(m_out.get(), nullptr);
        if (!m_stream || avcodec_parameters_from_context(m_stream->codecpar, m_codec.get()) < 0)
            throw audiofile::writeError(path);
        m_stream->time_base = m_codec->time_base;

        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened = avio_open2(&m_out->pb, url.constData(), AVIO_FLAG_WRITE, nullptr,
                                      &options);
        av_dict_free(&options);
        if (opened < 0)
            throw audiofile::writeError(path);
        // The edit list is counted in the movie's time scale; at the sample rate it
        // keeps the exact length instead of rounding it to milliseconds.
        AVDictionary* muxOptions = nullptr;
        av_dict_set_int(&muxOptions, "movie_timescale", rate, 0);
        const int headerWritten = avformat_write_header(m_out.get(), &muxOptions);
        av_dict_free(&muxOptions);
        if (headerWritten < 0)
            throw audiofile::writeError(path);

        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;
        m_pending.assign(size_t(m_channels), std::vector<float>(size_t(m_frameSize)));
        m_frame.reset(av_frame_alloc());
        m_packet.reset(av_packet_alloc());
        if (!m_frame || !m_packet)
            throw audiofile::writeError(path);
    }

    void write(const float* const* in, qint64 frames) override
    {
        qint64 done = 0;
        while (done < frames) {
            const int n = int(std::min<qint64>(frames - done, m_frameSize - m_fill));
            for (int c = 0; c < m_channels; ++c)
                std::memcpy(m_pending[size_t(c)].data() + m_fill, in[c] + done,
                            size_t(n) * sizeof(float));
            m_fill += n;
            done += n;
            if (m_fill == m_frameSize)
                sendPending();
        }
    }

    void close() override
    {
        if (m_closed)
            return;
        m_closed = true;
        if (m_fill > 0)
            sendPending();
        if (avcodec_send_frame(m_codec.get(), nullptr) < 0)
            throw audiofile::writeError(m_path);
        drain();
        if (av_write_trailer(m_out.get()) < 0)
            throw audiofile::writeError(m_path);
        if (avio_closep(&m_out->pb) < 0)
            throw audiofile::writeError(m_path);
    }

private:
    void sendPending()
    {
        av_frame_unref(m_frame.get());
        m_frame->nb_samples = m_fill;
        m_frame->format = AV_SAMPLE_FMT_FLTP;
        m_frame->sample_rate = m_codec->sample_rate;
        if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0
            || av_frame_get_buffer(m_frame.get(), 0) < 0)
            throw audiofile::writeError(m_path);
        for (int c = 0; c < m_channels; ++c) {
            float* dst = reinterpret_cast<float*>(m_frame->extended_data[c]);
            const float* src = m_pending[size_t(c)].data();
            // The encoder has no clipping of its own.
            for (int i = 0; i < m_fill; ++i)
                dst[i] = std::clamp(src[i], -1.0f, 1.0f);
        }
        m_frame->pts = m_samplesSent;
        m_samplesSent += m_fill;
        m_fill = 0;
        if (avcodec_send_frame(m_codec.get(), m_frame.get()) < 0)
            throw audiofile::writeError(m_path);
        drain();
    }

    void drain()
    {
        while (true) {
            const int rc = avcodec_receive_packet(m_codec.get(), m_packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0)
                throw audiofile::writeError(m_path);
            av_packet_rescale_ts(m_packet.get(), m_codec->time_base, m_stream->time_base);
            m_packet->stream_index = m_stream->index;
            if (av_interleaved_write_frame(m_out.get(), m_packet.get()) < 0)
                throw audiofile::writeError(m_path);
        }
    }

    QString m_path;
    int m_channels = 0;
    std::unique_ptr<AVFormatContext, OutputCloser> m_out;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    AVStream* m_stream = nullptr;
    int m_frameSize = 1024;
    int m_fill = 0;
    int64_t m_samplesSent = 0;
    std::vector<std::vector<float>> m_pending;
    bool m_closed = false;
};

} // namespace

namespace audiofile {

std::unique_ptr<AudioFileWriter::Backend> createAacWriter(const QString& path,
                                                          const AudioFileFormat& format)
{
    return std::make_unique<AacWriter>(path, format);
}

} // namespace audiofile
