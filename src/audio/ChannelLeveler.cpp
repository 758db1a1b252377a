/*
 * Finds how loud each channel of a file is while it carries signal, and derives linear gains that
 * bring the channels to a common level. measure reads the file once and reduces it to mean squares
 * of 100 ms blocks, levels condenses those to one figure per channel, and gains turns the figures
 * into factors. Nothing is kept between calls, and list positions stand for channel numbers
 * throughout.
 */
#include "audio/ChannelLeveler.h"

#include "platform/AudioFileReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ChannelLeveler
{

namespace
{
constexpr qint64 kReadFrames = 262144;

// The floor keeps log10 away from zero, so silence reads as -120 dB.
float levelOf(float meanSquare)
{
    return 10.0f * std::log10(std::max(1e-12f, meanSquare));
}
} // namespace

// Reader errors are not caught here and reach the caller; an empty list means there was nothing to
// measure.
QList<ChannelLevel> measure(const QString& path)
{
    AudioFileReader reader(path);
    const double fs = reader.sampleRate();
    const int ch = reader.channelCount();
    const qint64 len = reader.frameCount();
    if (len <= 0 || ch <= 0 || !(fs > 0))
        return {};
    // 4800 frames at 48000 Hz. A block of zero frames would keep the inner loop below from ever
    // advancing.
    const qint64 block = std::max<qint64>(1, qint64(fs * 100 / 1000));

    std::vector<std::vector<float>> buffer(
        static_cast<size_t>(ch), std::vector<float>(kReadFrames));
    std::vector<float*> pointers(static_cast<size_t>(ch));
    for (int c = 0; c < ch; ++c)
        pointers[size_t(c)] = buffer[size_t(c)].data();
    std::vector<double> sums(size_t(ch), 0.0);
    QList<QList<float>> lists(ch);
    qint64 done = 0;
    qint64 filled = 0;
    while (done < len) {
        const qint64 got = reader.read(pointers.data(), kReadFrames);
        if (got <= 0)
            break;
        qint64 at = 0;
        while (at < got) {
            // Blocks run on across reads. At 4800 frames per block, the first full read holds 54
            // blocks and 2944 frames over, so the next read starts with a piece of 1856.
            const qint64 piece = std::min(got - at, block - filled);
            for (int c = 0; c < ch; ++c) {
                const float* x = buffer[size_t(c)].data() + at;
                float s = 0;
                for (qint64 i = 0; i < piece; ++i)
                    s += x[i] * x[i];
                sums[size_t(c)] += s;
            }
            filled += piece;
            at += piece;
            if (filled == block) {
                for (int c = 0; c < ch; ++c) {
                    lists[c].append(float(sums[size_t(c)] / double(block)));
                    sums[size_t(c)] = 0;
                }
                filled = 0;
            }
        }
        done += got;
    }
    // The last, shorter block is divided by its own length, so it does not read too quiet.
    if (filled > 0)
        for (int c = 0; c < ch; ++c)
            lists[c].append(float(sums[size_t(c)] / double(filled)));
    return levels(lists);
}

QList<ChannelLevel> levels(const QList<QList<float>>& blockMeanSquares)
{
    QList<ChannelLevel> out;
    for (const QList<float>& e : blockMeanSquares) {
        if (e.isEmpty()) {
            out.append({ -120, false });
            continue;
        }
        const float loudest = levelOf(*std::max_element(e.begin(), e.end()));
        double sum = 0;
        int kept = 0;
        for (float v : e) {
            const float level = levelOf(v);
            // Pauses are left out of the average. With the loudest block at -20 dB the limit is
            // -40 dB; with it at -40 dB the fixed -55 dB applies.
            if (level >= -55.0f && level >= loudest - 20.0f) {
                sum += v;
                ++kept;
            }
        }
        // Averages energy rather than decibels: blocks at -20 and -30 dB give about -22.6 dB.
        if (kept > 0 && loudest > -55.0f)
            out.append({ 10.0 * std::log10(std::max(1e-12, sum / kept)), true });
        else
            out.append({ double(loudest), false });
    }
    return out;
}

// Channels that are inactive or excluded get no value, and an excluded list that is too short
// excludes nothing beyond its end.
QList<std::optional<double>> gains(const QList<ChannelLevel>& levels, const QList<bool>& excluded,
    std::optional<double> targetDB, bool boostOnly, double minimumGain, double maximumGain)
{
    QList<std::optional<double>> out(levels.size());
    auto selected
        = [&](qsizetype i) { return levels[i].active && !(i < excluded.size() && excluded[i]); };
    std::optional<double> loudest;
    for (qsizetype i = 0; i < levels.size(); ++i)
        if (selected(i))
            loudest = std::max(loudest.value_or(levels[i].rmsDB), levels[i].rmsDB);
    if (!loudest)
        return out;
    // Without a given target the loudest selected channel sets it, so the others are raised
    // towards it.
    const double target = targetDB.value_or(*loudest);
    for (qsizetype i = 0; i < levels.size(); ++i) {
        if (!selected(i))
            continue;
        double d = target - levels[i].rmsDB;
        if (boostOnly)
            d = std::max(d, 0.0);
        // A channel at -26 dB with a target of -20 dB gets 10^(6/20), about 2.0. The maximum is
        // applied last and wins if the limits cross.
        double g = std::pow(10.0, d / 20.0);
        g = std::max(g, minimumGain);
        g = std::min(g, maximumGain);
        out[i] = g;
    }
    return out;
}

} // namespace ChannelLeveler
