#include "platform/CameraCapture.h"

#include "platform/QuiltraError.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace
{

struct InputCloser {
    void operator()(AVFormatContext* ctx) const { avformat_close_input(&ctx); }
};
struct CodecFree {
    void operator()(AVCodecContext* ctx) const { avcodec_free_context(&ctx); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext* ctx) const { sws_freeContext(ctx); }
};
struct DictFree {
    void operator()(AVDictionary* dict) const { av_dict_free(&dict); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

constexpr int kPreviewMaxWidth = 640;
constexpr int kPreviewMaxHeight = 360;

QString avMessage(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// Movie files are opened only as plain local files.
QByteArray fileUrl(const QString& path)
{
    return "file:" + QFile::encodeName(path);
}

// One video-only movie being written: the device's packets copied, or its decoded
// frames encoded with x264. Reader thread only.
class MovieFile final
{
public:
    MovieFile(const QString& path, const AVStream* input, const AVCodecContext* decoder, bool copy,
        int rotationDegrees)
        : m_path(path)
        , m_copy(copy)
        , m_inputTimeBase(input->time_base)
    {
        AVFormatContext* raw = nullptr;
        const QByteArray url = fileUrl(path);
        if (avformat_alloc_output_context2(&raw, nullptr, "mov", url.constData()) < 0)
            throw QuiltraError(1, QStringLiteral("ムービーを作成できません"));
        m_output.reset(raw);
        m_stream = avformat_new_stream(raw, nullptr);
        if (!m_stream)
            throw QuiltraError(1, QStringLiteral("ムービーを作成できません"));
        if (copy) {
            check(avcodec_parameters_copy(m_stream->codecpar, input->codecpar));
            m_stream->codecpar->codec_tag = 0;
            m_stream->time_base = input->time_base;
        } else {
            openEncoder(input, decoder);
        }
        // Turning the picture is left to players: the file keeps the sensor's frames and
        // says how to show them. A positive angle here is shown turned clockwise (ffmpeg
        // and ffprobe then report it as negative).
        if (rotationDegrees % 360 != 0) {
            auto* matrix = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(m_stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
            if (!matrix)
                throw QuiltraError(1, QStringLiteral("ムービーを作成できません"));
            av_display_rotation_set(matrix, double(rotationDegrees));
        }
        AVDictionary* protocolOptions = nullptr;
        av_dict_set(&protocolOptions, "protocol_whitelist", "file", 0);
        const int opened
            = avio_open2(&raw->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &protocolOptions);
        av_dict_free(&protocolOptions);
        check(opened);
        // Fragments of at most a second, each flushed to the file as it is made: a
        // program killed mid-take leaves a movie that plays up to its last fragment.
        AVDictionary* muxerOptions = nullptr;
        av_dict_set(&muxerOptions, "movflags", "+empty_moov+default_base_moof", 0);
        av_dict_set(&muxerOptions, "frag_duration", "1000000", 0);
        av_dict_set(&muxerOptions, "flush_packets", "1", 0);
        const int header = avformat_write_header(raw, &muxerOptions);
        av_dict_free(&muxerOptions);
        check(header);
        m_headerWritten = true;
    }

    ~MovieFile()
    {
        if (m_output && m_output->pb)
            avio_closep(&m_output->pb);
    }

    // relativePts: the frame's time from the movie's start, in the input's time base.
    void writePacket(AVPacket* packet, int64_t relativePts)
    {
        AVPacket* out = av_packet_clone(packet);
        if (!out)
            throw QuiltraError(1, QStringLiteral("メモリが足りません"));
        PacketPtr owned(out);
        out->stream_index = 0;
        out->pts = av_rescale_q(relativePts, m_inputTimeBase, m_stream->time_base);
        out->dts = out->pts;
        out->duration = av_rescale_q(out->duration, m_inputTimeBase, m_stream->time_base);
        out->pos = -1;
        check(av_interleaved_write_frame(m_output.get(), out));
    }

    void writeFrame(const AVFrame* frame, int64_t relativePts)
    {
        const AVFrame* source = frame;
        if (frame->format != AV_PIX_FMT_YUV420P || frame->width != m_encoder->width
            || frame->height != m_encoder->height) {
            m_convert.reset(sws_getCachedContext(m_convert.release(), frame->width, frame->height,
                AVPixelFormat(frame->format), m_encoder->width, m_encoder->height,
                AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!m_convert)
                throw QuiltraError(1, QStringLiteral("映像を変換できません"));
            if (!m_converted) {
                m_converted.reset(av_frame_alloc());
                m_converted->format = AV_PIX_FMT_YUV420P;
                m_converted->width = m_encoder->width;
                m_converted->height = m_encoder->height;
                check(av_frame_get_buffer(m_converted.get(), 0));
            }
            check(av_frame_make_writable(m_converted.get()));
            sws_scale(m_convert.get(), frame->data, frame->linesize, 0, frame->height,
                m_converted->data, m_converted->linesize);
            source = m_converted.get();
        }
        FramePtr copy(av_frame_clone(source));
        if (!copy)
            throw QuiltraError(1, QStringLiteral("メモリが足りません"));
        copy->pts = av_rescale_q(relativePts, m_inputTimeBase, m_encoder->time_base);
        copy->pict_type = AV_PICTURE_TYPE_NONE;
        check(avcodec_send_frame(m_encoder.get(), copy.get()));
        drain();
    }

    void finish()
    {
        if (m_encoder) {
            avcodec_send_frame(m_encoder.get(), nullptr);
            drain();
        }
        if (m_headerWritten)
            check(av_write_trailer(m_output.get()));
        check(avio_closep(&m_output->pb));
    }

    const QString& path() const { return m_path; }
    bool copies() const { return m_copy; }

private:
    static void check(int code)
    {
        if (code < 0)
            throw QuiltraError(code, avMessage(code));
    }

    void openEncoder(const AVStream* input, const AVCodecContext* decoder)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec || !decoder)
            throw QuiltraError(1, QStringLiteral("H.264 エンコーダがありません"));
        m_encoder.reset(avcodec_alloc_context3(codec));
        AVRational rate
            = input->avg_frame_rate.num > 0 ? input->avg_frame_rate : input->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = AVRational { 30, 1 };
        m_encoder->width = decoder->width & ~1;
        m_encoder->height = decoder->height & ~1;
        m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        m_encoder->time_base = input->time_base;
        m_encoder->framerate = rate;
        m_encoder->gop_size = std::max(1, 2 * rate.num / std::max(1, rate.den));
        m_encoder->sample_aspect_ratio = decoder->sample_aspect_ratio;
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* raw = nullptr;
        for (const auto& [key, value] : encoderSettings())
            av_dict_set(&raw, key, value, 0);
        std::unique_ptr<AVDictionary, DictFree> options(raw);
        AVDictionary* pass = options.release();
        const int opened = avcodec_open2(m_encoder.get(), codec, &pass);
        options.reset(pass);
        check(opened);
        check(avcodec_parameters_from_context(m_stream->codecpar, m_encoder.get()));
        m_stream->time_base = m_encoder->time_base;
        m_stream->avg_frame_rate = rate;
    }

    void drain()
    {
        PacketPtr packet(av_packet_alloc());
        while (true) {
            const int got = avcodec_receive_packet(m_encoder.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            check(got);
            av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_stream->time_base);
            packet->stream_index = 0;
            check(av_interleaved_write_frame(m_output.get(), packet.get()));
        }
    }

    static QList<QPair<const char*, const char*>> encoderSettings()
    {
        // Kept in step with the capture benchmark's ffmpeg command line.
        return { { "preset", "veryfast" }, { "crf", "20" } };
    }

    struct OutputFree {
        void operator()(AVFormatContext* ctx) const { avformat_free_context(ctx); }
    };
    QString m_path;
    bool m_copy = false;
    AVRational m_inputTimeBase;
    std::unique_ptr<AVFormatContext, OutputFree> m_output;
    AVStream* m_stream = nullptr;
    CodecPtr m_encoder;
    ScalePtr m_convert;
    FramePtr m_converted;
    bool m_headerWritten = false;
};

// Writes one movie on a thread of its own, so a slow encoder never holds up reading the
// device (whose own buffers would then overflow and lose frames). The queue is bounded:
// past two seconds of frames the reader waits.
class MovieWriter final
{
public:
    explicit MovieWriter(std::unique_ptr<MovieFile> movie)
        : m_movie(std::move(movie))
    {
        m_thread = std::thread([this] { run(); });
    }
    ~MovieWriter() { finish(); }
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    bool copies() const { return m_movie->copies(); }
    const QString& path() const { return m_movie->path(); }
    bool failed()
    {
        std::lock_guard guard(m_lock);
        return !m_failure.isEmpty();
    }

    // Queues a reference to the packet or frame; its data is not copied.
    void pushPacket(const AVPacket* packet, int64_t relativePts)
    {
        push(Item { PacketPtr(av_packet_clone(packet)), nullptr, relativePts });
    }
    void pushFrame(const AVFrame* frame, int64_t relativePts)
    {
        push(Item { nullptr, FramePtr(av_frame_clone(frame)), relativePts });
    }

    // Writes what is queued, closes the file and gives the first failure (empty when
    // none). Once only; later calls give the same answer.
    QString finish()
    {
        {
            std::lock_guard guard(m_lock);
            m_ending = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_failure;
    }

private:
    struct Item {
        PacketPtr packet;
        FramePtr frame;
        int64_t relativePts = 0;
    };
    static constexpr size_t kMaxQueued = 60;

    void push(Item item)
    {
        std::unique_lock guard(m_lock);
        m_changed.wait(guard, [this] { return m_queue.size() < kMaxQueued || m_done; });
        if (m_done || (!item.packet && !item.frame))
            return;
        m_queue.push_back(std::move(item));
        guard.unlock();
        m_changed.notify_all();
    }

    void run()
    {
        while (true) {
            Item item;
            {
                std::unique_lock guard(m_lock);
                m_changed.wait(guard, [this] { return !m_queue.empty() || m_ending; });
                if (m_queue.empty())
                    break;
                item = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all();
            if (!m_failure.isEmpty())
                continue; // the file is broken: drain without writing
            try {
                if (item.packet)
                    m_movie->writePacket(item.packet.get(), item.relativePts);
                else
                    m_movie->writeFrame(item.frame.get(), item.relativePts);
            } catch (const QuiltraError& error) {
                std::lock_guard guard(m_lock);
                m_failure = error.message();
            }
        }
        try {
            m_movie->finish();
        } catch (const QuiltraError& error) {
            std::lock_guard guard(m_lock);
            if (m_failure.isEmpty())
                m_failure = error.message();
        }
        std::lock_guard guard(m_lock);
        m_done = true;
        m_changed.notify_all();
    }

    std::unique_ptr<MovieFile> m_movie;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<Item> m_queue;
    bool m_ending = false;
    bool m_done = false;
    QString m_failure;
};

} // namespace

// The reader thread and everything it owns. The main thread only posts requests under
// m_lock; the thread acts on them between frames.
class CameraReader final
{
public:
    explicit CameraReader(CameraSource source)
        : m_source(std::move(source))
    {
        static std::once_flag registered;
        std::call_once(registered, [] {
            avdevice_register_all();
            av_log_set_level(AV_LOG_FATAL);
        });
        const AVInputFormat* format = av_find_input_format(m_source.format.constData());
        if (!format)
            throw QuiltraError(1, QStringLiteral("カメラの入力方式がありません"));
        AVDictionary* rawOptions = nullptr;
        for (const auto& [key, value] : m_source.options)
            av_dict_set(&rawOptions, key.constData(), value.constData(), 0);
        AVFormatContext* raw = avformat_alloc_context();
        // A stalled device must not hold up stop(): reads return EAGAIN instead.
        raw->flags |= AVFMT_FLAG_NONBLOCK;
        const int opened = avformat_open_input(&raw, m_source.url.constData(), format, &rawOptions);
        av_dict_free(&rawOptions);
        if (opened == AVERROR(ENOSPC))
            throw QuiltraError(32, QStringLiteral("この組み合わせでは同時収録できません"));
        if (opened < 0)
            throw QuiltraError(opened, avMessage(opened));
        m_input.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0)
            throw QuiltraError(31, QStringLiteral("映像ポートがありません"));
        m_streamIndex = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_streamIndex < 0)
            throw QuiltraError(31, QStringLiteral("映像ポートがありません"));
        const AVStream* stream = raw->streams[m_streamIndex];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        if (decoder) {
            m_decoder.reset(avcodec_alloc_context3(decoder));
            if (avcodec_parameters_to_context(m_decoder.get(), stream->codecpar) < 0
                || avcodec_open2(m_decoder.get(), decoder, nullptr) < 0)
                m_decoder.reset();
        }
        const AVCodecID codec = stream->codecpar->codec_id;
        m_copy = codec == AV_CODEC_ID_MJPEG;
        m_intraOnly = codec == AV_CODEC_ID_MJPEG || codec == AV_CODEC_ID_RAWVIDEO;
        m_packet.reset(av_packet_alloc());
        m_frame.reset(av_frame_alloc());
    }

    ~CameraReader() { stop(); }

    void start()
    {
        std::lock_guard guard(m_threadLock);
        if (m_thread.joinable())
            return;
        m_stopReading = false;
        m_thread = std::thread([this] { run(); });
    }

    void stop()
    {
        std::lock_guard guard(m_threadLock);
        if (!m_thread.joinable())
            return;
        m_stopReading = true;
        m_thread.join();
    }

    bool isRunning() const
    {
        std::lock_guard guard(m_threadLock);
        return m_thread.joinable() && !m_ended;
    }

    bool startRecording(
        const QString& path, int rotationDegrees, CameraCapture::RecordingCallbacks callbacks)
    {
        std::lock_guard guard(m_lock);
        if (m_wantsRecording || m_movie || m_ended)
            return false;
        m_wantsRecording = true;
        m_pendingPath = path;
        m_pendingRotation = rotationDegrees;
        m_pendingCallbacks = std::move(callbacks);
        m_paused = false;
        return true;
    }

    void setPaused(bool paused)
    {
        std::lock_guard guard(m_lock);
        m_paused = paused;
    }

    void stopRecording()
    {
        CameraCapture::RecordingCallbacks unstarted;
        QString path;
        {
            std::lock_guard guard(m_lock);
            if (m_source.ignoresStop || !m_wantsRecording)
                return;
            m_wantsRecording = false;
            if (!m_movie) {
                unstarted = std::exchange(m_pendingCallbacks, {});
                path = m_pendingPath;
            }
        }
        // The reader never began this movie (no frame came): there is nothing to finish.
        if (unstarted.finished)
            unstarted.finished(path, QStringLiteral("映像が届きませんでした"));
    }

    QImage takePreviewFrame()
    {
        std::lock_guard guard(m_lock);
        QImage frame = std::move(m_preview);
        m_preview = QImage();
        m_previewTaken = true;
        return frame;
    }

private:
    void run()
    {
        QString lostReason;
        while (!m_stopReading) {
            if (m_source.unplugged->load()) {
                lostReason = QStringLiteral("カメラが切断されました");
                break;
            }
            const int got = av_read_frame(m_input.get(), m_packet.get());
            if (got == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (got < 0) {
                lostReason = got == AVERROR_EOF ? QStringLiteral("カメラが切断されました")
                                                : avMessage(got);
                break;
            }
            if (m_packet->stream_index == m_streamIndex)
                handle(m_packet.get());
            av_packet_unref(m_packet.get());
        }
        m_ended = true;
        // Whatever the reason, a movie in progress is closed so its frames are kept.
        endMovie(lostReason);
    }

    void handle(AVPacket* packet)
    {
        bool finishing = false;
        {
            std::lock_guard guard(m_lock);
            finishing = !m_wantsRecording && m_movie;
        }
        if (finishing)
            endMovie(QString());
        bool record = false;
        bool paused = false;
        bool wantPreview = false;
        {
            std::lock_guard guard(m_lock);
            if (m_wantsRecording && !m_movie)
                beginMovie();
            record = m_movie != nullptr;
            paused = m_paused;
            wantPreview = m_previewTaken;
        }
        const bool writes = record && !paused;
        if (record && paused)
            m_gapOpen = true;
        const bool needFrame = wantPreview || (writes && !m_movie->copies());
        const bool decoded = (needFrame || !m_intraOnly) && decode(packet);
        if (writes)
            write(packet, decoded);
        if (wantPreview && decoded)
            publishPreview();
    }

    bool decode(AVPacket* packet)
    {
        if (!m_decoder)
            return false;
        if (avcodec_send_packet(m_decoder.get(), packet) < 0)
            return false;
        av_frame_unref(m_frame.get());
        return avcodec_receive_frame(m_decoder.get(), m_frame.get()) >= 0;
    }

    // Under m_lock.
    void beginMovie()
    {
        m_callbacks = std::move(m_pendingCallbacks);
        m_pendingCallbacks = {};
        try {
            m_movie = std::make_unique<MovieWriter>(std::make_unique<MovieFile>(m_pendingPath,
                m_input->streams[m_streamIndex], m_decoder.get(), m_copy, m_pendingRotation));
        } catch (const QuiltraError& error) {
            m_movie.reset();
            QFile::remove(m_pendingPath);
            m_wantsRecording = false;
            if (m_callbacks.finished)
                m_callbacks.finished(m_pendingPath, error.message());
            m_callbacks = {};
            return;
        }
        m_firstPts = AV_NOPTS_VALUE;
        m_shift = 0;
        m_lastRelative = 0;
        m_lastStep = 1;
        m_gapOpen = false;
    }

    void write(AVPacket* packet, bool decoded)
    {
        if (m_movie->failed())
            return;
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE)
            return;
        if (m_firstPts == AV_NOPTS_VALUE) {
            m_firstPts = pts;
            if (m_callbacks.started)
                m_callbacks.started(QDateTime::currentDateTimeUtc());
        } else if (m_gapOpen) {
            // The paused stretch leaves the timeline: this frame follows the last one kept.
            m_shift = pts - m_firstPts - (m_lastRelative + m_lastStep);
            m_gapOpen = false;
        }
        const int64_t relative = pts - m_firstPts - m_shift;
        if (relative <= m_lastRelative && m_written > 0)
            return; // a repeated or backward timestamp would break the file
        if (m_movie->copies())
            m_movie->pushPacket(packet, relative);
        else if (decoded)
            m_movie->pushFrame(m_frame.get(), relative);
        else
            return;
        if (m_written > 0)
            m_lastStep = std::max<int64_t>(1, relative - m_lastRelative);
        m_lastRelative = relative;
        ++m_written;
    }

    void endMovie(const QString& reason)
    {
        std::unique_ptr<MovieWriter> movie;
        CameraCapture::RecordingCallbacks callbacks;
        {
            std::lock_guard guard(m_lock);
            movie = std::move(m_movie);
            callbacks = std::move(m_callbacks);
            m_callbacks = {};
            m_wantsRecording = false;
            m_paused = false;
        }
        if (!movie)
            return;
        if (m_source.closeDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(m_source.closeDelayMs));
        const QString failure = movie->finish();
        QString error = failure.isEmpty() ? reason : failure;
        const QString path = movie->path();
        movie.reset();
        if (m_written == 0 && QFile::exists(path)) {
            // A movie without a frame is no movie.
            QFile::remove(path);
            if (error.isEmpty())
                error = QStringLiteral("映像が届きませんでした");
        }
        m_written = 0;
        if (callbacks.finished)
            callbacks.finished(path, error);
    }

    void publishPreview()
    {
        const AVFrame* f = m_frame.get();
        if (f->width <= 0 || f->height <= 0)
            return;
        const double scale = std::min(
            { 1.0, double(kPreviewMaxWidth) / f->width, double(kPreviewMaxHeight) / f->height });
        const int w = std::max(2, int(f->width * scale));
        const int h = std::max(2, int(f->height * scale));
        m_previewScale.reset(sws_getCachedContext(m_previewScale.release(), f->width, f->height,
            AVPixelFormat(f->format), w, h, AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr,
            nullptr));
        if (!m_previewScale)
            return;
        QImage image(w, h, QImage::Format_RGB32);
        uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
        int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
        sws_scale(m_previewScale.get(), f->data, f->linesize, 0, f->height, planes, strides);
        std::lock_guard guard(m_lock);
        m_preview = std::move(image);
        m_previewTaken = false;
    }

    CameraSource m_source;
    InputPtr m_input;
    CodecPtr m_decoder;
    PacketPtr m_packet;
    FramePtr m_frame;
    ScalePtr m_previewScale;
    int m_streamIndex = -1;
    bool m_copy = false;
    bool m_intraOnly = false;

    mutable std::mutex m_threadLock;
    std::thread m_thread;
    std::atomic<bool> m_stopReading { false };
    std::atomic<bool> m_ended { false };

    // Shared with the main thread.
    std::mutex m_lock;
    bool m_wantsRecording = false;
    bool m_paused = false;
    QString m_pendingPath;
    int m_pendingRotation = 0;
    CameraCapture::RecordingCallbacks m_pendingCallbacks;
    QImage m_preview;
    bool m_previewTaken = true;

    // Reader thread only.
    std::unique_ptr<MovieWriter> m_movie;
    CameraCapture::RecordingCallbacks m_callbacks;
    int64_t m_firstPts = AV_NOPTS_VALUE;
    int64_t m_shift = 0;
    int64_t m_lastRelative = 0;
    int64_t m_lastStep = 1;
    int64_t m_written = 0;
    bool m_gapOpen = false;
};

CameraCapture::CameraCapture(CameraSource source)
    : m_reader(std::make_unique<CameraReader>(std::move(source)))
{
}

CameraCapture::~CameraCapture() = default;

void CameraCapture::start()
{
    m_reader->start();
}

void CameraCapture::stop()
{
    m_reader->stop();
}

bool CameraCapture::isRunning() const
{
    return m_reader->isRunning();
}

bool CameraCapture::startRecording(
    const QString& path, int rotationDegrees, RecordingCallbacks callbacks)
{
    return m_reader->startRecording(path, rotationDegrees, std::move(callbacks));
}

void CameraCapture::pauseRecording()
{
    m_reader->setPaused(true);
}

void CameraCapture::resumeRecording()
{
    m_reader->setPaused(false);
}

void CameraCapture::stopRecording()
{
    m_reader->stopRecording();
}

QImage CameraCapture::takePreviewFrame()
{
    return m_reader->takePreviewFrame();
}
