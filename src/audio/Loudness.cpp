/*
 * Measures a file's gated loudness and sample peak, then rewrites the file with one gain that
 * moves it towards a target. normalizeLoudness ties this together: measurement feeds chunks to a
 * LoudnessMeter, a gain in decibels is derived from the result, and the file is rewritten if that
 * gain is large enough. The meter filters samples through two stages and keeps summed squares per
 * hop instead of the audio, so gating can wait until the end. Filter memory and the unfinished hop
 * carry over between add calls, so pieces must arrive in programme order.
 */
#include "audio/Loudness.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"
#include "platform/QuiltraError.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr qint64 kChunk = 65536;

// Two channels' samples side by side, filtered in step by the same instructions.
using Pair = double __attribute__((vector_size(16)));

// The last two inputs and outputs of one stage. They start at zero, as if silence came before the
// first sample.
template <typename V> struct BiquadState {
    V x1 {}, x2 {}, y1 {}, y2 {};
};

// One direct-form-I stage. The same operations in the same order for one channel or
// a pair, so a channel sums to the same bits whichever form weighs it.
template <typename V> inline V runStage(const BiquadCoefficients& k, V in, BiquadState<V>& s)
{
    const V y = k.b0 * in + k.b1 * s.x1 + k.b2 * s.x2 - k.a1 * s.y1 - k.a2 * s.y2;
    // The older values move first; storing in or y before the shift would lose the previous
    // sample.
    s.x2 = s.x1;
    s.x1 = in;
    s.y2 = s.y1;
    s.y1 = y;
    return y;
}

double blockLoudness(double meanSquare)
{
    // The floor keeps log10 away from zero: a silent block gives -120 - 0.691 = -120.691, well
    // under the -70 gate in result().
    return 10.0 * std::log10(std::max(1e-12, meanSquare)) - 0.691;
}

} // namespace

BiquadCoefficients kWeightingPreFilter(double sampleRate)
{
    // tan fits the filter to the sample rate, so its curve stays in place at 44.1 and 48 kHz
    // alike. The coefficients are divided by a0 because runStage takes the leading output
    // coefficient to be 1.
    const double K = std::tan(5284.078578647628 / sampleRate);
    const double Vh = 1.5848647011308556;
    const double Vb = 1.2587209302325617;
    const double Q = 0.7071752369554196;
    const double a0 = 1 + K / Q + K * K;
    return { (Vh + Vb * K / Q + K * K) / a0, 2 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
        2 * (K * K - 1) / a0, (1 - K / Q + K * K) / a0 };
}

BiquadCoefficients kWeightingHighPass(double sampleRate)
{
    const double K = std::tan(119.8061151453059 / sampleRate);
    const double Q = 0.5003270373238773;
    const double d = 1 + K / Q + K * K;
    // The numerator 1, -2, 1 sums to zero, so a constant offset in the audio adds no loudness once
    // the filter has settled.
    return { 1, -2, 1, 2 * (K * K - 1) / d, (1 - K / Q + K * K) / d };
}

// The meter's running state. Every frame is weighed in one pass on the feeding thread:
// a pair of channels runs its filters side by side, which is what makes it quick.
struct LoudnessMeter::State {
    double fs = 0;
    int channels = 0;
    // Frames per hop and hops per block: 4800 and 4 at 48 kHz.
    qint64 hop = 1;
    qint64 perBlock = 1;
    bool valid = false;
    BiquadCoefficients stage1;
    BiquadCoefficients stage2;
    std::vector<BiquadState<double>> s1, s2;
    std::vector<float> peaks;
    // Filtered squares of each finished hop, summed over all channels; hopSum and hopFill hold the
    // one still open.
    std::vector<double> hops;
    double hopSum = 0;
    qint64 hopFill = 0;

    // Frames [from, from + n) of every channel into the current hop, which they do not
    // complete past its end. The channels' squares are summed in channel order.
    void weigh(const float* const* x, qint64 from, qint64 n)
    {
        if (channels == 1)
            weighOne(x[0] + from, n);
        else if (channels == 2)
            weighPair(x[0] + from, x[1] + from, n);
        else
            weighEach(x, from, n);
    }

    void weighOne(const float* x, qint64 n)
    {
        // The filter memory is worked on in locals and must be written back after the loop, or the
        // next piece would start from stale values.
        BiquadState<double> a = s1[0];
        BiquadState<double> b = s2[0];
        float peak = peaks[0];
        double sum = hopSum;
        for (qint64 i = 0; i < n; ++i) {
            // The peak comes from the raw sample, before the filters change its level.
            peak = std::max(peak, std::fabs(x[i]));
            const double z = runStage(stage2, runStage(stage1, double(x[i]), a), b);
            sum += z * z;
        }
        s1[0] = a;
        s2[0] = b;
        peaks[0] = peak;
        hopSum = sum;
    }

    void weighPair(const float* left, const float* right, qint64 n)
    {
        BiquadState<Pair> a = paired(s1);
        BiquadState<Pair> b = paired(s2);
        float peakLeft = peaks[0];
        float peakRight = peaks[1];
        double sum = hopSum;
        for (qint64 i = 0; i < n; ++i) {
            peakLeft = std::max(peakLeft, std::fabs(left[i]));
            peakRight = std::max(peakRight, std::fabs(right[i]));
            const Pair in = { double(left[i]), double(right[i]) };
            const Pair z = runStage(stage2, runStage(stage1, in, a), b);
            const Pair squares = z * z;
            // Both squares are added together before they join the sum, the same grouping
            // weighEach uses, so rounding agrees.
            sum += squares[0] + squares[1];
        }
        unpair(a, s1);
        unpair(b, s2);
        peaks[0] = peakLeft;
        peaks[1] = peakRight;
        hopSum = sum;
    }

    void weighEach(const float* const* x, qint64 from, qint64 n)
    {
        for (qint64 i = from; i < from + n; ++i) {
            double frame = 0;
            for (size_t c = 0; c < size_t(channels); ++c) {
                const float sample = x[c][i];
                peaks[c] = std::max(peaks[c], std::fabs(sample));
                const double z = runStage(stage2, runStage(stage1, double(sample), s1[c]), s2[c]);
                frame += z * z;
            }
            hopSum += frame;
        }
    }

    // Needs two entries in s; weigh takes this path only for two channels.
    static BiquadState<Pair> paired(const std::vector<BiquadState<double>>& s)
    {
        BiquadState<Pair> p;
        p.x1 = Pair { s[0].x1, s[1].x1 };
        p.x2 = Pair { s[0].x2, s[1].x2 };
        p.y1 = Pair { s[0].y1, s[1].y1 };
        p.y2 = Pair { s[0].y2, s[1].y2 };
        return p;
    }
    static void unpair(const BiquadState<Pair>& p, std::vector<BiquadState<double>>& s)
    {
        for (size_t c = 0; c < 2; ++c)
            s[c] = { p.x1[c], p.x2[c], p.y1[c], p.y2[c] };
    }
};

LoudnessMeter::LoudnessMeter(double sampleRate, int channelCount)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.fs = sampleRate;
    s.channels = std::max(0, channelCount);
    // A rate below 2.5 Hz leaves no whole frame in a block and makes the meter invalid. The
    // vectors then stay empty, so add and result must check valid before touching them.
    const qint64 block = qint64(sampleRate * 0.4);
    s.valid = sampleRate > 0 && s.channels > 0 && block >= 1;
    if (!s.valid)
        return;
    s.hop = std::max<qint64>(1, qint64(sampleRate * 0.1));
    // Whole hops only: at 11025 Hz a block of 4410 frames over a hop of 1102 gives 4, so blocks
    // really span 4408 frames. result() therefore divides by hop * perBlock.
    s.perBlock = std::max<qint64>(1, block / s.hop);
    s.stage1 = kWeightingPreFilter(sampleRate);
    s.stage2 = kWeightingHighPass(sampleRate);
    s.s1.resize(size_t(s.channels));
    s.s2.resize(size_t(s.channels));
    s.peaks.assign(size_t(s.channels), 0.0f);
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add(const float* const* channels, qint64 frames)
{
    State& s = *m_state;
    if (!s.valid)
        return;
    // Hops run on across pieces.
    for (qint64 done = 0; done < frames;) {
        // Never runs past the hop's end. With 4800-frame hops, a 65536-frame piece closes 13 hops
        // and leaves 3136 frames; the next piece first supplies the missing 1664.
        const qint64 n = std::min(frames - done, s.hop - s.hopFill);
        s.weigh(channels, done, n);
        done += n;
        s.hopFill += n;
        if (s.hopFill == s.hop) {
            s.hops.push_back(s.hopSum);
            s.hopSum = 0;
            s.hopFill = 0;
        }
    }
}

LoudnessMeasurement LoudnessMeter::result() const
{
    const State& s = *m_state;
    if (!s.valid)
        return {};
    // Works on a copy, so the unfinished hop can be counted here without closing it in the meter,
    // and feeding may continue afterwards.
    std::vector<double> hops = s.hops;
    if (s.hopFill > 0)
        hops.push_back(s.hopSum);
    float peak = 0;
    for (float p : s.peaks)
        peak = std::max(peak, p);
    const qint64 perBlock = s.perBlock;

    LoudnessMeasurement result;
    result.samplePeakDbfs = peak > 0 ? 20.0 * std::log10(double(peak)) : -120.0;
    // Too short for one block: the peak is still reported, the loudness keeps its default.
    if (qint64(hops.size()) < perBlock)
        return result;

    const double blockFrames = double(s.hop * perBlock);
    std::vector<double> kept; // mean squares of the blocks above the absolute gate
    // Blocks start one hop apart and overlap: with 4 hops per block, 10 hops give 7 blocks.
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
    // The mean is taken over energies, not decibels. If the kept blocks average -20, the second
    // gate lies at -30 and quieter blocks drop out.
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
        // An empty read ends the loop even if the reader's frame count promised more.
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
    // 6 dB gives a factor of about 1.995. Nothing is limited here; the peak ceiling is kept by the
    // choice of gain.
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
    // The writer is closed before the copy takes the file's place, so a failure up to here throws
    // before commit.
    writer.close();
    copy.commit();
}

double loudnessNormalizationGain(double integratedLufs, double samplePeakDbfs)
{
    // Near-silent audio is left alone rather than raised by a huge gain.
    if (integratedLufs <= -60.0)
        return 0.0;
    // The smaller gain wins: if loudness asks for 8 dB but the peak has 3 dB of room, the result
    // is 3. A peak above the ceiling gives a negative gain.
    return std::min(kTargetLoudnessLufs - integratedLufs, kPeakCeilingDbfs - samplePeakDbfs);
}

// A QuiltraError from either step becomes a failureMessage instead of reaching the caller; other
// exceptions pass through. After a failed measurement, measurement is not set.
LoudnessNormalization normalizeLoudness(const QString& path)
{
    LoudnessNormalization result;
    try {
        result.measurement = measureLoudness(path);
    } catch (const QuiltraError&) {
        result.failureMessage
            = QStringLiteral("音量を測定できなかったため、正規化せずに書き出しました。");
        return result;
    }
    result.gainDb = loudnessNormalizationGain(
        result.measurement->integratedLufs, result.measurement->samplePeakDbfs);
    // A change of 0.1 dB or less, up or down, is not worth a rewrite; gainDb still reports it.
    if (std::fabs(result.gainDb) <= 0.1)
        return result;
    try {
        applyGainInPlace(path, result.gainDb);
        // Reached only once the new file is committed, so a throw above leaves applied unset.
        result.applied = true;
    } catch (const QuiltraError&) {
        result.failureMessage
            = QStringLiteral("音量を正規化できなかったため、正規化せずに書き出しました。");
    }
    return result;
}
