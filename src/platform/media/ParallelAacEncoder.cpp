#include "platform/media/ParallelAacEncoder.h"

#include "platform/AudioFileReader.h"
#include "platform/FFmpegHandles.h"
#include "platform/QuiltraError.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace media
{

namespace
{

constexpr int kFrame = 1024; // samples per AAC frame

QuiltraError aacError()
{
    return QuiltraError(
        QStringLiteral("Media"), 12, QStringLiteral("AAC の音声ファイルを書き込めませんでした"));
}

struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

using Packets = std::vector<std::unique_ptr<AVPacket, PacketFree>>;

// The native AAC encoder with AudioFileWriter's settings.
std::unique_ptr<AVCodecContext, CodecCloser> openEncoder(
    int rate, int channels, int bitRate, bool globalHeader)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        throw aacError();
    std::unique_ptr<AVCodecContext, CodecCloser> c(avcodec_alloc_context3(codec));
    if (!c)
        throw aacError();
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = rate;
    av_channel_layout_default(&c->ch_layout, channels);
    c->bit_rate = bitRate;
    c->time_base = AVRational { 1, rate };
    if (globalHeader)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Without noise substitution every decode gives the same samples.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "aac_pns", "0", 0);
    const int opened = avcodec_open2(c.get(), codec, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw aacError();
    return c;
}

struct Stretch {
    qint64 from = 0; // samples fed to the encoder
    qint64 to = 0;
    qint64 keepFrom = 0; // packet times kept (samples of the whole programme)
    qint64 keepTo = 0;
};

// Encodes samples [from, to) of the file and returns the packets whose times fall in
// [keepFrom, keepTo), timed on the whole programme.
Packets encodeStretch(const QString& path, const ParallelAacSettings& settings, int rate,
    int channels, bool globalHeader, const Stretch& stretch)
{
    AudioFileReader reader(path);
    reader.seek(stretch.from);
    auto codec = openEncoder(rate, channels, settings.bitRate, globalHeader);
    // One frame for the whole stretch: the encoder copies what it is sent, so the
    // samples are read straight into the frame's planes each time.
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!frame || !packet)
        throw aacError();
    frame->nb_samples = kFrame;
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->sample_rate = rate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0
        || av_frame_get_buffer(frame.get(), 0) < 0)
        throw aacError();
    std::vector<float*> shifted(static_cast<size_t>(channels));

    Packets kept;
    auto receive = [&] {
        for (;;) {
            const int got = avcodec_receive_packet(codec.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                throw aacError();
            const qint64 at = stretch.from + packet->pts;
            if (at >= stretch.keepFrom && at < stretch.keepTo) {
                std::unique_ptr<AVPacket, PacketFree> copy(av_packet_alloc());
                if (!copy)
                    throw aacError();
                av_packet_move_ref(copy.get(), packet.get());
                copy->pts = copy->dts = at;
                kept.push_back(std::move(copy));
            } else {
                av_packet_unref(packet.get());
            }
        }
    };

    for (qint64 position = stretch.from; position < stretch.to;) {
        // Whole frames until the end: only the last may be short.
        const qint64 want = std::min<qint64>(kFrame, stretch.to - position);
        frame->nb_samples = kFrame;
        if (av_frame_make_writable(frame.get()) < 0)
            throw aacError();
        qint64 n = 0;
        while (n < want) {
            for (int c = 0; c < channels; ++c)
                shifted[size_t(c)] = reinterpret_cast<float*>(frame->extended_data[c]) + n;
            const qint64 got = reader.read(shifted.data(), want - n);
            if (got <= 0)
                break;
            n += got;
        }
        if (n <= 0)
            break;
        frame->nb_samples = int(n);
        for (int c = 0; c < channels; ++c) {
            float* samples = reinterpret_cast<float*>(frame->extended_data[c]);
            // The encoder has no clipping of its own.
            for (qint64 i = 0; i < n; ++i)
                samples[i] = std::clamp(samples[i] * settings.gain, -1.0f, 1.0f);
        }
        frame->pts = position - stretch.from;
        position += n;
        if (avcodec_send_frame(codec.get(), frame.get()) < 0)
            throw aacError();
        receive();
    }
    if (avcodec_send_frame(codec.get(), nullptr) < 0)
        throw aacError();
    receive();
    return kept;
}

} // namespace

void encodeAacInParallel(
    const QString& pcmPath, const QString& output, const ParallelAacSettings& settings)
{
    av_log_set_level(AV_LOG_FATAL);
    qint64 total = 0;
    int rate = 0;
    int channels = 0;
    {
        AudioFileReader probe(pcmPath);
        total = probe.frameCount();
        rate = int(std::lround(probe.sampleRate()));
        channels = probe.channelCount();
    }
    if (rate <= 0 || channels <= 0)
        throw aacError();

    const QByteArray url = "file:" + QFile::encodeName(output);
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "ipod", url.constData()) < 0 || !raw)
        throw aacError();
    std::unique_ptr<AVFormatContext, OutputCloser> out(raw);
    const bool globalHeader = out->oformat->flags & AVFMT_GLOBALHEADER;
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!stream)
        throw aacError();
    {
        const auto model = openEncoder(rate, channels, settings.bitRate, globalHeader);
        if (avcodec_parameters_from_context(stream->codecpar, model.get()) < 0)
            throw aacError();
    }
    stream->time_base = AVRational { 1, rate };
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avio_open2(&out->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw aacError();
    // The edit list in samples keeps the exact length.
    AVDictionary* muxOptions = nullptr;
    av_dict_set_int(&muxOptions, "movie_timescale", rate, 0);
    const int headerWritten = avformat_write_header(out.get(), &muxOptions);
    av_dict_free(&muxOptions);
    if (headerWritten < 0)
        throw aacError();

    // Stretch k keeps the packets of its own samples: packet times run one frame
    // ahead of the samples they complete (the encoder's priming).
    const qint64 length = qint64(std::max(1, settings.stretchFrames)) * kFrame;
    const qint64 context = qint64(std::max(2, settings.contextFrames)) * kFrame;
    const qint64 count = std::max<qint64>(1, (total + length - 1) / length);
    auto stretchAt = [&](qint64 k) {
        const qint64 start = k * length;
        const qint64 end = std::min(total, start + length);
        Stretch s;
        s.from = std::max<qint64>(0, start - context);
        s.to = std::min(total, end + context);
        s.keepFrom = k == 0 ? std::numeric_limits<qint64>::min() : start - kFrame;
        s.keepTo = k == count - 1 ? std::numeric_limits<qint64>::max() : end - kFrame;
        return s;
    };
    const int threads = int(std::min<qint64>(count,
        settings.threads > 0 ? settings.threads : std::max(1, QThread::idealThreadCount())));

    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::optional<Packets>> done(static_cast<size_t>(count));
    qint64 next = 0;
    qint64 written = 0;
    std::exception_ptr failure;
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w) {
        workers.emplace_back([&] {
            for (;;) {
                qint64 k = 0;
                {
                    std::unique_lock<std::mutex> guard(lock);
                    // At most two stretches per thread wait to be written.
                    changed.wait(guard, [&] { return failure || next < written + 2 * threads; });
                    if (failure || next >= count)
                        return;
                    k = next++;
                }
                try {
                    Packets packets = encodeStretch(
                        pcmPath, settings, rate, channels, globalHeader, stretchAt(k));
                    const std::lock_guard<std::mutex> guard(lock);
                    done[size_t(k)] = std::move(packets);
                } catch (...) {
                    const std::lock_guard<std::mutex> guard(lock);
                    if (!failure)
                        failure = std::current_exception();
                }
                changed.notify_all();
            }
        });
    }
    struct Joined {
        std::vector<std::thread>& threads;
        std::mutex& lock;
        std::condition_variable& changed;
        std::exception_ptr& failure;
        ~Joined()
        {
            {
                const std::lock_guard<std::mutex> guard(lock);
                if (!failure)
                    failure = std::make_exception_ptr(aacError());
            }
            changed.notify_all();
            for (std::thread& t : threads)
                t.join();
        }
    };

    {
        const Joined joined { workers, lock, changed, failure };
        for (qint64 k = 0; k < count; ++k) {
            Packets packets;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return failure || done[size_t(k)].has_value(); });
                if (failure)
                    std::rethrow_exception(failure);
                packets = std::move(*done[size_t(k)]);
                done[size_t(k)].reset();
            }
            for (auto& packet : packets) {
                packet->stream_index = stream->index;
                av_packet_rescale_ts(packet.get(), AVRational { 1, rate }, stream->time_base);
                if (av_interleaved_write_frame(out.get(), packet.get()) < 0)
                    throw aacError();
            }
            {
                const std::lock_guard<std::mutex> guard(lock);
                written = k + 1;
            }
            changed.notify_all();
        }
    }
    if (av_write_trailer(out.get()) < 0 || avio_closep(&out->pb) < 0)
        throw aacError();
}

} // namespace media
