/*
 * Finds claps in two passes. The first reads the file in blocks and reduces channel 0 to one RMS
 * level and one zero-crossing rate per window. The second walks those two lists, which share one
 * window index, and reports a window only if it passes every test. An accepted clap blocks later
 * windows until the minimum spacing has gone by.
 */
#include "audio/ClapDetection.h"

#include "platform/AudioFileReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

QList<double> detectClaps(const QString& path, const ClapDetectionSettings& settings)
{
    AudioFileReader reader(path);
    const double fs = reader.sampleRate();
    const int channels = reader.channelCount();
    const int size = std::max(1, settings.windowSize);
    constexpr qint64 kReadFrames = 65536;

    std::vector<std::vector<float>> buffer(
        static_cast<size_t>(channels), std::vector<float>(kReadFrames));
    std::vector<float*> pointers(static_cast<size_t>(channels));
    for (int c = 0; c < channels; ++c)
        pointers[size_t(c)] = buffer[size_t(c)].data();

    std::vector<float> rms;
    std::vector<float> zcr;
    std::vector<float> pending;
    while (reader.position() < reader.frameCount()) {
        const qint64 got = reader.read(pointers.data(), kReadFrames);
        if (got <= 0 || channels < 1)
            break;
        // A block need not end on a window edge, so leftover samples wait here for the next one:
        // 1500 samples give one window of 1024 and leave 476. A partial window at the end of the
        // file is not measured.
        pending.insert(pending.end(), buffer[0].begin(), buffer[0].begin() + got);
        size_t at = 0;
        for (; at + size_t(size) <= pending.size(); at += size_t(size)) {
            const float* w = pending.data() + at;
            float squares = 0;
            int crossings = 0;
            for (int i = 0; i < size; ++i) {
                squares += w[i] * w[i];
                if (i > 0 && ((w[i - 1] >= 0) != (w[i] >= 0)))
                    ++crossings;
            }
            rms.push_back(std::sqrt(squares / float(size)));
            zcr.push_back(float(crossings) / float(size));
        }
        pending.erase(pending.begin(), pending.begin() + qsizetype(at));
    }

    QList<double> claps;
    const int count = int(rms.size());
    const int last = count - 1;
    if (count < settings.historyWindows || !(fs > 0))
        return claps;
    double lastClap = -std::numeric_limits<double>::infinity();
    for (int g = settings.historyWindows; g <= last; ++g) {
        const double t = double(g) * size / fs;
        if (!(t - lastClap > settings.minSpacing))
            continue;
        const float v = rms[size_t(g)];
        if (!(v > settings.minRMS))
            continue;
        float sum = 0;
        for (int i = g - settings.historyWindows; i < g; ++i)
            sum += rms[size_t(i)];
        const float mean = sum / float(settings.historyWindows);
        // The lower bound on the mean prevents a division by zero when the windows before the
        // onset are silent.
        if (!(v / std::max(mean, 0.000001f) > settings.onsetRatio))
            continue;
        if (!(zcr[size_t(g)] > settings.minZeroCrossingRate))
            continue;
        float peak = 0;
        for (int i = g; i <= std::min(g + 3, last); ++i)
            peak = std::max(peak, rms[size_t(i)]);
        // The decay test needs at least two windows. With the defaults g + 8 must lie before last,
        // so an onset in the final nine windows is not reported.
        const int from = g + settings.decayFrom;
        const int to = std::min(g + settings.decayTo, last);
        if (!(from < to))
            continue;
        float floor = std::numeric_limits<float>::max();
        for (int i = from; i <= to; ++i)
            floor = std::min(floor, rms[size_t(i)]);
        if (floor < peak * settings.decayRatio) {
            claps.append(t);
            lastClap = t;
        }
    }
    return claps;
}
