#include "platform/AudioFileWriter.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileWriterBackends.h"
#include "platform/PcmConversion.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sndfile.h>

#include <fcntl.h>
#include <unistd.h>

namespace
{

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

struct Descriptor {
    int fd = -1;
    ~Descriptor() { release(); }
    int release()
    {
        const int rc = fd >= 0 ? ::close(fd) : 0;
        fd = -1;
        return rc;
    }
};

// Syncs a growing file on a thread of its own every few tens of megabytes, so the
// disk (and a write cache behind it) takes the data while the rest is produced and the
// sync at close waits for the last stretch only. Handing data over without a sync
// (sync_file_range) is not enough: a virtual disk takes it into the host's cache and
// the final sync then waits for all of it. A failed sync is kept for close(): the
// kernel reports a write error to one sync only.
class BackgroundSync final
{
public:
    explicit BackgroundSync(int fd)
        : m_fd(fd)
    {
    }
    ~BackgroundSync() { stop(); }
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;

    void wrote(qint64 bytes)
    {
        m_unsynced += bytes;
        if (m_unsynced < kStepBytes)
            return;
        m_unsynced = 0;
        {
            const std::lock_guard lock(m_mutex);
            m_requested = true;
        }
        if (m_thread.joinable()) {
            m_wake.notify_one();
            return;
        }
        try {
            m_thread = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to spare: the sync at close does it all.
        }
    }

    // Waits for a sync under way; true when every sync so far succeeded.
    bool stop()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        if (m_thread.joinable())
            m_thread.join();
        return !m_failed;
    }

private:
    static constexpr qint64 kStepBytes = 64 << 20;

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_requested || m_stopping; });
            if (m_stopping)
                return;
            m_requested = false;
            lock.unlock();
            if (::fdatasync(m_fd) != 0)
                m_failed = true;
            lock.lock();
        }
    }

    const int m_fd;
    qint64 m_unsynced = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_stopping = false;
    std::atomic<bool> m_failed = false;
    std::thread m_thread;
};

class SndfileWriter final : public AudioFileWriter::Backend
{
public:
    SndfileWriter(
        const QString& path, const AudioFileFormat& format, AudioFileWriter::Durability durability)
        : m_path(path)
        , m_channels(format.channelCount)
        , m_encoding(format.encoding)
    {
        SF_INFO info {};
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
            m_bytesPerSample = 2;
            break;
        case AudioFileFormat::Encoding::Pcm24:
            sub = SF_FORMAT_PCM_24;
            m_bytesPerSample = 3;
            break;
        case AudioFileFormat::Encoding::Pcm32:
            sub = SF_FORMAT_PCM_32;
            m_bytesPerSample = 4;
            break;
        case AudioFileFormat::Encoding::Float32:
            sub = SF_FORMAT_FLOAT;
            m_bytesPerSample = 4;
            break;
        case AudioFileFormat::Encoding::Float64:
            sub = SF_FORMAT_DOUBLE;
            m_bytesPerSample = 8;
            break;
        default:
            throw audiofile::unsupportedWriteFormat(path);
        }
        info.format = major | sub;
        if (!sf_format_check(&info))
            throw audiofile::unsupportedWriteFormat(path);
        // Our own descriptor, so written data can be handed to the disk as we go.
        const QByteArray native = QFile::encodeName(path);
        m_fd.fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_fd.fd < 0)
            throw audiofile::writeError(path);
        m_file.reset(sf_open_fd(m_fd.fd, SFM_WRITE, &info, SF_FALSE));
        if (!m_file)
            throw audiofile::writeError(path);
        if (major == SF_FORMAT_RF64)
            sf_command(m_file.get(), SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        m_packed24 = major == SF_FORMAT_RF64 && sub == SF_FORMAT_PCM_24;
        if (durability == AudioFileWriter::Durability::Synced)
            m_sync = std::make_unique<BackgroundSync>(m_fd.fd);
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
            if (m_packed24) {
                // Packed here as libsndfile would pack the rounded integers, in one pass.
                const sf_count_t bytes = sf_count_t(samples) * 3;
                m_bytes.resize(std::max(m_bytes.size(), size_t(bytes) + 1));
                pcm::interleaveToPcm24(in, m_channels, done, n, m_bytes.data());
                put = sf_write_raw(m_file.get(), m_bytes.data(), bytes) / (3 * m_channels);
            } else if (isFloat) {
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
        if (m_sync)
            m_sync->wrote(frames * m_channels * m_bytesPerSample);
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
        const bool synced = !m_sync || m_sync->stop();
        // libsndfile writes the final header as it closes: the sync comes after it.
        const int rc = sf_close(m_file.release());
        const bool stored = !m_sync || ::fsync(m_fd.fd) == 0;
        const int closed = m_fd.release();
        if (rc != 0 || !synced || !stored || closed != 0)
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
        pcm::interleaveToInt32(in, m_channels, offset, n, bits, m_ints.data());
    }

    // Declared before the file, so it closes after libsndfile let go of it.
    Descriptor m_fd;
    std::unique_ptr<SNDFILE, SndfileCloser> m_file;
    std::unique_ptr<BackgroundSync> m_sync; // none for a scratch file
    int m_bytesPerSample = 3;
    QString m_path;
    int m_channels = 0;
    AudioFileFormat::Encoding m_encoding;
    bool m_packed24 = false; // little-endian 24-bit WAV, packed by us
    std::vector<unsigned char> m_bytes;
    std::vector<std::int32_t> m_ints;
    std::vector<float> m_floats;
};

} // namespace

namespace audiofile
{

std::unique_ptr<AudioFileWriter::Backend> createSndfileWriter(
    const QString& path, const AudioFileFormat& format, AudioFileWriter::Durability durability)
{
    return std::make_unique<SndfileWriter>(path, format, durability);
}

} // namespace audiofile

AudioFileWriter::AudioFileWriter(
    const QString& path, const AudioFileFormat& format, Durability durability)
    : m_path(path)
    , m_format(format)
{
    if (!format.isWritable())
        throw audiofile::unsupportedWriteFormat(path);
    if (format.container == AudioFileFormat::Container::M4a)
        m_backend = audiofile::createAacWriter(path, format);
    else
        m_backend = audiofile::createSndfileWriter(path, format, durability);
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
