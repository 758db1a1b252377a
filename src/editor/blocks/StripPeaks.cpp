#include "editor/blocks/StripPeaks.h"

#include "editor/blocks/PeakCache.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/PcmPeaks.h"

#include <QThread>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>
#include <vector>

namespace peakreading
{
namespace
{

// The largest |sample| of n frames of every channel, at least floor.
float maxAbs(const AudioBuffer& buffer, qint64 offset, qint64 n, float floor)
{
    // Eight running maxima so the compiler can keep them in one vector register.
    float lanes[8] = { floor, floor, floor, floor, floor, floor, floor, floor };
    for (int c = 0; c < buffer.channelCount(); ++c) {
        const float* s = buffer.channel(c) + offset;
        qint64 k = 0;
        for (; k + 8 <= n; k += 8) {
            for (int j = 0; j < 8; ++j) {
                const float v = std::fabs(s[k + j]);
                lanes[j] = v > lanes[j] ? v : lanes[j];
            }
        }
        for (; k < n; ++k) {
            const float v = std::fabs(s[k]);
            lanes[0] = v > lanes[0] ? v : lanes[0];
        }
    }
    return *std::max_element(std::begin(lanes), std::end(lanes));
}

void scan(AudioFileReader& reader, qint64 first, qint64 total, qint64 perBin, QList<float>& out)
{
    reader.seek(first);
    AudioBuffer buffer(std::max(1, reader.channelCount()), kReadFrames, reader.sampleRate());
    qint64 remaining = total;
    float binMax = 0;
    qint64 count = 0;
    while (remaining > 0) {
        const qint64 got = reader.read(buffer, std::min(remaining, kReadFrames));
        if (got <= 0)
            break;
        for (qint64 i = 0; i < got;) {
            const qint64 n = std::min(got - i, perBin - count);
            binMax = maxAbs(buffer, i, n, binMax);
            count += n;
            i += n;
            if (count == perBin) {
                out.append(binMax);
                binMax = 0;
                count = 0;
            }
        }
        remaining -= got;
    }
    if (count > 0)
        out.append(binMax);
}

} // namespace

QList<float> readBinnedPeaks(
    AudioFileReader& reader, qint64 first, qint64 total, qint64 framesPerBin, int maxWorkers)
{
    // Integer PCM WAV and RF64 files are read raw, quicker and to the same peaks; the
    // decoder still opened the file and checked it.
    const AudioFileFormat& format = reader.fileFormat();
    const bool integerWav = format.container == AudioFileFormat::Container::Wav
        && (format.encoding == AudioFileFormat::Encoding::Pcm16
            || format.encoding == AudioFileFormat::Encoding::Pcm24
            || format.encoding == AudioFileFormat::Encoding::Pcm32);
    if (integerWav && total > 0) {
        const auto layout = pcmpeaks::wavLayout(reader.path());
        if (layout && layout->channelCount == reader.channelCount()
            && layout->sampleRate == reader.sampleRate()
            && layout->frameCount == reader.frameCount())
            return pcmpeaks::binnedPeaks(
                reader.path(), *layout, first, total, framesPerBin, maxWorkers);
    }
    return decodedBinnedPeaks(reader, first, total, framesPerBin, maxWorkers);
}

QList<float> decodedBinnedPeaks(
    AudioFileReader& reader, qint64 first, qint64 total, qint64 framesPerBin, int maxWorkers)
{
    QList<float> out;
    if (total <= 0)
        return out;
    framesPerBin = std::max<qint64>(1, framesPerBin);
    const qint64 bins = (total + framesPerBin - 1) / framesPerBin;
    // A part is worth its own reader from a few buffers of frames on.
    const qint64 byWork = std::max<qint64>(1, total / (4 * kReadFrames));
    const int workers = int(std::clamp<qint64>(std::min<qint64>(maxWorkers, byWork), 1, bins));
    out.reserve(bins);
    if (workers == 1) {
        scan(reader, first, total, framesPerBin, out);
        return out;
    }

    // Parts of whole bins; only the last may end in a partial one.
    std::vector<QList<float>> parts(workers);
    std::vector<std::exception_ptr> errors(workers);
    const auto partRange = [&](int p) {
        const qint64 b0 = bins * p / workers;
        const qint64 b1 = bins * (p + 1) / workers;
        const qint64 from = b0 * framesPerBin;
        const qint64 to = std::min(total, b1 * framesPerBin);
        return std::pair { first + from, to - from };
    };
    const QString path = reader.path();
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (int p = 1; p < workers; ++p) {
        threads.emplace_back([&, p] {
            try {
                AudioFileReader own(path);
                const auto [from, n] = partRange(p);
                scan(own, from, n, framesPerBin, parts[p]);
            } catch (...) {
                errors[p] = std::current_exception();
            }
        });
    }
    try {
        const auto [from, n] = partRange(0);
        scan(reader, from, n, framesPerBin, parts[0]);
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (std::thread& t : threads)
        t.join();
    for (const std::exception_ptr& e : errors) {
        if (e)
            std::rethrow_exception(e);
    }
    for (const QList<float>& part : parts)
        out.append(part);
    return out;
}

} // namespace peakreading

QList<float> loadStripPeaks(const QString& path, int bins, double start, double end)
{
    AudioFileReader reader(path);
    const double rate = reader.sampleRate();
    const qint64 length = reader.frameCount();
    const double duration = rate > 0 ? double(length) / rate : 0.0;
    const double s = std::clamp(std::isfinite(start) ? start : 0.0, 0.0, duration);
    const double e = std::clamp(std::isfinite(end) ? end : s, s, duration);
    const qint64 first = std::max<qint64>(0, qint64(s * rate));
    const qint64 last = std::min(length, qint64(e * rate));
    const qint64 total = last - first;
    if (total <= 0)
        return {};
    const qint64 perBin = std::max<qint64>(1, total / std::max(1, bins));
    return peakreading::readBinnedPeaks(reader, first, total, perBin);
}

QFuture<QList<float>> cachedStripPeaks(const QString& path, int bins, double start, double end)
{
    return QtConcurrent::run([path, bins, start, end] {
        const auto key = PeakCache::rangeKey(path, start, end, bins);
        if (key) {
            if (auto hit = PeakCache::shared().find(*key))
                return hit->peaks;
        }
        QList<float> peaks;
        try {
            peaks = loadStripPeaks(path, bins, start, end);
        } catch (...) {
            return QList<float>();
        }
        // The key is taken again: a file replaced during the read is not stored
        // under its new identity.
        if (key && PeakCache::rangeKey(path, start, end, bins) == key)
            PeakCache::shared().insert(*key, { peaks, 0 });
        return peaks;
    });
}

QString stripTimeText(double seconds)
{
    // Out-of-range values must not reach the integer casts.
    seconds = std::isfinite(seconds) ? std::clamp(seconds, -1e12, 1e12) : 0.0;
    const qint64 whole = qint64(seconds);
    const qint64 hundredths = qint64((seconds - double(whole)) * 100);
    return QString::asprintf("%02lld:%02lld.%02lld", whole / 60, whole % 60, hundredths);
}
