#include "platform/media/SoundMux.h"

#include "platform/SafeFile.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/FFmpegHandles.h"
#include "platform/QuiltraError.h"
#include "platform/SampleRateConverter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <memory>
#include <optional>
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

const QString kDomain = QStringLiteral("Media");
constexpr int kRate = 48000;
constexpr qint64 kChunk = 4096;
constexpr qint64 kProgressIntervalMs = 150;

QuiltraError muxError(MuxError kind)
{
    switch (kind) {
    case MuxError::notMedia:
        return QuiltraError(
            kDomain, int(kind), QStringLiteral("メディアファイルを読み込めませんでした。"));
    case MuxError::noVideo:
        return QuiltraError(kDomain, int(kind), QStringLiteral("動画に映像がありません。"));
    case MuxError::cannotStart:
        return QuiltraError(
            kDomain, int(kind), QStringLiteral("動画ファイルを作成できませんでした。"));
    case MuxError::noSound:
        return QuiltraError(kDomain, int(kind), QStringLiteral("音声を読み込めませんでした。"));
    case MuxError::writeFailed:
        break;
    }
    return QuiltraError(
        kDomain, int(MuxError::writeFailed), QStringLiteral("動画を書き込めませんでした。"));
}

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

struct OutputCloser {
    void operator()(AVFormatContext* c) const
    {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

// The sound file as 48 kHz stereo, pulled in pieces; silence once it has ended.
class StereoSource final
{
public:
    explicit StereoSource(const QString& path)
        : m_reader(path)
    {
        m_channels = std::max(1, m_reader.channelCount());
        m_read.assign(size_t(m_channels), std::vector<float>(size_t(kChunk)));
        for (auto& c : m_read)
            m_readPtrs.push_back(c.data());
        m_stereo.assign(2, std::vector<float>(size_t(kChunk)));
        if (std::abs(m_reader.sampleRate() - kRate) > 0.5)
            m_converter = std::make_unique<SampleRateConverter>(m_reader.sampleRate(), kRate, 2);
    }

    // Fills n frames of left and right; past the end of the sound with zeros.
    void pull(float* left, float* right, qint64 n)
    {
        qint64 out = 0;
        while (out < n && !m_finished) {
            if (!m_converter) {
                const qint64 got = readStereo(std::min(n - out, kChunk));
                if (got == 0)
                    break;
                std::copy_n(m_stereo[0].data(), got, left + out);
                std::copy_n(m_stereo[1].data(), got, right + out);
                out += got;
                continue;
            }
            float* outPtrs[2] = { left + out, right + out };
            if (m_available == 0 && !m_ended) {
                m_available = readStereo(kChunk);
                m_offset = 0;
                m_ended = m_available == 0;
            }
            if (m_available > 0) {
                const float* inPtrs[2]
                    = { m_stereo[0].data() + m_offset, m_stereo[1].data() + m_offset };
                const auto r = m_converter->process(inPtrs, m_available, outPtrs, n - out);
                m_available -= r.consumed;
                m_offset += r.consumed;
                out += r.produced;
            } else {
                const qint64 produced = m_converter->drain(outPtrs, n - out);
                if (produced == 0)
                    m_finished = true;
                out += produced;
            }
        }
        std::fill(left + out, left + n, 0.0f);
        std::fill(right + out, right + n, 0.0f);
    }

private:
    qint64 readStereo(qint64 frames)
    {
        const qint64 got = m_reader.read(m_readPtrs.data(), frames);
        const int second = m_channels > 1 ? 1 : 0;
        std::copy_n(m_read[0].data(), got, m_stereo[0].data());
        std::copy_n(m_read[size_t(second)].data(), got, m_stereo[1].data());
        return std::max<qint64>(0, got);
    }

    AudioFileReader m_reader;
    int m_channels = 1;
    std::vector<std::vector<float>> m_read;
    std::vector<float*> m_readPtrs;
    std::vector<std::vector<float>> m_stereo;
    std::unique_ptr<SampleRateConverter> m_converter;
    qint64 m_available = 0;
    qint64 m_offset = 0;
    bool m_ended = false;
    bool m_finished = false;
};

class Muxer final
{
public:
    Muxer(const QString& videoPath, const QString& audioPath, const QString& partial,
        int audioBitRate)
    {
        av_log_set_level(AV_LOG_FATAL);
        openVideo(videoPath);
        try {
            m_sound.emplace(audioPath);
        } catch (const QuiltraError&) {
            throw muxError(MuxError::noSound);
        }
        openOutput(partial, audioBitRate);
    }

    void run(const std::function<void(double)>& onProgress)
    {
        QElapsedTimer clock;
        clock.start();
        qint64 lastReport = 0;
        if (onProgress)
            onProgress(0);
        while (true) {
            const int rc = av_read_frame(m_in.get(), m_packet.get());
            if (rc == AVERROR_EOF)
                break;
            if (rc < 0)
                throw muxError(MuxError::writeFailed);
            if (m_packet->stream_index != m_videoIn->index) {
                av_packet_unref(m_packet.get());
                continue;
            }
            const double at = packetSeconds();
            // Sound up to the picture's time keeps the two interleaved as they go.
            encodeSound(std::min(m_soundFrames,
                qint64(std::floor(std::max(0.0, at) * kRate / m_frameSize)) * m_frameSize));
            av_packet_rescale_ts(m_packet.get(), m_videoIn->time_base, m_videoOut->time_base);
            m_packet->stream_index = m_videoOut->index;
            m_packet->pos = -1;
            if (av_interleaved_write_frame(m_out.get(), m_packet.get()) < 0)
                throw muxError(MuxError::writeFailed);
            if (onProgress && clock.elapsed() - lastReport >= kProgressIntervalMs) {
                lastReport = clock.elapsed();
                onProgress(std::clamp(at / m_videoSeconds, 0.0, 0.99));
            }
        }
        encodeSound(m_soundFrames);
        if (avcodec_send_frame(m_codec.get(), nullptr) < 0)
            throw muxError(MuxError::writeFailed);
        drain();
        if (av_write_trailer(m_out.get()) < 0 || avio_closep(&m_out->pb) < 0)
            throw muxError(MuxError::writeFailed);
    }

private:
    void openVideo(const QString& path)
    {
        const QFileInfo info(path);
        // Only a regular file: a FIFO would block the open, a device never end.
        if (!safefile::isRegularFile(path))
            throw muxError(MuxError::notMedia);
        const QByteArray url = "file:" + QFile::encodeName(info.absoluteFilePath());
        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        AVFormatContext* raw = nullptr;
        const int opened = avformat_open_input(&raw, url.constData(), nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            throw muxError(MuxError::notMedia);
        m_in.reset(raw);
        if (avformat_find_stream_info(m_in.get(), nullptr) < 0)
            throw muxError(MuxError::notMedia);
        const int index = av_find_best_stream(m_in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (index < 0 || (m_in->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            throw muxError(MuxError::noVideo);
        m_videoIn = m_in->streams[index];
        if (m_videoIn->duration > 0)
            m_videoSeconds = m_videoIn->duration * av_q2d(m_videoIn->time_base);
        else if (m_in->duration > 0)
            m_videoSeconds = double(m_in->duration) / AV_TIME_BASE;
        if (!(m_videoSeconds > 0))
            throw muxError(MuxError::noVideo);
        m_soundFrames = qint64(std::llround(m_videoSeconds * kRate));
        m_packet.reset(av_packet_alloc());
        if (!m_packet)
            throw muxError(MuxError::writeFailed);
    }

    void openOutput(const QString& partial, int audioBitRate)
    {
        const QByteArray url = "file:" + QFile::encodeName(partial);
        AVFormatContext* raw = nullptr;
        if (avformat_alloc_output_context2(&raw, nullptr, "mp4", url.constData()) < 0 || !raw)
            throw muxError(MuxError::cannotStart);
        m_out.reset(raw);

        m_videoOut = avformat_new_stream(m_out.get(), nullptr);
        if (!m_videoOut || avcodec_parameters_copy(m_videoOut->codecpar, m_videoIn->codecpar) < 0)
            throw muxError(MuxError::cannotStart);
        m_videoOut->codecpar->codec_tag = 0;
        m_videoOut->time_base = m_videoIn->time_base;

        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            throw muxError(MuxError::cannotStart);
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec)
            throw muxError(MuxError::cannotStart);
        m_codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec->sample_rate = kRate;
        av_channel_layout_default(&m_codec->ch_layout, 2);
        m_codec->bit_rate = audioBitRate;
        m_codec->time_base = AVRational { 1, kRate };
        m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_codec.get(), codec, nullptr) < 0)
            throw muxError(MuxError::cannotStart);
        m_audioOut = avformat_new_stream(m_out.get(), nullptr);
        if (!m_audioOut || avcodec_parameters_from_context(m_audioOut->codecpar, m_codec.get()) < 0)
            throw muxError(MuxError::cannotStart);
        m_audioOut->time_base = m_codec->time_base;
        m_frameSize = m_codec->frame_size > 0 ? m_codec->frame_size : 1024;

        AVDictionary* options = nullptr;
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        const int opened
            = avio_open2(&m_out->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &options);
        av_dict_free(&options);
        if (opened < 0)
            throw muxError(MuxError::cannotStart);
        AVDictionary* muxOptions = nullptr;
        av_dict_set(&muxOptions, "movflags", "+faststart", 0);
        const int written = avformat_write_header(m_out.get(), &muxOptions);
        av_dict_free(&muxOptions);
        if (written < 0)
            throw muxError(MuxError::cannotStart);

        m_frame.reset(av_frame_alloc());
        m_audioPacket.reset(av_packet_alloc());
        if (!m_frame || !m_audioPacket)
            throw muxError(MuxError::cannotStart);
    }

    double packetSeconds() const
    {
        const int64_t ts = m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : m_packet->pts;
        if (ts == AV_NOPTS_VALUE)
            return 0;
        const int64_t start = m_videoIn->start_time != AV_NOPTS_VALUE ? m_videoIn->start_time : 0;
        return double(ts - start) * av_q2d(m_videoIn->time_base);
    }

    // Sends sound to the encoder until target frames have gone in; only the very last
    // frame may be shorter than the encoder's frame size.
    void encodeSound(qint64 target)
    {
        while (m_soundSent < target) {
            const int n = int(std::min<qint64>(m_frameSize, target - m_soundSent));
            av_frame_unref(m_frame.get());
            m_frame->nb_samples = n;
            m_frame->format = AV_SAMPLE_FMT_FLTP;
            m_frame->sample_rate = kRate;
            if (av_channel_layout_copy(&m_frame->ch_layout, &m_codec->ch_layout) < 0
                || av_frame_get_buffer(m_frame.get(), 0) < 0)
                throw muxError(MuxError::writeFailed);
            auto* left = reinterpret_cast<float*>(m_frame->extended_data[0]);
            auto* right = reinterpret_cast<float*>(m_frame->extended_data[1]);
            m_sound->pull(left, right, n);
            for (int i = 0; i < n; ++i) {
                left[i] = std::clamp(left[i], -1.0f, 1.0f);
                right[i] = std::clamp(right[i], -1.0f, 1.0f);
            }
            m_frame->pts = m_soundSent;
            m_soundSent += n;
            if (avcodec_send_frame(m_codec.get(), m_frame.get()) < 0)
                throw muxError(MuxError::writeFailed);
            drain();
        }
    }

    void drain()
    {
        while (true) {
            const int rc = avcodec_receive_packet(m_codec.get(), m_audioPacket.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return;
            if (rc < 0)
                throw muxError(MuxError::writeFailed);
            av_packet_rescale_ts(m_audioPacket.get(), m_codec->time_base, m_audioOut->time_base);
            m_audioPacket->stream_index = m_audioOut->index;
            if (av_interleaved_write_frame(m_out.get(), m_audioPacket.get()) < 0)
                throw muxError(MuxError::writeFailed);
        }
    }

    std::unique_ptr<AVFormatContext, InputCloser> m_in;
    std::unique_ptr<AVFormatContext, OutputCloser> m_out;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<AVPacket, PacketFree> m_packet;
    std::unique_ptr<AVPacket, PacketFree> m_audioPacket;
    std::unique_ptr<AVFrame, FrameFree> m_frame;
    std::optional<StereoSource> m_sound;
    AVStream* m_videoIn = nullptr;
    AVStream* m_videoOut = nullptr;
    AVStream* m_audioOut = nullptr;
    double m_videoSeconds = 0;
    qint64 m_soundFrames = 0;
    qint64 m_soundSent = 0;
    int m_frameSize = 1024;
};

} // namespace

void muxSound(const QString& videoPath, const QString& audioPath, const QString& output,
    int audioBitRate, const std::function<void(double)>& onProgress)
{
    const QFileInfo target(output);
    const QString partial
        = target.absoluteDir().filePath(QStringLiteral(".") + target.completeBaseName()
            + QStringLiteral("-") + AppPaths::newUuidString() + QStringLiteral(".part.mp4"));
    try {
        {
            Muxer muxer(videoPath, audioPath, partial, audioBitRate);
            muxer.run(onProgress);
        }
        // rename(2) replaces an earlier file in one step.
        if (std::rename(
                QFile::encodeName(partial).constData(), QFile::encodeName(output).constData())
            != 0)
            throw muxError(MuxError::writeFailed);
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
}

} // namespace media
