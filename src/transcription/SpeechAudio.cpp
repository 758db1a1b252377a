// The two conversions that feed the recogniser: a whole media file to 16 kHz mono
// float WAV, and a range of an audio file to CAF in its own format.
#include "transcription/TranscriptionService.h"

#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"
#include "platform/QuiltraError.h"
#include "platform/SampleRateConverter.h"
#include "transcription/TranscriptionError.h"

#include <QFile>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kSpeechRate = 16000.0;
constexpr qint64 kChunk = 16384;

// Quiet recordings are raised so the peak reaches 0.9 (at most 20 times); audio is
// never lowered, and near silence is left alone.
double speechGain(float peak)
{
    if (peak <= 0.00001f)
        return 1.0;
    const double gain = 0.9 / peak;
    if (gain > 20.0)
        return 20.0;
    return gain > 1.0001 ? gain : 1.0;
}

} // namespace

QString TranscriptionService::prepareSpeechAudio(const QString& path)
{
    // Loading errors (missing, unreadable, not media) pass through unchanged; only a
    // file that opens without any sound has no audio track.
    std::unique_ptr<AudioFileReader> reader;
    try {
        reader = std::make_unique<AudioFileReader>(path);
    } catch (const QuiltraError& e) {
        if (e.domain() == audiofile::kErrorDomain && e.code() == audiofile::NoSound)
            throw TranscriptionError(TranscriptionError::Kind::NoAudioTrack);
        throw;
    }
    const int channels = std::max(1, reader->channelCount());
    if (reader->sampleRate() <= 0)
        throw TranscriptionError(TranscriptionError::Kind::NoAudioTrack);

    const AudioFileFormat format = AudioFileFormat::wavFloat(kSpeechRate, 1);
    const QString target = AppPaths::tempFile(QStringLiteral("stt-"), QStringLiteral("wav"));
    // Two streaming passes, so an hour never sits in memory: the mono signal is
    // written as it comes while its peak is taken, then raised in a copy.
    float peak = 0;
    try {
        AudioFileWriter writer(target, format);
        SampleRateConverter resampler(reader->sampleRate(), kSpeechRate, 1);
        AudioBuffer in(channels, kChunk);
        std::vector<float> down(kChunk);
        std::vector<float> out(kChunk);
        float* outPtr = out.data();
        auto put = [&](qint64 n) {
            for (qint64 i = 0; i < n; ++i)
                peak = std::max(peak, std::fabs(out[size_t(i)]));
            const float* chunk = out.data();
            writer.write(&chunk, n);
        };
        for (;;) {
            const qint64 got = reader->read(in, kChunk);
            if (got <= 0)
                break;
            for (qint64 i = 0; i < got; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += in.channel(c)[i];
                down[size_t(i)] = sum / float(channels);
            }
            const float* downPtr = down.data();
            qint64 offset = 0;
            while (offset < got) {
                const float* src = downPtr + offset;
                const auto r = resampler.process(&src, got - offset, &outPtr, kChunk);
                put(r.produced);
                offset += r.consumed;
                if (r.consumed == 0 && r.produced == 0)
                    break;
            }
        }
        for (qint64 n; (n = resampler.drain(&outPtr, kChunk)) > 0;)
            put(n);
        writer.close();

        const double gain = speechGain(peak);
        if (gain != 1.0) {
            AudioFileReader unscaled(target);
            PendingFile raised(target, QStringLiteral(".raise-"));
            AudioFileWriter scaledWriter(raised.path(), format);
            AudioBuffer chunk(1, kChunk);
            for (qint64 n; (n = unscaled.read(chunk, kChunk)) > 0;) {
                float* x = chunk.channel(0);
                for (qint64 i = 0; i < n; ++i)
                    x[i] = float(x[i] * gain);
                scaledWriter.write(chunk);
            }
            scaledWriter.close();
            raised.commit();
        }
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    return target;
}

QString TranscriptionService::exportRange(const QString& path, double start, double end)
{
    AudioFileReader reader(path);
    const double rate = reader.sampleRate();
    if (!(rate > 0))
        throw TranscriptionError(TranscriptionError::Kind::LocaleNotSupported);
    const double from = std::isfinite(start) && start >= 0 ? start : 0.0;
    const double to = std::isfinite(end) ? end : from;
    const double frames = std::max(1.0, std::floor((std::max(to, from) - from) * rate));
    if (frames > double(std::numeric_limits<quint32>::max()))
        throw TranscriptionError(TranscriptionError::Kind::LocaleNotSupported);
    reader.seek(std::min(qint64(from * rate), reader.frameCount()));

    AudioFileFormat format;
    format.container = AudioFileFormat::Container::Caf;
    format.encoding = AudioFileFormat::Encoding::Float32;
    format.sampleRate = rate;
    format.channelCount = reader.channelCount();
    const QString target = AppPaths::tempFile(QStringLiteral("range-"), QStringLiteral("caf"));
    AudioBuffer buffer(reader.channelCount(), kChunk);
    try {
        AudioFileWriter writer(target, format);
        qint64 left = qint64(frames);
        while (left > 0) {
            const qint64 got = reader.read(buffer, std::min(left, kChunk));
            if (got <= 0)
                break;
            writer.write(buffer);
            left -= got;
        }
        writer.close();
    } catch (...) {
        QFile::remove(target);
        throw;
    }
    return target;
}
