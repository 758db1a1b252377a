#pragma once

#include <QFuture>
#include <QList>
#include <QString>

#include <optional>

// The peak envelope of a whole recording for the waveform view: one peak per bucket
// of L / buckets frames (at least one frame), ⌈L / F⌉ peaks in all, with the file's
// length in seconds.
struct WaveformPeaks {
    QList<float> peaks;
    double duration = 0;
};

// Reads the whole file, bucket-aligned parts on several threads (each with its own
// reader), equal to one sequential pass. An empty file or one without a positive
// rate gives (empty, 0). buckets ≥ 1 (the view asks 2400). Throws QuiltraError when
// the file cannot be opened or a read fails. Any thread.
WaveformPeaks loadPeaks(const QString& path, int buckets);
// The same from the shared peak cache, or read on a worker and stored; nothing
// when the file cannot be read. Never fails.
QFuture<std::optional<WaveformPeaks>> cachedPeaks(const QString& path, int buckets);

// "hh:mm:ss" and "hh:mm:ss.t" of a source time, each part truncated:
// 3723.96 → "01:02:03" and "01:02:03.9".
QString seekTimeText(double seconds);
QString scrubTimeText(double seconds);
