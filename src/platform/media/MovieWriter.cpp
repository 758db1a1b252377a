#include "platform/media/MovieWriter.h"

#include "platform/FFmpegHandles.h"
#include "platform/QuiltraError.h"
#include "platform/media/FFmpegScaler.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace media
{

namespace
{

const QString kDomain = QStringLiteral("Media");

struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

QuiltraError writeError(const QString& what)
{
    return QuiltraError(
        kDomain, 10, QStringLiteral("動画ファイルを書き込めませんでした(%1)").arg(what));
}

QuiltraError encoderError(const char* name)
{
    return QuiltraError(
        kDomain, 11, QStringLiteral("エンコーダーを開けませんでした: %1").arg(QLatin1String(name)));
}

} // namespace

struct MovieWriter::State {
    std::unique_ptr<AVFormatContext, OutputCloser> out;
    std::unique_ptr<AVCodecContext, CodecCloser> video;
    std::unique_ptr<AVCodecContext, CodecCloser> audio;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    std::unique_ptr<AVFrame, FrameFree> picture;
    std::unique_ptr<AVPacket, PacketFree> videoPacket;
    FFmpegScaler scaler;
    qint64 frames = 0;

    std::unique_ptr<AVFrame, FrameFree> sound;
    std::unique_ptr<AVPacket, PacketFree> audioPacket;
    std::vector<std::vector<float>> pending;
    int pendingFill = 0;
    int audioFrameSize = 1024;
    qint64 samples = 0;

    std::mutex muxing;
    bool finished = false;

    void writePackets(AVCodecContext* codec, AVStream* stream, AVPacket* packet)
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                throw writeError(QStringLiteral("encode"));
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            int written = 0;
            {
                const std::lock_guard<std::mutex> lock(muxing);
                written = av_interleaved_write_frame(out.get(), packet);
            }
            av_packet_unref(packet);
            if (written < 0)
                throw writeError(QStringLiteral("mux"));
        }
    }

    void sendSound(bool flush)
    {
        if (pendingFill > 0) {
            av_frame_unref(sound.get());
            sound->nb_samples = pendingFill;
            sound->format = AV_SAMPLE_FMT_FLTP;
            sound->sample_rate = kAudioRate;
            if (av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout) < 0
                || av_frame_get_buffer(sound.get(), 0) < 0)
                throw writeError(QStringLiteral("audio"));
            for (int c = 0; c < kAudioChannels; ++c)
                std::memcpy(sound->extended_data[c], pending[size_t(c)].data(),
                    size_t(pendingFill) * sizeof(float));
            sound->pts = samples;
            samples += pendingFill;
            pendingFill = 0;
            if (avcodec_send_frame(audio.get(), sound.get()) < 0)
                throw writeError(QStringLiteral("audio"));
            writePackets(audio.get(), audioStream, audioPacket.get());
        }
        if (flush) {
            if (avcodec_send_frame(audio.get(), nullptr) < 0)
                throw writeError(QStringLiteral("audio"));
            writePackets(audio.get(), audioStream, audioPacket.get());
        }
    }
};

MovieWriter::MovieWriter(const QString& path, const MovieSettings& settings)
    : m_settings(settings)
    , m_state(std::make_unique<State>())
{
    State& s = *m_state;
    av_log_set_level(AV_LOG_FATAL);
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2
        || settings.framesPerSecond <= 0)
        throw writeError(QStringLiteral("size"));
    const QByteArray url = "file:" + QFile::encodeName(path);
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", url.constData()) < 0 || !raw)
        throw writeError(QStringLiteral("mp4"));
    s.out.reset(raw);
    const bool globalHeader = s.out->oformat->flags & AVFMT_GLOBALHEADER;

    const char* encoderName = settings.hevc ? "libx265" : "libx264";
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
        throw encoderError(encoderName);
    s.video.reset(avcodec_alloc_context3(encoder));
    if (!s.video)
        throw encoderError(encoderName);
    AVCodecContext& v = *s.video;
    v.width = settings.width;
    v.height = settings.height;
    v.pix_fmt = AV_PIX_FMT_YUV420P;
    v.time_base = AVRational { 1, settings.framesPerSecond };
    v.framerate = AVRational { settings.framesPerSecond, 1 };
    // x264 and x265 put the next key frame one frame after a full group, so a group
    // of interval − 1 keeps key frames at most interval frames apart.
    v.gop_size = std::max(1, settings.keyFrameInterval - 1);
    v.bit_rate = settings.videoBitRate;
    v.color_range = AVCOL_RANGE_MPEG;
    // As many encoding threads as the encoder finds good for this machine (libavcodec's
    // default is one, which leaves x264 on a single core). Each frame thread starts a
    // frame before the rate control hears of the ones before it; on a movie of under a
    // minute that lag is a large share of it and the average rate overshoots (x264's
    // dozen threads doubled 5 Mb/s on a 4 s clip), so such movies take at most four.
    const bool shortMovie = settings.expectedFrames > 0
        && settings.expectedFrames < qint64(60) * settings.framesPerSecond;
    v.thread_count = shortMovie ? std::clamp(QThread::idealThreadCount(), 1, 4) : 0;
    if (globalHeader)
        v.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const QByteArray preset = settings.preset.toLatin1();
    av_opt_set(v.priv_data, "preset", preset.constData(), 0);
    if (settings.hevc)
        // Closed groups: every key frame is a point a player can start from.
        av_opt_set(v.priv_data, "x265-params", "log-level=error:open-gop=0", 0);
    if (avcodec_open2(&v, encoder, nullptr) < 0)
        throw encoderError(encoderName);
    s.videoStream = avformat_new_stream(s.out.get(), nullptr);
    if (!s.videoStream || avcodec_parameters_from_context(s.videoStream->codecpar, &v) < 0)
        throw writeError(QStringLiteral("video"));
    if (settings.hevc)
        s.videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    s.videoStream->time_base = v.time_base;
    s.videoStream->avg_frame_rate = v.framerate;

    if (settings.audioBitRate) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            throw encoderError("aac");
        s.audio.reset(avcodec_alloc_context3(aac));
        if (!s.audio)
            throw encoderError("aac");
        AVCodecContext& a = *s.audio;
        a.sample_fmt = AV_SAMPLE_FMT_FLTP;
        a.sample_rate = kAudioRate;
        av_channel_layout_default(&a.ch_layout, kAudioChannels);
        a.bit_rate = *settings.audioBitRate;
        a.time_base = AVRational { 1, kAudioRate };
        if (globalHeader)
            a.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(&a, aac, nullptr) < 0)
            throw encoderError("aac");
        s.audioStream = avformat_new_stream(s.out.get(), nullptr);
        if (!s.audioStream || avcodec_parameters_from_context(s.audioStream->codecpar, &a) < 0)
            throw writeError(QStringLiteral("audio"));
        s.audioStream->time_base = a.time_base;
        s.audioFrameSize = a.frame_size > 0 ? a.frame_size : 1024;
        s.pending.assign(kAudioChannels, std::vector<float>(size_t(s.audioFrameSize)));
        s.sound.reset(av_frame_alloc());
        s.audioPacket.reset(av_packet_alloc());
        if (!s.sound || !s.audioPacket)
            throw writeError(QStringLiteral("audio"));
    }

    s.picture.reset(av_frame_alloc());
    s.videoPacket.reset(av_packet_alloc());
    if (!s.picture || !s.videoPacket)
        throw writeError(QStringLiteral("video"));
    s.picture->format = v.pix_fmt;
    s.picture->width = v.width;
    s.picture->height = v.height;
    if (av_frame_get_buffer(s.picture.get(), 0) < 0)
        throw writeError(QStringLiteral("video"));

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = avio_open2(&s.out->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw writeError(QStringLiteral("open"));
    if (avformat_write_header(s.out.get(), nullptr) < 0)
        throw writeError(QStringLiteral("header"));
}

MovieWriter::~MovieWriter() = default;

qint64 MovieWriter::framesWritten() const
{
    return m_state->frames;
}

void MovieWriter::writeVideo(const QImage& frame)
{
    State& s = *m_state;
    if (s.finished || frame.isNull())
        throw writeError(QStringLiteral("frame"));
    const QImage source = frame.format() == QImage::Format_ARGB32_Premultiplied
            || frame.format() == QImage::Format_ARGB32 || frame.format() == QImage::Format_RGB32
        ? frame
        : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    SwsContext* convert = s.scaler.get(source.width(), source.height(), AV_PIX_FMT_BGRA,
        m_settings.width, m_settings.height, AV_PIX_FMT_YUV420P);
    if (!convert || av_frame_make_writable(s.picture.get()) < 0)
        throw writeError(QStringLiteral("frame"));
    const uint8_t* planes[4] = { source.constBits(), nullptr, nullptr, nullptr };
    const int strides[4] = { int(source.bytesPerLine()), 0, 0, 0 };
    sws_scale(convert, planes, strides, 0, source.height(), s.picture->data, s.picture->linesize);
    s.picture->pts = s.frames++;
    if (avcodec_send_frame(s.video.get(), s.picture.get()) < 0)
        throw writeError(QStringLiteral("encode"));
    s.writePackets(s.video.get(), s.videoStream, s.videoPacket.get());
}

void MovieWriter::writeVideo(const VideoPicture& picture)
{
    State& s = *m_state;
    if (s.finished || picture.isNull())
        throw writeError(QStringLiteral("frame"));
    if (!picture.isYuv420() || picture.size() != QSize(m_settings.width, m_settings.height)) {
        SwsContext* convert = s.scaler.get(picture.size().width(), picture.size().height(),
            picture.frame()->format, m_settings.width, m_settings.height, AV_PIX_FMT_YUV420P);
        if (!convert || av_frame_make_writable(s.picture.get()) < 0)
            throw writeError(QStringLiteral("frame"));
        sws_scale(convert, picture.frame()->data, picture.frame()->linesize, 0,
            picture.size().height(), s.picture->data, s.picture->linesize);
        s.picture->pts = s.frames++;
        if (avcodec_send_frame(s.video.get(), s.picture.get()) < 0)
            throw writeError(QStringLiteral("encode"));
    } else {
        // The encoder copies the pixels it keeps, so a reference is enough. Only the
        // pixels are taken: the decoder's side data and frame types stay behind.
        const AVFrame* source = picture.frame();
        std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
        if (!frame)
            throw writeError(QStringLiteral("frame"));
        frame->format = source->format;
        frame->width = source->width;
        frame->height = source->height;
        frame->color_range = AVCOL_RANGE_MPEG;
        for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
            frame->data[i] = source->data[i];
            frame->linesize[i] = source->linesize[i];
            if (source->buf[i] && !(frame->buf[i] = av_buffer_ref(source->buf[i])))
                throw writeError(QStringLiteral("frame"));
        }
        frame->pts = s.frames++;
        if (avcodec_send_frame(s.video.get(), frame.get()) < 0)
            throw writeError(QStringLiteral("encode"));
    }
    s.writePackets(s.video.get(), s.videoStream, s.videoPacket.get());
}

void MovieWriter::writeAudio(const float* const* channels, qint64 frames)
{
    State& s = *m_state;
    if (!s.audio)
        return;
    if (s.finished)
        throw writeError(QStringLiteral("audio"));
    qint64 done = 0;
    while (done < frames) {
        const int n = int(std::min<qint64>(frames - done, s.audioFrameSize - s.pendingFill));
        for (int c = 0; c < kAudioChannels; ++c)
            std::memcpy(s.pending[size_t(c)].data() + s.pendingFill, channels[c] + done,
                size_t(n) * sizeof(float));
        s.pendingFill += n;
        done += n;
        if (s.pendingFill == s.audioFrameSize)
            s.sendSound(false);
    }
}

void MovieWriter::finish()
{
    State& s = *m_state;
    if (s.finished)
        return;
    s.finished = true;
    if (avcodec_send_frame(s.video.get(), nullptr) < 0)
        throw writeError(QStringLiteral("encode"));
    s.writePackets(s.video.get(), s.videoStream, s.videoPacket.get());
    if (s.audio)
        s.sendSound(true);
    const std::lock_guard<std::mutex> lock(s.muxing);
    if (av_write_trailer(s.out.get()) < 0 || avio_closep(&s.out->pb) < 0)
        throw writeError(QStringLiteral("trailer"));
}

} // namespace media
