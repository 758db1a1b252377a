#include "platform/media/VideoReader.h"

#include "platform/SafeFile.h"
#include "platform/FFmpegHandles.h"
#include "platform/QuiltraError.h"
#include "platform/media/FFmpegScaler.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace media
{

namespace
{

const QString kDomain = QStringLiteral("Media");
// Frame times are rationals; asking for k/30 s must land on a frame stamped k/30.
constexpr double kTimeSlack = 0.0005;
// Decoding further than this is slower than seeking to the key frame before.
constexpr double kSeekAhead = 2.0;

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

QuiltraError notMedia()
{
    return QuiltraError(kDomain, 1, QStringLiteral("メディアファイルを読み込めませんでした。"));
}

QuiltraError decodeError()
{
    return QuiltraError(kDomain, 3, QStringLiteral("動画を読み込めませんでした。"));
}

DisplayTransform displayTransformOf(const AVStream* stream)
{
    const auto* matrix = reinterpret_cast<const int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix)
        return {};
    // 16.16 fixed point, rows (a b u) (c d v) (x y w).
    constexpr double kOne = 65536.0;
    return { matrix[0] / kOne, matrix[1] / kOne, matrix[3] / kOne, matrix[4] / kOne };
}

} // namespace

int imageOrientation(const DisplayTransform& t)
{
    // The matrix holds whole numbers in fixed point; anything else is not a plain turn.
    const auto is = [](double value, double wanted) { return std::abs(value - wanted) < 1e-4; };
    if (is(t.a, 0) && is(t.d, 0) && is(t.b, 1) && is(t.c, -1))
        return 6;
    if (is(t.a, 0) && is(t.d, 0) && is(t.b, -1) && is(t.c, 1))
        return 8;
    if (is(t.a, -1) && is(t.d, -1) && is(t.b, 0) && is(t.c, 0))
        return 3;
    return 1;
}

int clockwiseDegrees(int orientation)
{
    switch (orientation) {
    case 6:
        return 90;
    case 3:
        return 180;
    case 8:
        return 270;
    default:
        return 0;
    }
}

struct VideoReader::State {
    std::unique_ptr<AVFormatContext, InputCloser> input;
    std::unique_ptr<AVCodecContext, CodecCloser> codec;
    std::unique_ptr<AVPacket, PacketFree> packet;
    std::unique_ptr<AVFrame, FrameFree> current;
    std::unique_ptr<AVFrame, FrameFree> next;
    FFmpegScaler scaler;
    AVStream* stream = nullptr;
    double timeBase = 0;
    double startSeconds = 0;
    double frameRate = 0;
    double duration = 0;
    DisplayTransform transform;
    QSize outputSize;

    bool started = false;
    bool hasCurrent = false;
    bool hasNext = false;
    double currentTime = 0;
    double nextTime = 0;
    bool demuxEnded = false;
    bool decoderDrained = false;
    QImage currentImage; // current converted; null until asked

    double frameTime(const AVFrame* frame, double previous) const
    {
        const int64_t stamp = frame->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE)
            return previous + (frameRate > 0 ? 1.0 / frameRate : 1.0 / 30.0);
        return double(stamp) * timeBase - startSeconds;
    }

    // Next decoded frame into frame; false at the end of the stream.
    bool decodeInto(AVFrame* frame)
    {
        for (;;) {
            const int received = avcodec_receive_frame(codec.get(), frame);
            if (received == 0)
                return true;
            if (received == AVERROR_EOF) {
                decoderDrained = true;
                return false;
            }
            if (received != AVERROR(EAGAIN))
                throw decodeError();
            if (demuxEnded) {
                // The flush was sent and the decoder still asks for input.
                return false;
            }
            const int read = av_read_frame(input.get(), packet.get());
            if (read < 0) {
                demuxEnded = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (packet->stream_index == stream->index) {
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                    throw decodeError();
            } else {
                av_packet_unref(packet.get());
            }
        }
    }

    void pullNext()
    {
        hasNext = !decoderDrained && decodeInto(next.get());
        if (hasNext)
            nextTime = frameTime(next.get(), hasCurrent ? currentTime : -1.0 / 30.0);
    }

    void seek(double seconds)
    {
        const int64_t target = int64_t(std::floor((seconds + startSeconds) / timeBase));
        av_seek_frame(input.get(), stream->index, target, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(codec.get());
        hasCurrent = hasNext = false;
        demuxEnded = decoderDrained = false;
        currentImage = QImage();
    }

    // Moves current to the frame on screen at seconds; false when there is none.
    bool advance(double seconds)
    {
        if (!std::isfinite(seconds))
            return false;
        const bool behind = hasCurrent && seconds + kTimeSlack < currentTime;
        const bool farAhead = hasNext && seconds > nextTime + kSeekAhead;
        if ((!started && seconds > kSeekAhead) || behind || farAhead)
            seek(seconds);
        if (!started || (!hasCurrent && !hasNext)) {
            started = true;
            pullNext();
        }
        while (hasNext && nextTime <= seconds + kTimeSlack) {
            std::swap(current, next);
            hasCurrent = true;
            currentTime = nextTime;
            currentImage = QImage();
            pullNext();
        }
        return hasCurrent;
    }

    QImage convert(const AVFrame* frame)
    {
        const QSize size = outputSize.isEmpty() ? QSize(frame->width, frame->height) : outputSize;
        SwsContext* convert = scaler.get(frame->width, frame->height, frame->format, size.width(),
            size.height(), AV_PIX_FMT_BGRA);
        if (!convert)
            throw decodeError();
        QImage image = scalerImage(size);
        if (image.isNull())
            throw decodeError();
        uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
        int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
        sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, strides);
        return image;
    }
};

VideoReader::VideoReader(const QString& path)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    // An explicit scheme plus the whitelist keeps every open, nested ones included,
    // on local files.
    const QFileInfo info(path);
    // Only a regular file: a FIFO would block the open, a device never end.
    if (!safefile::isRegularFile(path))
        throw notMedia();
    const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVFormatContext* raw = nullptr;
    const int opened = avformat_open_input(&raw, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        throw notMedia();
    s.input.reset(raw);
    if (avformat_find_stream_info(s.input.get(), nullptr) < 0)
        throw notMedia();

    const AVCodec* decoder = nullptr;
    const int index = av_find_best_stream(s.input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (index < 0 || !decoder
        || (s.input->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        throw QuiltraError(kDomain, 2, QStringLiteral("動画トラックが見つかりません"));
    s.stream = s.input->streams[index];
    for (unsigned i = 0; i < s.input->nb_streams; ++i)
        if (int(i) != index)
            s.input->streams[i]->discard = AVDISCARD_ALL;

    s.codec.reset(avcodec_alloc_context3(decoder));
    if (!s.codec || avcodec_parameters_to_context(s.codec.get(), s.stream->codecpar) < 0)
        throw notMedia();
    s.codec->thread_count = 0;
    s.codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (avcodec_open2(s.codec.get(), decoder, nullptr) < 0)
        throw notMedia();

    s.packet.reset(av_packet_alloc());
    s.current.reset(av_frame_alloc());
    s.next.reset(av_frame_alloc());
    if (!s.packet || !s.current || !s.next)
        throw notMedia();

    s.timeBase = av_q2d(s.stream->time_base);
    // Times count from the movie's start (its earliest stream), as the sound's samples
    // do, so a picture that starts after its sound keeps its place.
    if (s.input->start_time != AV_NOPTS_VALUE)
        s.startSeconds = double(s.input->start_time) / AV_TIME_BASE;
    else if (s.stream->start_time != AV_NOPTS_VALUE)
        s.startSeconds = double(s.stream->start_time) * s.timeBase;
    if (s.stream->avg_frame_rate.num > 0 && s.stream->avg_frame_rate.den > 0)
        s.frameRate = av_q2d(s.stream->avg_frame_rate);
    // The picture's own end: a longer sound track does not lengthen it.
    if (s.stream->duration != AV_NOPTS_VALUE && s.stream->duration > 0) {
        const double first = s.stream->start_time != AV_NOPTS_VALUE
            ? double(s.stream->start_time) * s.timeBase - s.startSeconds
            : 0.0;
        s.duration = first + double(s.stream->duration) * s.timeBase;
    } else if (s.input->duration != AV_NOPTS_VALUE && s.input->duration > 0) {
        s.duration = double(s.input->duration) / AV_TIME_BASE;
    }
    s.transform = displayTransformOf(s.stream);
}

VideoReader::~VideoReader() = default;

QSize VideoReader::size() const
{
    return QSize(m_state->stream->codecpar->width, m_state->stream->codecpar->height);
}

DisplayTransform VideoReader::displayTransform() const
{
    return m_state->transform;
}

int VideoReader::rotation() const
{
    return clockwiseDegrees(imageOrientation(m_state->transform));
}

double VideoReader::durationSeconds() const
{
    return m_state->duration;
}

double VideoReader::frameRate() const
{
    return m_state->frameRate;
}

void VideoReader::setOutputSize(const QSize& size)
{
    if (m_state->outputSize == size)
        return;
    m_state->outputSize = size;
    m_state->currentImage = QImage();
}

QImage VideoReader::frameAt(double seconds)
{
    State& s = *m_state;
    if (!s.advance(seconds))
        return {};
    if (s.currentImage.isNull())
        s.currentImage = s.convert(s.current.get());
    return s.currentImage;
}

VideoPicture VideoReader::pictureAt(double seconds)
{
    State& s = *m_state;
    if (!s.advance(seconds))
        return {};
    VideoPicture picture = VideoPicture::referencing(s.current.get());
    if (picture.isNull())
        throw decodeError();
    return picture;
}

} // namespace media
