// FFmpeg side of AudioFileReader: compressed audio and the sound of movies.
//
// At open every packet of the audio stream is listed once (demuxing only). The
// list gives each packet's place in the output, after the encoder's priming and
// padding (skip-samples side data and packet durations, which is how edit lists
// reach us) are taken off. The frame count is exact, and a seek starts decoding a
// few packets early and drops what comes before the target, so the samples equal
// those of a decode from the start. A stream that starts after the movie's earliest
// stream is preceded by that much silence, so frame 0 is the movie's start.

#include "platform/AudioFileBackends.h"
#include "platform/FFmpegHandles.h"
#include "platform/SafeFile.h"
#include "platform/AudioFileErrors.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/log.h>
}

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// The most channels taken from a stream FFmpeg decodes: AAC's own layouts end at 7.1.
// An AAC stream that declares more (in a program config element) is set up again by
// FFmpeg's decoder on every packet, at a cost that grows with its channels.
constexpr int kMostChannels = 8;

// Decoders that lean on earlier packets (overlap, bit reservoir, pre-roll) settle
// well within this many packets.
constexpr qint64 kPrerollPackets = 8;

struct PacketEntry {
    int64_t pos = -1;
    int64_t pts = AV_NOPTS_VALUE;
    int64_t outStart = 0; // output frame of the first kept sample
    int32_t skip = 0;     // decoded samples dropped at the front
    int32_t keep = 0;     // decoded samples kept after those
};

void quietLogs()
{
    static const bool once = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)once;
}

bool convertSamples(const AVFrame* f, int channels, int from, int count, float* const* out,
                    qint64 offset)
{
    // A stream may drop channels midway (joined files); those planes do not exist.
    if (f->ch_layout.nb_channels < channels)
        return false;
    const auto fmt = AVSampleFormat(f->format);
    const bool planar = av_sample_fmt_is_planar(fmt);
    for (int c = 0; c < channels; ++c) {
        float* dst = out[c] + offset;
        const uint8_t* plane = planar ? f->extended_data[c] : f->extended_data[0];
        const int stride = planar ? 1 : channels;
        const int lane = planar ? 0 : c;
        for (int i = 0; i < count; ++i) {
            const int idx = (from + i) * stride + lane;
            switch (av_get_packed_sample_fmt(fmt)) {
            case AV_SAMPLE_FMT_FLT:
                dst[i] = reinterpret_cast<const float*>(plane)[idx];
                break;
            case AV_SAMPLE_FMT_DBL:
                dst[i] = float(reinterpret_cast<const double*>(plane)[idx]);
                break;
            case AV_SAMPLE_FMT_S16:
                dst[i] = float(reinterpret_cast<const int16_t*>(plane)[idx]) / 32768.0f;
                break;
            case AV_SAMPLE_FMT_S32:
                dst[i] = float(double(reinterpret_cast<const int32_t*>(plane)[idx]) / 2147483648.0);
                break;
            case AV_SAMPLE_FMT_U8:
                dst[i] = (float(plane[idx]) - 128.0f) / 128.0f;
                break;
            default:
                return false;
            }
        }
    }
    return true;
}

class FFmpegBackend final : public AudioFileReader::Backend {
public:
    FFmpegBackend(const QString& path) : m_path(path) { quietLogs(); }

    void open(AudioFileFormat& format, qint64& frameCount)
    {
        // Media from outside may only name local regular files, never other protocols.
        if (!safefile::isRegularFile(m_path))
            throw audiofile::openError(m_path);
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const QByteArray url = "file:" + QFile::encodeName(m_path);
        AVFormatContext* raw = nullptr;
        const int rc = avformat_open_input(&raw, url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (rc < 0)
            throw audiofile::openError(m_path);
        m_format.reset(raw);
        if (avformat_find_stream_info(m_format.get(), nullptr) < 0)
            throw audiofile::openError(m_path);

        const AVCodec* codec = nullptr;
        m_stream = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_stream < 0 || !codec)
            throw audiofile::noSoundError(m_path);
        for (unsigned i = 0; i < m_format->nb_streams; ++i)
            if (int(i) != m_stream)
                m_format->streams[i]->discard = AVDISCARD_ALL;
        AVStream* st = m_format->streams[m_stream];

        m_decoder = codec;
        openDecoder();
        m_channels = m_codec->ch_layout.nb_channels;
        m_rate = m_codec->sample_rate;
        if (m_channels < 1 || m_rate < 1)
            throw audiofile::noSoundError(m_path);
        if (m_channels > kMostChannels)
            throw audiofile::tooManyChannelsError(m_path, m_channels, kMostChannels);

        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
        if (!m_packet || !m_frame)
            throw audiofile::openError(m_path);

        listPackets();
        rewind();
        m_lead = leadFrames();

        const QByteArray name(m_format->iformat->name);
        const bool mp4 = name.contains("mp4") || name.contains("mov");
        format.container = mp4 ? AudioFileFormat::Container::M4a
                               : AudioFileFormat::Container::Other;
        format.encoding = st->codecpar->codec_id == AV_CODEC_ID_AAC
                              ? AudioFileFormat::Encoding::Aac
                              : AudioFileFormat::Encoding::Other;
        format.sampleRate = m_rate;
        format.channelCount = m_channels;
        format.bitRate = int(st->codecpar->bit_rate > 0 ? st->codecpar->bit_rate
                                                         : m_format->bit_rate);
        frameCount = m_lead + m_total;
    }

    // Frame 0 is the movie's start, so a sound that begins after the picture begins
    // with silence and stays in step with it.
    qint64 read(float* const* out, qint64 frames) override
    {
        qint64 done = 0;
        if (m_leadPos < m_lead) {
            done = std::min(m_lead - m_leadPos, frames);
            for (int c = 0; c < m_channels; ++c)
                std::fill_n(out[c], done, 0.0f);
            m_leadPos += done;
            if (done == frames)
                return done;
        }
        float* shifted[kMostChannels] = {};
        for (int c = 0; c < m_channels; ++c)
            shifted[c] = out[c] + done;
        return done + readDecoded(shifted, frames - done);
    }

    void seek(qint64 target) override
    {
        m_leadPos = std::clamp<qint64>(target, 0, m_lead);
        seekDecoded(std::max<qint64>(0, target - m_lead));
    }

private:
    // Frames between the movie's start (its earliest stream) and this stream's first
    // sample; 0 for a file of sound alone.
    qint64 leadFrames() const
    {
        const AVStream* st = m_format->streams[m_stream];
        if (m_format->start_time == AV_NOPTS_VALUE || st->start_time == AV_NOPTS_VALUE)
            return 0;
        const double lead = double(st->start_time) * av_q2d(st->time_base)
            - double(m_format->start_time) / AV_TIME_BASE;
        // A day at most: a stamp from the file must not make hours of silence up.
        constexpr double kLongest = 86400;
        if (!(lead > 0))
            return 0;
        return qint64(std::llround(std::min(lead, kLongest) * m_rate));
    }

    qint64 readDecoded(float* const* out, qint64 frames)
    {
        qint64 done = 0;
        while (done < frames) {
            if (!m_haveFrame && !decodeNext())
                break;
            const PacketEntry& e = m_packets[size_t(m_frameIndex)];
            const int avail = std::max(0, std::min<int>(e.keep, m_frame->nb_samples - e.skip));
            const qint64 frameEnd = e.outStart + avail;
            if (m_pos >= frameEnd) {
                dropFrame();
                continue;
            }
            if (m_pos < e.outStart) {
                // A packet the decoder refused: keep the timeline with silence.
                const qint64 gap = std::min(e.outStart - m_pos, frames - done);
                for (int c = 0; c < m_channels; ++c)
                    std::fill_n(out[c] + done, gap, 0.0f);
                done += gap;
                m_pos += gap;
                continue;
            }
            const int from = e.skip + int(m_pos - e.outStart);
            const int count = int(std::min<qint64>(frameEnd - m_pos, frames - done));
            if (!convertSamples(m_frame.get(), m_channels, from, count, out, done))
                throw audiofile::readError(m_path);
            done += count;
            m_pos += count;
        }
        return done;
    }

    void seekDecoded(qint64 target)
    {
        // Close ahead: decoding forward is cheaper than seeking and exact anyway.
        if (target >= m_pos && target - m_pos < m_rate) {
            m_pos = target;
            return;
        }
        const qint64 k = packetHolding(target);
        const qint64 start = std::max<qint64>(0, k - kPrerollPackets);
        if (!seekDemuxer(start))
            rewind();
        m_pos = target;
    }

    void listPackets()
    {
        const AVStream* st = m_format->streams[m_stream];
        const AVRational samples{1, m_rate};
        int64_t carrySkip = 0;
        int64_t out = 0;
        while (true) {
            const int rc = av_read_frame(m_format.get(), m_packet.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                throw audiofile::readError(m_path);
            if (m_packet->stream_index != m_stream) {
                av_packet_unref(m_packet.get());
                continue;
            }
            PacketEntry e;
            e.pos = m_packet->pos;
            e.pts = m_packet->pts;
            int64_t duration = m_packet->duration > 0
                                   ? av_rescale_q(m_packet->duration, st->time_base, samples)
                                   : 0;
            // Stamps coarser than a sample (Matroska's milliseconds) give durations
            // that are rounded, not the samples a packet holds.
            if (duration <= 0 || av_cmp_q(st->time_base, samples) > 0)
                m_needsMeasuring = true;
            int64_t skip = carrySkip;
            int64_t discard = 0;
            size_t size = 0;
            if (const uint8_t* sd = av_packet_get_side_data(m_packet.get(),
                                                            AV_PKT_DATA_SKIP_SAMPLES, &size);
                sd && size >= 10) {
                skip += AV_RL32(sd);
                discard = AV_RL32(sd + 4);
            }
            // Unknown durations are measured later; keep the whole skip for then.
            const int64_t taken = duration > 0 ? std::min(skip, duration) : skip;
            carrySkip = skip - taken;
            // Side data comes from the file: a count beyond int32 would wrap negative
            // and point the sample copy outside the frame.
            e.skip = int32_t(std::clamp<int64_t>(taken, 0, INT32_MAX));
            e.keep = int32_t(std::clamp<int64_t>(duration - taken - discard, 0, INT32_MAX));
            e.outStart = out;
            out += e.keep;
            m_packets.push_back(e);
            av_packet_unref(m_packet.get());
        }
        m_byteSeeks = byteSeekFindsPackets();
        if (m_needsMeasuring)
            measureByDecoding();
        else
            m_total = out;
        if (m_packets.empty())
            throw audiofile::noSoundError(m_path);
    }

    // Streams without packet durations: decode once and count what comes out.
    void measureByDecoding()
    {
        std::vector<int64_t> decoded(m_packets.size(), 0);
        rewind();
        while (decodeNext()) {
            decoded[size_t(m_frameIndex)] += m_frame->nb_samples;
            dropFrame();
        }
        int64_t out = 0;
        for (size_t i = 0; i < m_packets.size(); ++i) {
            PacketEntry& e = m_packets[i];
            const int64_t n = decoded[i];
            e.skip = int32_t(std::min<int64_t>(e.skip, n));
            e.keep = int32_t(n - e.skip);
            e.outStart = out;
            out += e.keep;
        }
        m_total = out;
    }

    // Whether a seek to a listed packet's byte position reads that packet next. A
    // Matroska demuxer cannot pick up inside a cluster and reads nothing more.
    bool byteSeekFindsPackets()
    {
        if ((m_format->iformat->flags & AVFMT_NO_BYTE_SEEK) || m_packets.empty()
            || m_packets.front().pos < 0)
            return false;
        if (av_seek_frame(m_format.get(), -1, m_packets.front().pos, AVSEEK_FLAG_BYTE) < 0)
            return false;
        while (av_read_frame(m_format.get(), m_packet.get()) >= 0) {
            const bool ours = m_packet->stream_index == m_stream;
            const bool found = ours && m_packet->pos == m_packets.front().pos;
            av_packet_unref(m_packet.get());
            if (ours)
                return found;
        }
        return false;
    }

    qint64 packetHolding(qint64 frame) const
    {
        // Last packet whose kept samples start at or before frame.
        auto it = std::upper_bound(m_packets.begin(), m_packets.end(), frame,
                                   [](qint64 f, const PacketEntry& e) { return f < e.outStart; });
        return std::max<qint64>(0, qint64(it - m_packets.begin()) - 1);
    }

    void openDecoder()
    {
        // A fresh decoder per seek: flushing keeps state (noise generators) that
        // would make the same packets decode differently the second time.
        const AVStream* st = m_format->streams[m_stream];
        m_codec.reset(avcodec_alloc_context3(m_decoder));
        if (!m_codec || avcodec_parameters_to_context(m_codec.get(), st->codecpar) < 0)
            throw audiofile::openError(m_path);
        // Priming and padding are taken off by our own packet list.
        m_codec->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
        m_codec->pkt_timebase = st->time_base;
        if (avcodec_open2(m_codec.get(), m_decoder, nullptr) < 0)
            throw audiofile::openError(m_path);
    }

    void resetDecoder(qint64 start)
    {
        openDecoder();
        dropFrame();
        m_flushed = false;
        m_nextPacket = -1;
        m_seekLimit = start + kPrerollPackets / 2;
        m_rewound = start == 0;
    }

    void rewind()
    {
        if (!seekDemuxer(0)
            && avformat_seek_file(m_format.get(), m_stream, INT64_MIN, 0, INT64_MAX, 0) < 0)
            throw audiofile::readError(m_path);
        resetDecoder(0);
        m_pos = 0;
    }

    bool seekDemuxer(qint64 start)
    {
        if (start >= qint64(m_packets.size()))
            return false;
        const PacketEntry& e = m_packets[size_t(start)];
        int rc = -1;
        if (m_byteSeeks && e.pos >= 0)
            rc = av_seek_frame(m_format.get(), -1, e.pos, AVSEEK_FLAG_BYTE);
        else if (e.pts != AV_NOPTS_VALUE)
            rc = av_seek_frame(m_format.get(), m_stream, e.pts, AVSEEK_FLAG_BACKWARD);
        if (rc < 0)
            return false;
        resetDecoder(start);
        return true;
    }

    // Which listed packet this is; -1 when it cannot be told.
    qint64 identify(const AVPacket* p) const
    {
        if (m_nextPacket >= 0 && m_nextPacket < qint64(m_packets.size())) {
            const PacketEntry& e = m_packets[size_t(m_nextPacket)];
            if ((p->pos < 0 || e.pos < 0 || p->pos == e.pos))
                return m_nextPacket;
        }
        if (p->pos < 0) {
            if (p->pts == AV_NOPTS_VALUE)
                return -1;
            auto it = std::lower_bound(
                m_packets.begin(), m_packets.end(), p->pts,
                [](const PacketEntry& e, int64_t pts) { return e.pts < pts; });
            if (it != m_packets.end() && it->pts == p->pts)
                return qint64(it - m_packets.begin());
            return -1;
        }
        auto it = std::lower_bound(m_packets.begin(), m_packets.end(), p->pos,
                                   [](const PacketEntry& e, int64_t pos) { return e.pos < pos; });
        if (it != m_packets.end() && it->pos == p->pos)
            return qint64(it - m_packets.begin());
        return -1;
    }

    bool decodeNext()
    {
        while (true) {
            const int rc = avcodec_receive_frame(m_codec.get(), m_frame.get());
            if (rc == 0) {
                // A stream may announce more channels midway; stop at the first such frame.
                if (m_frame->ch_layout.nb_channels > kMostChannels)
                    throw audiofile::tooManyChannelsError(
                        m_path, m_frame->ch_layout.nb_channels, kMostChannels);
                const int64_t index = m_frame->pts;
                if (index < 0 || index >= int64_t(m_packets.size())) {
                    av_frame_unref(m_frame.get());
                    continue;
                }
                m_frameIndex = index;
                m_haveFrame = true;
                return true;
            }
            if (rc == AVERROR_EOF)
                return false;
            if (rc != AVERROR(EAGAIN))
                throw audiofile::readError(m_path);
            if (m_flushed)
                return false;
            feedPacket();
        }
    }

    void feedPacket()
    {
        while (true) {
            const int rc = av_read_frame(m_format.get(), m_packet.get());
            if (rc == AVERROR_EOF || (rc < 0 && avio_feof(m_format->pb))) {
                avcodec_send_packet(m_codec.get(), nullptr);
                m_flushed = true;
                return;
            }
            if (rc < 0)
                throw audiofile::readError(m_path);
            if (m_packet->stream_index != m_stream) {
                av_packet_unref(m_packet.get());
                continue;
            }
            const qint64 index = identify(m_packet.get());
            if (index < 0) {
                // Not one of the listed packets (a header frame): leave it out.
                av_packet_unref(m_packet.get());
                continue;
            }
            if (m_nextPacket < 0 && index > m_seekLimit) {
                // Landed past the pre-roll: start over from the top, once.
                av_packet_unref(m_packet.get());
                if (m_rewound)
                    throw audiofile::readError(m_path);
                const qint64 target = m_pos;
                rewind();
                m_pos = target;
                continue;
            }
            m_nextPacket = index + 1;
            // The listed index travels through the decoder as the timestamp.
            m_packet->pts = index;
            m_packet->dts = index;
            const int sent = avcodec_send_packet(m_codec.get(), m_packet.get());
            av_packet_unref(m_packet.get());
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                throw audiofile::readError(m_path);
            return;
        }
    }

    void dropFrame()
    {
        if (m_frame)
            av_frame_unref(m_frame.get());
        m_haveFrame = false;
    }

    QString m_path;
    FormatPtr m_format;
    CodecPtr m_codec;
    PacketPtr m_packet;
    FramePtr m_frame;
    int m_stream = -1;
    int m_channels = 0;
    int m_rate = 0;
    std::vector<PacketEntry> m_packets;
    bool m_needsMeasuring = false;
    qint64 m_total = 0;
    qint64 m_lead = 0; // silent frames before the first sample
    qint64 m_leadPos = 0; // frames of the lead already read
    qint64 m_pos = 0;
    qint64 m_nextPacket = -1;
    qint64 m_seekLimit = 0;
    qint64 m_frameIndex = 0;
    bool m_haveFrame = false;
    bool m_flushed = false;
    bool m_rewound = false;
    bool m_byteSeeks = false;
    const AVCodec* m_decoder = nullptr;
};

} // namespace

namespace audiofile {

OpenedFile openWithFFmpeg(const QString& path)
{
    auto backend = std::make_unique<FFmpegBackend>(path);
    OpenedFile opened;
    backend->open(opened.format, opened.frameCount);
    opened.backend = std::move(backend);
    return opened;
}

} // namespace audiofile
