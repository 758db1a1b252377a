#include "platform/AudioFileWriter.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileWriterBackends.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

#include <sndfile.h>

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

// std::nearbyint in the default rounding mode, inline instead of a library call per
// sample (exact for |v| below 2^51; larger values are clipped anyway).
inline double roundHalfEven(double v)
{
    constexpr double kShift = 6755399441055744.0; // 1.5 · 2^52
    return std::fabs(v) < 0x1p51 ? (v + kShift) - kShift : v;
}

class SndfileWriter final : public AudioFileWriter::Backend {
public:
    SndfileWriter(const QString& path, const AudioFileFormat& format)
        : m_path(path), m_channels(format.channelCount), m_encoding(format.encoding)
    {
        SF_INFO info{};
        info.samplerate = int(std::lround(format.sampleRate));
        info.channels = format.channelCount;
        int major = SF_FORMAT_WAV;
        switch (format.container) {
        case AudioFileFormat::Container::Wav:
            major = SF_FORMAT_RF64; // written as plain WAV unless it outgrows 4 GiB
            break;
        case AudioFileFormat::Container::Aiff:
            major = SF_FORMAT_AIFF;
            break;
        case AudioFileFormat::Container::Caf:
            major = SF_FORMAT_CAF;
            break;
        default:
            throw audiofile::unsupportedWriteFormat(path);
        }
        int sub = SF_FORMAT_PCM_24;
        switch (format.encoding) {
        case AudioFileFormat::Encoding::Pcm16:
            sub = SF_FORMAT_PCM_16;
            break;
        case AudioFileFormat::Encoding::Pcm24:
            sub = SF_FORMAT_PCM_24;
            break;
        case AudioFileFormat::Encoding::Pcm32:
            sub = SF_FORMAT_PCM_32;
            break;
        case AudioFileFormat::Encoding::Float32:
            sub = SF_FORMAT_FLOAT;
            break;
        case AudioFileFormat::Encoding::Float64:
            sub = SF_FORMAT_DOUBLE;
            break;
        default:
            throw audiofile::unsupportedWriteFormat(path);
        }
        info.format = major | sub;
        if (!sf_format_check(&info))
            throw audiofile::unsupportedWriteFormat(path);
        const QByteArray native = QFile::encodeName(path);
        m_file.reset(sf_open(native.constData(), SFM_WRITE, &info));
        if (!m_file)
            throw audiofile::writeError(path);
        if (major == SF_FORMAT_RF64)
            sf_command(m_file.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    }

    void write(const float* const* in, qint64 frames) override
    {
        qint64 done = 0;
        const bool isFloat = m_encoding == AudioFileFormat::Encoding::Float32
                             || m_encoding == AudioFileFormat::Encoding::Float64;
        while (done < frames) {
            const qint64 n = std::min<qint64>(frames - done, kChunk);
            const size_t samples = size_t(n) * size_t(m_channels);
            sf_count_t put = 0;
            if (isFloat) {
                m_floats.resize(std::max(m_floats.size(), samples));
                for (int c = 0; c < m_channels; ++c)
                    for (qint64 i = 0; i < n; ++i)
                        m_floats[size_t(i * m_channels + c)] = in[c][done + i];
                put = sf_writef_float(m_file.get(), m_floats.data(), n);
            } else {
                m_ints.resize(std::max(m_ints.size(), samples));
                interleaveInts(in, done, n);
                put = sf_writef_int(m_file.get(), m_ints.data(), n);
            }
            if (put != n)
                throw audiofile::writeError(m_path);
            done += n;
        }
    }

    void updateHeader() override
    {
        if (m_file && sf_command(m_file.get(), SFC_UPDATE_HEADER_NOW, nullptr, 0) != 0)
            throw audiofile::writeError(m_path);
    }

    void close() override
    {
        if (!m_file)
            return;
        sf_write_sync(m_file.get());
        const int rc = sf_close(m_file.release());
        if (rc != 0)
            throw audiofile::writeError(m_path);
    }

private:
    static constexpr qint64 kChunk = 8192;

    // Rounds to the target width ourselves, so a sample read back as x/2^(bits-1)
    // is exactly the one written, and clips instead of wrapping.
    void interleaveInts(const float* const* in, qint64 offset, qint64 n)
    {
        int bits = 24;
        if (m_encoding == AudioFileFormat::Encoding::Pcm16)
            bits = 16;
        else if (m_encoding == AudioFileFormat::Encoding::Pcm32)
            bits = 32;
        const double scale = std::ldexp(1.0, bits - 1);
        const double lo = -scale;
        const double hi = scale - 1.0;
        const int shift = 32 - bits;
        for (int c = 0; c < m_channels; ++c) {
            const float* src = in[c] + offset;
            int* dst = m_ints.data() + c;
            for (qint64 i = 0; i < n; ++i) {
                const double v = std::clamp(roundHalfEven(double(src[i]) * scale), lo, hi);
                dst[i * m_channels] = int(int64_t(v) * (int64_t(1) << shift));
            }
        }
    }

    std::unique_ptr<SNDFILE, SndfileCloser> m_file;
    QString m_path;
    int m_channels = 0;
    AudioFileFormat::Encoding m_encoding;
    std::vector<int> m_ints;
    std::vector<float> m_floats;
};

} // namespace

namespace audiofile {

std::unique_ptr<AudioFileWriter::Backend> createSndfileWriter(const QString& path,
                                                              const AudioFileFormat& format)
{
    return std::make_unique<SndfileWriter>(path, format);
}

} // namespace audiofile

AudioFileWriter::AudioFileWriter(const QString& path, const AudioFileFormat& format)
    : m_path(path), m_format(format)
{
    if (!format.isWritable())
        throw audiofile::unsupportedWriteFormat(path);
    if (format.container == AudioFileFormat::Container::M4a)
        m_backend = audiofile::createAacWriter(path, format);
    else
        m_backend = audiofile::createSndfileWriter(path, format);
}

AudioFileWriter::~AudioFileWriter()
{
    if (!m_backend)
        return;
    try {
        m_backend->close();
    } catch (const QuiltraError&) {
        // Quiet by design: a caller that cares calls close() itself.
    }
}

void AudioFileWriter::write(const float* const* channels, qint64 frames)
{
    if (!m_backend)
        throw audiofile::writeError(m_path);
    if (frames <= 0)
        return;
    m_backend->write(channels, frames);
    m_written += frames;
}

void AudioFileWriter::write(const AudioBuffer& buffer)
{
    if (buffer.channelCount() < m_format.channelCount)
        throw audiofile::writeError(m_path);
    write(buffer.channels(), buffer.frameLength());
}

void AudioFileWriter::updateHeader()
{
    if (!m_backend)
        throw audiofile::writeError(m_path);
    m_backend->updateHeader();
}

void AudioFileWriter::close()
{
    if (!m_backend)
        return;
    auto backend = std::move(m_backend);
    backend->close();
}
