#include "audio/Loudness.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"
#include "platform/QuiltraError.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr qint64 kChunk = 65536;

struct BiquadState {
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// K-weights one channel (both direct-form-I stages in one pass, so the two recursions
// overlap) and adds its squares to energy; also raises peak.
void weighAndAccumulate(const BiquadCoefficients& k1, const BiquadCoefficients& k2, BiquadState& s1,
                        BiquadState& s2, const float* x, double* energy, qint64 n, float& peak)
{
    double x1 = s1.x1, x2 = s1.x2, y1 = s1.y1, y2 = s1.y2;
    double u1 = s2.x1, u2 = s2.x2, z1 = s2.y1, z2 = s2.y2;
    float p = peak;
    for (qint64 i = 0; i < n; ++i) {
        const float sample = x[i];
        p = std::max(p, std::fabs(sample));
        const double in = double(sample);
        const double y = k1.b0 * in + k1.b1 * x1 + k1.b2 * x2 - k1.a1 * y1 - k1.a2 * y2;
        x2 = x1;
        x1 = in;
        y2 = y1;
        y1 = y;
        const double z = k2.b0 * y + k2.b1 * u1 + k2.b2 * u2 - k2.a1 * z1 - k2.a2 * z2;
        u2 = u1;
        u1 = y;
        z2 = z1;
        z1 = z;
        energy[i] += z * z;
    }
    s1 = {x1, x2, y1, y2};
    s2 = {u1, u2, z1, z2};
    peak = p;
}

double blockLoudness(double meanSquare)
{
    return 10.0 * std::log10(std::max(1e-12, meanSquare)) - 0.691;
}

} // namespace

BiquadCoefficients kWeightingPreFilter(double sampleRate)
{
    const double K = std::tan(5284.078578647628 / sampleRate);
    const double Vh = 1.5848647011308556;
    const double Vb = 1.2587209302325617;
    const double Q = 0.7071752369554196;
    const double a0 = 1 + K / Q + K * K;
    return {(Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
            2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0};
}

BiquadCoefficients kWeightingHighPass(double sampleRate)
{
    const double K = std::tan(119.8061151453059 / sampleRate);
    const double Q = 0.5003270373238773;
    const double d = 1 + K / Q + K * K;
    return {1, -2, 1, 2 * (K * K - 1) / d, (1 - K / Q + K * K) / d};
}

LoudnessMeasurement measureLoudness(const QString& path)
{
    AudioFileReader reader(path);
    const double fs = reader.sampleRate();
    const int ch = reader.channelCount();
    if (fs <= 0 || ch == 0)
        return {};
    const qint64 block = qint64(fs * 0.4);
    if (block < 1)
        return {};
    const qint64 hop = std::max<qint64>(1, qint64(fs * 0.1));
    const qint64 perBlock = std::max<qint64>(1, block / hop);

    const BiquadCoefficients stage1 = kWeightingPreFilter(fs);
    const BiquadCoefficients stage2 = kWeightingHighPass(fs);
    std::vector<BiquadState> s1(static_cast<size_t>(ch)), s2(static_cast<size_t>(ch));
    AudioBuffer buffer(ch, kChunk, fs);
    std::vector<double> energy(static_cast<size_t>(kChunk));
    std::vector<double> hops;
    hops.reserve(size_t(reader.frameCount() / hop + 2));

    float peak = 0;
    double hopSum = 0;
    qint64 hopFill = 0;
    while (reader.position() < reader.frameCount()) {
        const qint64 n = reader.read(buffer, kChunk);
        if (n == 0)
            break;
        std::fill_n(energy.begin(), n, 0.0);
        for (int c = 0; c < ch; ++c)
            weighAndAccumulate(stage1, stage2, s1[size_t(c)], s2[size_t(c)], buffer.channel(c),
                               energy.data(), n, peak);
        // Hops run on across read boundaries.
        for (qint64 i = 0; i < n; ++i) {
            hopSum += energy[size_t(i)];
            if (++hopFill == hop) {
                hops.push_back(hopSum);
                hopSum = 0;
                hopFill = 0;
            }
        }
    }
    if (hopFill > 0)
        hops.push_back(hopSum);

    LoudnessMeasurement result;
    result.samplePeakDbfs = peak > 0 ? 20.0 * std::log10(double(peak)) : -120.0;
    if (qint64(hops.size()) < perBlock)
        return result;

    const double blockFrames = double(hop * perBlock);
    std::vector<double> kept; // mean squares of the blocks above the absolute gate
    for (qint64 k = 0; k + perBlock <= qint64(hops.size()); ++k) {
        double sum = 0;
        for (qint64 i = k; i < k + perBlock; ++i)
            sum += hops[size_t(i)];
        const double ms = sum / blockFrames;
        if (blockLoudness(ms) > -70.0)
            kept.push_back(ms);
    }
    if (kept.empty())
        return result;

    double sum = 0;
    for (double ms : kept)
        sum += ms;
    const double gate = blockLoudness(sum / double(kept.size())) - 10.0;
    double gatedSum = 0;
    qint64 gatedCount = 0;
    for (double ms : kept) {
        if (blockLoudness(ms) > gate) {
            gatedSum += ms;
            ++gatedCount;
        }
    }
    result.integratedLufs = gatedCount > 0 ? blockLoudness(gatedSum / double(gatedCount))
                                           : blockLoudness(sum / double(kept.size()));
    return result;
}

void applyGainInPlace(const QString& path, double gainDb)
{
    AudioFileReader reader(path);
    PendingFile copy(path, QStringLiteral(".norm-"));
    const float factor = float(std::pow(10.0, gainDb / 20.0));
    AudioFileWriter writer(copy.path(), reader.fileFormat());
    AudioBuffer buffer(reader.channelCount(), kChunk, reader.sampleRate());
    while (reader.position() < reader.frameCount()) {
        const qint64 n = reader.read(buffer, kChunk);
        if (n == 0)
            break;
        for (int c = 0; c < buffer.channelCount(); ++c) {
            float* x = buffer.channel(c);
            for (qint64 i = 0; i < n; ++i)
                x[i] *= factor;
        }
        writer.write(buffer);
    }
    writer.close();
    copy.commit();
}

double loudnessNormalizationGain(double integratedLufs, double samplePeakDbfs)
{
    if (integratedLufs <= -60.0)
        return 0.0;
    return std::min(kTargetLoudnessLufs - integratedLufs, kPeakCeilingDbfs - samplePeakDbfs);
}

LoudnessNormalization normalizeLoudness(const QString& path)
{
    LoudnessNormalization result;
    try {
        result.measurement = measureLoudness(path);
    } catch (const QuiltraError&) {
        result.failureMessage =
            QStringLiteral("音量を測定できなかったため、正規化せずに書き出しました。");
        return result;
    }
    result.gainDb = loudnessNormalizationGain(result.measurement->integratedLufs,
                                              result.measurement->samplePeakDbfs);
    if (std::fabs(result.gainDb) <= 0.1)
        return result;
    try {
        applyGainInPlace(path, result.gainDb);
        result.applied = true;
    } catch (const QuiltraError&) {
        result.failureMessage =
            QStringLiteral("音量を正規化できなかったため、正規化せずに書き出しました。");
    }
    return result;
}
