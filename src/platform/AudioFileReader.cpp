#include "platform/AudioFileReader.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileBackends.h"
#include "platform/AudioFileErrors.h"
#include "platform/PcmConversion.h"
#include "platform/SafeFile.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

#include <sndfile.h>

namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// The file as libsndfile reads it. Some damaged headers make libsndfile read a few
// bytes at a time, over and over, past the end (an AIFF comment count of 65535 in
// a 1 KB file took 200,000 system reads); a buffered file that answers past its end
// by itself keeps such a file as quick to refuse as any other.
class SndfileSource {
public:
    explicit SndfileSource(const QString& path)
        : m_path(path)
    {
    }

    // Only a regular file: a FIFO or a device would block or never end.
    bool open()
    {
        m_device = safefile::openDevice(m_path);
        if (!m_device)
            return false;
        m_size = m_device->size();
        return true;
    }

    static SF_VIRTUAL_IO* io()
    {
        static SF_VIRTUAL_IO calls {
            [](void* self) -> sf_count_t { return source(self).m_size; },
            [](sf_count_t offset, int whence, void* self) -> sf_count_t {
                QFile& file = *source(self).m_device;
                qint64 base = 0;
                if (whence == SEEK_CUR)
                    base = file.pos();
                else if (whence == SEEK_END)
                    base = source(self).m_size;
                return file.seek(base + offset) ? file.pos() : -1;
            },
            [](void* ptr, sf_count_t count, void* self) -> sf_count_t {
                QFile& file = *source(self).m_device;
                if (file.pos() >= source(self).m_size)
                    return 0;
                const qint64 got = file.read(static_cast<char*>(ptr), count);
                return got < 0 ? 0 : got;
            },
            [](const void*, sf_count_t, void*) -> sf_count_t { return 0; },
            [](void* self) -> sf_count_t { return source(self).m_device->pos(); },
        };
        return &calls;
    }

private:
    static SndfileSource& source(void* self) { return *static_cast<SndfileSource*>(self); }

    QString m_path;
    std::unique_ptr<QFile> m_device;
    qint64 m_size = 0;
};

AudioFileFormat::Encoding encodingOf(int subformat)
{
    switch (subformat) {
    case SF_FORMAT_PCM_16:
        return AudioFileFormat::Encoding::Pcm16;
    case SF_FORMAT_PCM_24:
        return AudioFileFormat::Encoding::Pcm24;
    case SF_FORMAT_PCM_32:
        return AudioFileFormat::Encoding::Pcm32;
    case SF_FORMAT_FLOAT:
        return AudioFileFormat::Encoding::Float32;
    case SF_FORMAT_DOUBLE:
        return AudioFileFormat::Encoding::Float64;
    default:
        return AudioFileFormat::Encoding::Other;
    }
}

std::optional<AudioFileFormat::Container> containerOf(int major)
{
    switch (major) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
        return AudioFileFormat::Container::Wav;
    case SF_FORMAT_AIFF:
        return AudioFileFormat::Container::Aiff;
    case SF_FORMAT_CAF:
        return AudioFileFormat::Container::Caf;
    case SF_FORMAT_W64:
    case SF_FORMAT_FLAC:
    case SF_FORMAT_AU:
        return AudioFileFormat::Container::Other;
    default:
        // MPEG, Ogg and the rest go through FFmpeg, which handles their padding.
        return std::nullopt;
    }
}

class SndfileBackend final : public AudioFileReader::Backend {
public:
    SndfileBackend(std::unique_ptr<SndfileSource> source, SndfilePtr file, const QString& path,
        int channels, bool integerPcm, int packedBytes)
        : m_source(std::move(source))
        , m_file(std::move(file))
        , m_path(path)
        , m_channels(channels)
        , m_integer(integerPcm)
        , m_packedBytes(packedBytes)
    {
    }

    qint64 read(float* const* out, qint64 frames) override
    {
        if (m_packedBytes > 0)
            return readPacked(out, frames);
        qint64 done = 0;
        while (done < frames) {
            const qint64 want = std::min<qint64>(frames - done, kChunk);
            const size_t samples = size_t(want) * size_t(m_channels);
            sf_count_t got = 0;
            if (m_integer) {
                // Integers scaled by 2^-31 give back exactly what was written.
                if (m_ints.size() < samples)
                    m_ints.resize(samples);
                got = sf_readf_int(m_file.get(), m_ints.data(), want);
                deinterleave(m_ints.data(), got, out, done, 1.0f / 2147483648.0f);
            } else {
                if (m_floats.size() < samples)
                    m_floats.resize(samples);
                got = sf_readf_float(m_file.get(), m_floats.data(), want);
                deinterleave(m_floats.data(), got, out, done, 1.0f);
            }
            if (got < 0 || sf_error(m_file.get()) != SF_ERR_NO_ERROR)
                throw audiofile::readError(m_path);
            done += got;
            if (got < want)
                break;
        }
        return done;
    }

    void seek(qint64 frame) override
    {
        if (sf_seek(m_file.get(), frame, SEEK_SET) < 0)
            throw audiofile::readError(m_path);
    }

private:
    static constexpr qint64 kChunk = 8192;

    // Little-endian 16- or 24-bit samples as stored, converted here in one pass: the
    // same values as reading them as integers, without libsndfile's copy between.
    qint64 readPacked(float* const* out, qint64 frames)
    {
        const qint64 frameBytes = qint64(m_packedBytes) * m_channels;
        qint64 done = 0;
        while (done < frames) {
            const qint64 want = std::min<qint64>(frames - done, kChunk);
            m_bytes.resize(size_t(kChunk * frameBytes + 2));
            const sf_count_t got = sf_read_raw(m_file.get(), m_bytes.data(), want * frameBytes);
            if (got < 0 || sf_error(m_file.get()) != SF_ERR_NO_ERROR)
                throw audiofile::readError(m_path);
            // A file cut short ends with its last whole frame, as read as integers.
            const qint64 n = got / frameBytes;
            pcm::deinterleaveFromPcm(m_bytes.data(), m_packedBytes, m_channels, n, out, done);
            done += n;
            if (n < want)
                break;
        }
        return done;
    }

    template <typename T>
    void deinterleave(const T* src, qint64 frames, float* const* out, qint64 offset, float scale)
    {
        for (int c = 0; c < m_channels; ++c) {
            float* dst = out[c] + offset;
            const T* s = src + c;
            for (qint64 i = 0; i < frames; ++i)
                dst[i] = float(s[i * m_channels]) * scale;
        }
    }

    std::unique_ptr<SndfileSource> m_source; // outlives m_file, which reads from it
    SndfilePtr m_file;
    QString m_path;
    int m_channels = 0;
    bool m_integer = false;
    int m_packedBytes = 0; // 2 or 3 when read raw; 0 otherwise
    std::vector<unsigned char> m_bytes;
    std::vector<int> m_ints;
    std::vector<float> m_floats;
};

} // namespace

namespace audiofile {

std::optional<OpenedFile> openWithSndfile(const QString& path)
{
    SF_INFO info{};
    auto source = std::make_unique<SndfileSource>(path);
    if (!source->open())
        return std::nullopt;
    SndfilePtr file(sf_open_virtual(SndfileSource::io(), SFM_READ, &info, source.get()));
    if (!file)
        return std::nullopt;
    const auto container = containerOf(info.format & SF_FORMAT_TYPEMASK);
    if (!container || info.channels < 1 || info.samplerate < 1)
        return std::nullopt;

    OpenedFile opened;
    opened.format.container = *container;
    opened.format.encoding = encodingOf(info.format & SF_FORMAT_SUBMASK);
    opened.format.sampleRate = info.samplerate;
    opened.format.channelCount = info.channels;
    opened.frameCount = info.frames;
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const bool integer = sub == SF_FORMAT_PCM_16 || sub == SF_FORMAT_PCM_24
                         || sub == SF_FORMAT_PCM_32 || sub == SF_FORMAT_PCM_S8
                         || sub == SF_FORMAT_PCM_U8;
    // WAV's 16- and 24-bit samples are little-endian (RIFX, the big-endian kind, is not).
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const int endian = info.format & SF_FORMAT_ENDMASK;
    const bool littleWav
        = (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64)
        && (endian == SF_ENDIAN_FILE || endian == SF_ENDIAN_LITTLE);
    const int packed = !littleWav ? 0
        : sub == SF_FORMAT_PCM_24 ? 3
        : sub == SF_FORMAT_PCM_16 ? 2
                                  : 0;
    opened.backend = std::make_unique<SndfileBackend>(
        std::move(source), std::move(file), path, info.channels, integer, packed);
    return opened;
}

} // namespace audiofile

AudioFileReader::AudioFileReader(const QString& path) : m_path(path)
{
    if (!safefile::isRegularFile(path))
        throw audiofile::openError(path);
    auto opened = audiofile::openWithSndfile(path);
    if (!opened)
        opened = audiofile::openWithFFmpeg(path);
    m_format = opened->format;
    m_frameCount = opened->frameCount;
    m_backend = std::move(opened->backend);
}

AudioFileReader::~AudioFileReader() = default;

void AudioFileReader::seek(qint64 frame)
{
    const qint64 target = std::clamp<qint64>(frame, 0, m_frameCount);
    if (target == m_position)
        return;
    m_backend->seek(target);
    m_position = target;
}

qint64 AudioFileReader::read(float* const* channels, qint64 frames)
{
    const qint64 want = std::min(frames, m_frameCount - m_position);
    if (want <= 0)
        return 0;
    const qint64 got = m_backend->read(channels, want);
    m_position += got;
    return got;
}

qint64 AudioFileReader::read(AudioBuffer& buffer, qint64 frames)
{
    buffer.setFrameLength(0);
    if (buffer.channelCount() < channelCount())
        throw audiofile::readError(m_path);
    const qint64 got = read(buffer.channels(), std::min(frames, buffer.frameCapacity()));
    buffer.setFrameLength(got);
    return got;
}
