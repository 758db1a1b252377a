#include "audio/Loudness.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"
#include "platform/QuiltraError.h"

#include <algorithm>
#include <cmath>
#include <thread>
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

struct LoudnessMeter::State {
    double fs = 0;
    int channels = 0;
    qint64 hop = 1;
    qint64 perBlock = 1;
    bool valid = false;
    BiquadCoefficients stage1;
    BiquadCoefficients stage2;
    std::vector<BiquadState> s1, s2;
    std::vector<std::vector<double>> energy; // per channel, one piece
    std::vector<float> peaks;
    std::vector<double> hops;
    double hopSum = 0;
    qint64 hopFill = 0;
    float peak = 0;

    void weigh(int c, const float* x, qint64 n)
    {
        std::fill_n(energy[size_t(c)].begin(), n, 0.0);
        weighAndAccumulate(stage1, stage2, s1[size_t(c)], s2[size_t(c)], x,
                           energy[size_t(c)].data(), n, peaks[size_t(c)]);
    }
};

LoudnessMeter::LoudnessMeter(double sampleRate, int channelCount)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.fs = sampleRate;
    s.channels = std::max(0, channelCount);
    const qint64 block = qint64(sampleRate * 0.4);
    s.valid = sampleRate > 0 && s.channels > 0 && block >= 1;
    if (!s.valid)
        return;
    s.hop = std::max<qint64>(1, qint64(sampleRate * 0.1));
    s.perBlock = std::max<qint64>(1, block / s.hop);
    s.stage1 = kWeightingPreFilter(sampleRate);
    s.stage2 = kWeightingHighPass(sampleRate);
    s.s1.resize(size_t(s.channels));
    s.s2.resize(size_t(s.channels));
    s.energy.assign(size_t(s.channels), std::vector<double>(size_t(kChunk)));
    s.peaks.assign(size_t(s.channels), 0.0f);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* const* channels, qint64 frames)
{
    State& s = *m_state;
    if (!s.valid)
        return;
    for (qint64 offset = 0; offset < frames; offset += kChunk) {
        const qint64 n = std::min(kChunk, frames - offset);
        // The filters of one channel run in series; the channels are independent.
        std::vector<std::thread> helpers;
        for (int c = 1; c < s.channels; ++c)
            helpers.emplace_back([&s, c, channels, offset, n] { s.weigh(c, channels[c] + offset, n); });
        s.weigh(0, channels[0] + offset, n);
        for (std::thread& t : helpers)
            t.join();
        // Channel by channel into one sum, in the order a single pass adds them.
        std::vector<double>& total = s.energy[0];
        for (int c = 1; c < s.channels; ++c) {
            const double* e = s.energy[size_t(c)].data();
            for (qint64 i = 0; i < n; ++i)
                total[size_t(i)] += e[i];
        }
        // Hops run on across pieces.
        for (qint64 i = 0; i < n; ++i) {
            s.hopSum += total[size_t(i)];
            if (++s.hopFill == s.hop) {
                s.hops.push_back(s.hopSum);
                s.hopSum = 0;
                s.hopFill = 0;
            }
        }
    }
}

LoudnessMeasurement LoudnessMeter::result() const
{
    const State& s = *m_state;
    if (!s.valid)
        return {};
    std::vector<double> hops = s.hops;
    if (s.hopFill > 0)
        hops.push_back(s.hopSum);
    float peak = 0;
    for (float p : s.peaks)
        peak = std::max(peak, p);
    const qint64 perBlock = s.perBlock;

    LoudnessMeasurement result;
    result.samplePeakDbfs = peak > 0 ? 20.0 * std::log10(double(peak)) : -120.0;
    if (qint64(hops.size()) < perBlock)
        return result;

    const double blockFrames = double(s.hop * perBlock);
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

LoudnessMeasurement measureLoudness(const QString& path)
{
    AudioFileReader reader(path);
    const double fs = reader.sampleRate();
    const int ch = reader.channelCount();
    if (fs <= 0 || ch == 0)
        return {};
    LoudnessMeter meter(fs, ch);
    AudioBuffer buffer(ch, kChunk, fs);
    while (reader.position() < reader.frameCount()) {
        const qint64 n = reader.read(buffer, kChunk);
        if (n == 0)
            break;
        meter.add(buffer.channels(), n);
    }
    return meter.result();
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
