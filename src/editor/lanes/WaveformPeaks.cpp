/*
 * Reads a recording's peaks on a worker, with a shared cache in front, and formats times for
 * display. A file that cannot be keyed or read gives no value instead of an exception.
 */
#include "editor/lanes/WaveformPeaks.h"

#include "editor/blocks/PeakCache.h"
#include "editor/blocks/StripPeaks.h"
#include "platform/AudioFileReader.h"

#include <QThread>
#include <QtConcurrentRun>

#include <algorithm>
#include <cmath>

WaveformPeaks loadPeaks(const QString& path, int buckets)
{
    AudioFileReader reader(path);
    const qint64 length = reader.frameCount();
    const double rate = reader.sampleRate();
    if (length <= 0 || !std::isfinite(rate) || rate <= 0)
        return {};
    const double duration = double(length) / rate;
    // Rounded down, but at least one frame: 1,000,000 frames in 300 buckets gives 3333 each, with
    // 100 left over.
    const qint64 perBucket = std::max<qint64>(1, length / std::max(1, buckets));
    return { peakreading::readBinnedPeaks(
                 reader, 0, length, perBucket, std::max(1, QThread::idealThreadCount())),
        duration };
}

QFuture<std::optional<WaveformPeaks>> cachedPeaks(const QString& path, int buckets)
{
    return QtConcurrent::run([path, buckets]() -> std::optional<WaveformPeaks> {
        const auto key = PeakCache::wholeFileKey(path, buckets);
        if (!key)
            return std::nullopt;
        if (auto hit = PeakCache::shared().find(*key))
            return WaveformPeaks { hit->peaks, hit->duration };
        try {
            WaveformPeaks result = loadPeaks(path, buckets);
            // The key is taken again after reading. If the file changed meanwhile, the result is
            // still returned but not stored under the old key.
            if (PeakCache::wholeFileKey(path, buckets) == key)
                PeakCache::shared().insert(*key, { result.peaks, result.duration });
            return result;
        } catch (...) {
            return std::nullopt;
        }
    });
}

namespace
{

qint64 wholeSeconds(double seconds)
{
    // NaN and infinity become 0, and the upper limit keeps the cast within range.
    return qint64(std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e12) : 0.0);
}

} // namespace

QString seekTimeText(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    // 3725.9 s gives 01:02:05; the fraction is cut, not rounded.
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
}

QString scrubTimeText(double seconds)
{
    const qint64 s = wholeSeconds(seconds);
    const double clamped = std::isfinite(seconds) ? std::clamp(seconds, 0.0, 1e12) : 0.0;
    // Cut as well, so it stays a single digit: 3725.97 s ends in .9 and never carries into the
    // seconds.
    const qint64 tenths = qint64((clamped - double(s)) * 10);
    return QString::asprintf("%02lld:%02lld:%02lld.%lld", s / 3600, s % 3600 / 60, s % 60, tenths);
}
