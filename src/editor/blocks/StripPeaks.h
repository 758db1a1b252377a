#pragma once

#include <QFuture>
#include <QList>
#include <QString>

class AudioFileReader;

// Reading peak levels from audio files for the waveforms: the largest absolute
// sample of every bin of frames, over all channels, as the file's float samples
// (full scale 1.0, not clipped, not normalised). Any thread; the loaders throw
// QuiltraError when the file cannot be opened or read.
namespace peakreading
{

// Frames read at a time through one reused buffer.
inline constexpr qint64 kReadFrames = 131072;

// The peaks of bins of framesPerBin frames over [first, first + total) of the file
// (the last bin may be partial). Up to maxWorkers threads read bin-aligned parts,
// each through a reader of its own; the result equals one sequential pass. reader
// is the already open file and reads the first part. Integer PCM WAV and RF64 files
// are read raw (pcmpeaks), others decoded.
QList<float> readBinnedPeaks(
    AudioFileReader& reader, qint64 first, qint64 total, qint64 framesPerBin, int maxWorkers = 1);
// The same through the decoder's float samples, whatever the file.
QList<float> decodedBinnedPeaks(
    AudioFileReader& reader, qint64 first, qint64 total, qint64 framesPerBin, int maxWorkers = 1);

} // namespace peakreading

// The peaks of about bins bins over [start, end] seconds of the file, clamped to the
// file; empty when the range holds no frames. bins ≥ 1 (the strip asks 140, its zoom
// 120). Throws when the file cannot be opened or a read fails.
QList<float> loadStripPeaks(const QString& path, int bins, double start, double end);
// The same from the shared cache, or read on a worker and stored there; a failed
// read gives an empty list and stores nothing. Never fails.
QFuture<QList<float>> cachedStripPeaks(const QString& path, int bins, double start, double end);

// "mm:ss.hh" of the strip's edge zoom, every part truncated: 75.678 → "01:15.67".
QString stripTimeText(double seconds);
