/*
 * Reduces the audio to one loudness value per window and channel in a single pass, and only then
 * looks at the blocks. Each speech block's start and end become a range of windows, and the
 * channel with the largest total over that range decides the name. Samples are dropped as soon as
 * their window is measured, so a long file costs little memory.
 */
#include "audio/SpeakerAssignment.h"

#include "platform/AudioFileReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

TranscriptBlockList assignSpeakers(TranscriptBlockList blocks, const QString& path,
    const QList<int>& selectedChannels, const QList<QString>& speakerNames)
{
    // One channel leaves nothing to compare. The check comes before the reader is made, so the
    // file is not opened in this case.
    if (selectedChannels.size() < 2)
        return blocks;
    AudioFileReader reader(path);
    const int channels = reader.channelCount();
    QList<int> valid;
    for (int c : selectedChannels)
        if (c >= 0 && c < channels)
            valid.append(c);
    if (valid.size() < 2)
        return blocks;

    constexpr qint64 kReadFrames = 131072;
    constexpr int kWindow = 4096;
    std::vector<std::vector<float>> buffer(
        static_cast<size_t>(channels), std::vector<float>(kReadFrames));
    std::vector<float*> pointers(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        pointers[size_t(c)] = buffer[size_t(c)].data();
    std::vector<std::vector<float>> pending(size_t(valid.size()));
    std::vector<std::vector<float>> rms(size_t(valid.size()));
    while (true) {
        const qint64 got = reader.read(pointers.data(), kReadFrames);
        if (got <= 0)
            break;
        for (qsizetype v = 0; v < valid.size(); ++v) {
            std::vector<float>& p = pending[size_t(v)];
            const float* x = buffer[size_t(valid[v])].data();
            p.insert(p.end(), x, x + got);
            size_t at = 0;
            for (; at + kWindow <= p.size(); at += kWindow) {
                float s = 0;
                for (int i = 0; i < kWindow; ++i)
                    s += p[at + size_t(i)] * p[at + size_t(i)];
                rms[size_t(v)].push_back(std::sqrt(s / kWindow));
            }
            // Keeps a tail shorter than one window for the next read. The tail left when the file
            // ends is not measured: 10000 frames give two windows and 1808 unused frames.
            p.erase(p.begin(), p.begin() + qsizetype(at));
        }
    }
    const double fs = reader.sampleRate();
    if (rms[0].empty() || !(fs > 0) || !std::isfinite(fs))
        return blocks;
    const double w = kWindow / fs;
    const double last = double(rms[0].size() - 1);
    auto windowAt = [&](double seconds, double fallback) {
        if (!std::isfinite(seconds))
            return qint64(fallback);
        // Clamped before the cast, so times outside the audio land on the first or last window. At
        // 48000 Hz a window lasts about 0.0853 s, so 1.0 s gives 11.7 and window 11.
        return qint64(std::max(0.0, std::min(seconds / w, last)));
    };
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const TranscriptBlock& block = blocks.at(b);
        if (block.kind != BlockKind::Speech)
            continue;
        const qint64 s = windowAt(block.start, 0);
        const qint64 l = windowAt(block.end, last);
        if (l < s)
            continue;
        double best = 0;
        qsizetype chosen = -1;
        for (qsizetype v = 0; v < valid.size(); ++v) {
            double sum = 0;
            const auto& r = rms[size_t(v)];
            // The end window is included, so a block shorter than a window still has one to
            // measure.
            for (qint64 i = s; i <= l && size_t(i) < r.size(); ++i)
                sum += r[size_t(i)];
            // The strict comparison gives a tie to the earlier channel and leaves a fully silent
            // block with its old speaker.
            if (sum > best) {
                best = sum;
                chosen = v;
            }
        }
        if (chosen >= 0 && chosen < speakerNames.size())
            blocks[b].speaker = speakerNames[chosen];
    }
    return blocks;
}
