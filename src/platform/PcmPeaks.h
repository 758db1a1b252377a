#pragma once

#include <QList>
#include <QString>

#include <optional>

// Peak levels read straight from the integer samples of a PCM WAV or RF64 file:
// large reads, no conversion of every sample to float, bin-aligned parts on
// several threads. The peaks equal those of the decoded float samples (full scale
// 1.0). Any thread.
namespace pcmpeaks
{

// Where and how a file keeps its samples.
struct Layout {
    qint64 dataOffset = 0; // first byte of the first frame
    qint64 frameCount = 0;
    int channelCount = 0;
    int bytesPerSample = 0; // 2, 3 or 4
    double sampleRate = 0;
};

// The layout of an integer PCM WAV or RF64 file of 16, 24 or 32 packed bits;
// nothing for any other file (other encodings, damaged or unreadable headers).
std::optional<Layout> wavLayout(const QString& path);

// The peak of every bin of framesPerBin frames over [first, first + total) (the
// last bin may be partial), over all channels; a read that comes short ends the
// list there. Up to maxWorkers threads read bin-aligned parts, each through a file
// of its own. Throws QuiltraError when the file cannot be opened or read.
QList<float> binnedPeaks(const QString& path, const Layout& layout, qint64 first, qint64 total,
    qint64 framesPerBin, int maxWorkers = 1);

} // namespace pcmpeaks
