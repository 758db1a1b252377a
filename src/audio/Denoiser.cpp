/*
 * Reduces steady noise by short-time spectral subtraction with overlap-add. denoiseFile first
 * builds one average noise spectrum per channel, then reads the file again in chunks with some
 * context on both sides. For each overlapping frame, processChannel takes the spectrum, scales its
 * bins by the channel's GainRule and adds the inverse transform to the output. FrameWork carries
 * the spectrum between these steps, so analyse must run before a frame's re, im or mag is used.
 * Chunk length and context are multiples of the hop, which keeps the frames at the same file
 * positions however the file is cut.
 */
#include "audio/Denoiser.h"

#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"
#include "platform/QuiltraError.h"
#include "platform/RealFFT.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace denoiser
{
namespace
{

// Our forward transform is half the scale of the reference one the floor was set
// for, so the same floor is halved here; the gain rule itself is scale-free.
constexpr float kMagnitudeFloor = 0.5e-9f;
// Sum of squared window values that an output sample must exceed to be divided by it. At the start
// of a buffer only one frame contributes and its window rises from 0: sample 8 has a weight of
// about 9.7e-7 and keeps its input value, sample 9 has about 1.55e-6 and is divided.
constexpr float kWeightFloor = 1e-6f;
// One frame of extra samples per side is enough for every sample of a chunk to be covered by the
// same frames as in a single pass over the file.
constexpr qint64 kContext = kFrameLength;

QuiltraError denoiserError(const char* message)
{
    return QuiltraError(kErrorDomain, 1, QString::fromUtf8(message));
}

// Restates a setup failure in this module's error domain, with code 1.
std::unique_ptr<RealFFT> makeFFT()
{
    try {
        return std::make_unique<RealFFT>(kFrameLength);
    } catch (const QuiltraError&) {
        throw denoiserError("FFT を初期化できませんでした");
    }
}

// The elements start at zero. Running out of memory is reported as a QuiltraError like the other
// failures here.
template <typename T> std::vector<T> allocate(size_t count)
{
    try {
        return std::vector<T>(count);
    } catch (const std::bad_alloc&) {
        throw denoiserError("バッファを確保できませんでした");
    }
}

// One frame's windowed transform and magnitudes, reused from frame to frame.
struct FrameWork {
    // Keeps references only: the transform and the window must outlive this object.
    explicit FrameWork(RealFFT& fft, const std::vector<float>& window)
        : fft(fft)
        , window(window)
    {
    }

    // Windows x[0…1023], transforms it and fills mag; returns the windowed mean square.
    float analyse(const float* x)
    {
        float energy = 0;
        for (int i = 0; i < kFrameLength; ++i) {
            windowed[i] = x[i] * window[i];
            energy += windowed[i] * windowed[i];
        }
        fft.forward(windowed, re, im);
        // The first and last bins of a real signal's spectrum have no imaginary part, so re alone
        // gives their magnitude.
        mag[0] = std::fabs(re[0]);
        mag[kBins - 1] = std::fabs(re[kBins - 1]);
        for (int k = 1; k < kBins - 1; ++k)
            mag[k] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
        for (float& m : mag)
            if (m <= kMagnitudeFloor)
                m = 0;
        return energy / kFrameLength;
    }

    RealFFT& fft;
    const std::vector<float>& window;
    float windowed[kFrameLength];
    float re[kBins];
    float im[kBins];
    float mag[kBins];
};

// The per-bin over-subtraction and floor of one amount and voice signature.
struct GainRule {
    float alpha[kBins];
    float beta[kBins];

    GainRule(double amount, const std::optional<QList<float>>& signature, double protection)
    {
        // A larger amount subtracts more and leaves a lower residue: 0.5 gives alpha 2.25 and beta
        // 0.10, 1 gives 3.0 and 0.05.
        const float a = float(1.5 * amount + 1.5);
        const float b = float(0.15 - 0.1 * amount);
        for (int k = 0; k < kBins; ++k) {
            alpha[k] = a;
            beta[k] = b;
            if (signature && k < signature->size() && protection > 0) {
                // The closer s is to 1, the less the bin is reduced; at 1 its gain is 1 whatever
                // the noise. With amount 0.5, a signature value of 1 and protection 0.7, beta
                // rises to 0.1 + 0.7 × 0.9 = 0.73 and alpha falls to 0.3 × 2.25 = 0.675. Bins
                // beyond the signature's length keep the plain values.
                const float s = float(signature->at(k) * protection);
                beta[k] = b + s * (1 - b);
                alpha[k] = (1 - s) * a;
            }
        }
    }
};

// Denoises one channel buffer x of n ≥ kFrameLength samples into out.
void processChannel(FrameWork& work, const GainRule& rule, const NoiseProfile& noise,
    const float* x, qint64 n, float* out, float* wsum)
{
    // out is cleared before x is read, so the two must not overlap. wsum needs n elements as well;
    // its old contents do not matter.
    std::fill(out, out + n, 0.0f);
    std::fill(wsum, wsum + n, 0.0f);
    const float scale = 1.0f / kFrameLength; // our inverse is unscaled
    float frame[kFrameLength];
    for (qint64 t = 0; t + kFrameLength <= n; t += kHop) {
        work.analyse(x + t);
        for (int k = 0; k < kBins; ++k) {
            const float m = work.mag[k];
            // Subtracts alpha times the noise but keeps at least beta times the magnitude. With
            // alpha 2.25, beta 0.1 and noise 0.2, a magnitude of 1 becomes 0.55, while 0.4 would
            // turn negative and is held at 0.04. Scaling re and im alike preserves the phase.
            const float g = m > kMagnitudeFloor
                ? std::max(rule.beta[k] * m, m - rule.alpha[k] * noise[k]) / m
                : 0.0f;
            work.re[k] *= g;
            work.im[k] *= g;
        }
        work.fft.inverse(work.re, work.im, frame);
        const std::vector<float>& w = work.window;
        float* o = out + t;
        float* s = wsum + t;
        for (int i = 0; i < kFrameLength; ++i) {
            o[i] += frame[i] * scale * w[i];
            s[i] += w[i] * w[i];
        }
    }
    // Dividing by the summed squares undoes the two windowings; away from the edges four frames
    // overlap and the sum is about 4. Trailing samples that no full frame reaches have weight 0
    // and pass unchanged.
    for (qint64 i = 0; i < n; ++i)
        out[i] = wsum[i] > kWeightFloor ? out[i] / wsum[i] : x[i];
}

// Reads count frames at start into the channel arrays; returns frames read.
qint64 readAt(AudioFileReader& reader, std::vector<std::vector<float>>& channels,
    std::vector<float*>& pointers, qint64 start, qint64 count)
{
    reader.seek(start);
    qint64 done = 0;
    while (done < count) {
        // A read may deliver less than asked, so the next one continues behind the frames already
        // stored.
        for (size_t c = 0; c < channels.size(); ++c)
            pointers[c] = channels[c].data() + done;
        const qint64 n = reader.read(pointers.data(), count - done);
        // Counts come from the file's own length: a short read would shift every
        // later block, so it fails the whole run.
        if (n <= 0)
            throw audiofile::readError(reader.path());
        done += n;
    }
    return done;
}

// Calls visit(channel, frameIndex, samples) for every frame position of the file
// in the chunking the denoiser uses.
template <typename Visit>
void forEachFrame(AudioFileReader& reader, std::vector<std::vector<float>>& buffer,
    std::vector<float*>& pointers, Visit&& visit)
{
    const qint64 length = reader.frameCount();
    qint64 index = 0;
    for (qint64 w = 0; w < length; w += kChunkFrames) {
        const qint64 e = std::min(w + kChunkFrames, length);
        const qint64 got = readAt(reader, buffer, pointers, w, std::min(e + kContext, length) - w);
        if (got <= 0)
            return;
        // A frame belongs to the chunk it starts in and may run on into the context, so it is
        // visited once. index counts on across chunks, which gives a frame the same index in every
        // walk over the file.
        for (qint64 j = 0; w + j < e && j + kFrameLength <= got; j += kHop, ++index)
            visit(w + j, index, j);
    }
}

} // namespace

std::vector<float> window()
{
    // Hann of unit mean square, periodic form.
    std::vector<float> w(kFrameLength);
    // (1 - cos)² averages 1.5 over a period, and 0.8165² × 1.5 is about 1. Dividing by
    // kFrameLength, not kFrameLength - 1, makes the overlapped squares add up to a constant at a
    // hop of a quarter frame.
    for (int i = 0; i < kFrameLength; ++i)
        w[i] = float(0.8165 * (1.0 - std::cos(2.0 * M_PI * i / kFrameLength)));
    return w;
}

// Walks the file up to three times: for the noise ranges, for the frame energies and for the
// spectra of the quiet frames. A file too short for one frame gives all-zero profiles, with which
// nothing is subtracted.
std::vector<NoiseProfile> estimateNoiseProfiles(
    AudioFileReader& input, const QList<NoiseRange>& noiseRanges)
{
    const int channels = input.channelCount();
    const double sampleRate = input.sampleRate();
    const qint64 length = input.frameCount();
    std::vector<std::vector<double>> sums(size_t(channels), std::vector<double>(kBins, 0.0));
    std::vector<qint64> counts(size_t(channels), 0);

    std::vector<std::vector<float>> buffer;
    for (int c = 0; c < channels; ++c)
        buffer.push_back(allocate<float>(size_t(kChunkFrames + kContext)));
    std::vector<float*> pointers(static_cast<size_t>(channels));
    const std::vector<float> win = window();
    const auto fft = makeFFT();
    FrameWork work(*fft, win);

    auto addSpectrum = [&](int c) {
        for (int k = 0; k < kBins; ++k)
            sums[size_t(c)][size_t(k)] += work.mag[k];
        ++counts[size_t(c)];
    };

    if (!noiseRanges.isEmpty() && length > 0) {
        forEachFrame(input, buffer, pointers, [&](qint64 frame, qint64, qint64 offset) {
            const double from = double(frame) / sampleRate;
            const double to = double(frame + kFrameLength) / sampleRate;
            // At 44.1 kHz a frame lasts about 23 ms, so a shorter range cannot hold one. An
            // accepted frame is added to all channels, so afterwards their counts are equal.
            const bool inside = std::any_of(noiseRanges.begin(), noiseRanges.end(),
                [&](const NoiseRange& r) { return r.first <= from && to <= r.second; });
            if (!inside)
                return;
            for (int c = 0; c < channels; ++c) {
                work.analyse(buffer[size_t(c)].data() + offset);
                addSpectrum(c);
            }
        });
    }

    std::vector<int> missing;
    for (int c = 0; c < channels; ++c)
        if (counts[size_t(c)] == 0)
            missing.push_back(c);

    if (!missing.empty()) {
        // Energies of every frame, then the spectra of the quietest fifth.
        std::vector<std::vector<float>> energies(static_cast<size_t>(channels));
        // Storing one energy per frame instead of its spectrum keeps memory small and limits the
        // transforms to the frames chosen later.
        forEachFrame(input, buffer, pointers, [&](qint64, qint64, qint64 offset) {
            for (int c : missing) {
                float e = 0;
                const float* x = buffer[size_t(c)].data() + offset;
                for (int i = 0; i < kFrameLength; ++i) {
                    const float v = x[i] * win[size_t(i)];
                    e += v * v;
                }
                energies[size_t(c)].push_back(e / kFrameLength);
            }
        });
        std::vector<float> thresholds(size_t(channels), std::numeric_limits<float>::max());
        for (int c : missing) {
            std::vector<float> sorted = energies[size_t(c)];
            if (sorted.empty())
                continue;
            std::sort(sorted.begin(), sorted.end());
            // Last place within the quietest fifth: 100 frames give index 19, fewer than ten give
            // index 0. Frames that tie with this energy are taken too, so more than a fifth can
            // pass.
            const size_t at = size_t(std::max<qint64>(qint64(sorted.size()) / 5, 1) - 1);
            thresholds[size_t(c)] = sorted[at];
        }
        for (int c : missing) {
            std::fill(sums[size_t(c)].begin(), sums[size_t(c)].end(), 0.0);
            counts[size_t(c)] = 0;
        }
        forEachFrame(input, buffer, pointers, [&](qint64, qint64 index, qint64 offset) {
            for (int c : missing) {
                const auto& e = energies[size_t(c)];
                // Works only because this walk numbers the frames exactly as the one that filled
                // energies.
                if (size_t(index) < e.size() && e[size_t(index)] <= thresholds[size_t(c)]) {
                    work.analyse(buffer[size_t(c)].data() + offset);
                    addSpectrum(c);
                }
            }
        });
    }

    std::vector<NoiseProfile> profiles(size_t(channels), NoiseProfile(kBins, 0.0f));
    for (int c = 0; c < channels; ++c) {
        if (counts[size_t(c)] == 0)
            continue;
        for (int k = 0; k < kBins; ++k)
            profiles[size_t(c)][size_t(k)]
                = float(sums[size_t(c)][size_t(k)] / double(counts[size_t(c)]));
    }
    return profiles;
}

void processBuffer(const float* x, qint64 n, float* out, const NoiseProfile& noise, double amount,
    const std::optional<QList<float>>& voiceSignature, double voiceProtection)
{
    if (n < kFrameLength || amount <= 0) {
        std::copy(x, x + n, out);
        return;
    }
    const auto fft = makeFFT();
    const std::vector<float> win = window();
    FrameWork work(*fft, win);
    const GainRule rule(amount, voiceSignature, voiceProtection);
    std::vector<float> wsum = allocate<float>(size_t(n));
    processChannel(work, rule, noise, x, n, out, wsum.data());
}

// Each start must have kFrameLength samples from it on, and the window must be that long too.
QList<qint64> quietestFrames(
    std::span<const float> samples, const QList<qint64>& starts, std::span<const float> window)
{
    std::vector<std::pair<qint64, float>> energies;
    energies.reserve(size_t(starts.size()));
    for (qint64 s : starts) {
        float e = 0;
        for (int i = 0; i < kFrameLength; ++i) {
            const float v = samples[size_t(s + i)] * window[size_t(i)];
            e += v * v;
        }
        energies.emplace_back(s, e / kFrameLength);
    }
    // Equal energies keep the order of their starts. The result runs from quietest to loudest, not
    // by time.
    std::stable_sort(energies.begin(), energies.end(),
        [](const auto& a, const auto& b) { return a.second < b.second; });
    QList<qint64> out;
    // 169 starts keep 33 and one to nine keep one; the outer minimum makes an empty list keep
    // none.
    const qint64 keep = std::min<qint64>(
        std::max<qint64>(1, qint64(energies.size()) / 5), qint64(energies.size()));
    for (qint64 i = 0; i < keep; ++i)
        out.append(energies[size_t(i)].first);
    return out;
}

} // namespace denoiser

using namespace denoiser;

void denoiseFile(const QString& inputPath, const QString& outputPath,
    const QList<NoiseRange>& noiseRanges, const std::optional<QList<double>>& channelAmounts,
    const std::optional<QList<float>>& voiceSignature, const std::function<void(double)>& progress,
    double amount, double voiceProtection)
{
    AudioFileReader input(inputPath);
    const qint64 length = input.frameCount();
    const int channels = input.channelCount();
    if (length <= 0 || channels <= 0)
        throw denoiserError("音声を読み込めませんでした");
    const auto fft = makeFFT();
    const std::vector<float> win = window();

    PendingFile pending(outputPath, QStringLiteral(".denoise-"));
    AudioFileWriter output(pending.path(), AudioFileFormat::wav24(input.sampleRate(), channels));

    // This moves the reader's position, which does no harm because readAt seeks before every
    // chunk. No progress is reported during it.
    const std::vector<NoiseProfile> profiles = estimateNoiseProfiles(input, noiseRanges);

    // Room for a chunk and both contexts: 1,026,048 samples, about 4 MB per buffer.
    const size_t capacity = size_t(kChunkFrames + 2 * kContext);
    std::vector<std::vector<float>> buffer;
    std::vector<std::vector<float>> work;
    for (int c = 0; c < channels; ++c) {
        buffer.push_back(allocate<float>(capacity));
        work.push_back(allocate<float>(capacity));
    }
    std::vector<float> wsum = allocate<float>(capacity);
    std::vector<float*> pointers(static_cast<size_t>(channels));
    std::vector<const float*> outPointers(static_cast<size_t>(channels));

    std::vector<double> amounts(size_t(channels), amount);
    // Channels beyond the end of a shorter list keep the common amount; surplus entries are
    // ignored.
    if (channelAmounts)
        for (int c = 0; c < channels && c < channelAmounts->size(); ++c)
            amounts[size_t(c)] = channelAmounts->at(c);
    // A null rule marks a channel that is copied instead of processed.
    std::vector<std::unique_ptr<GainRule>> rules;
    for (int c = 0; c < channels; ++c)
        rules.push_back(amounts[size_t(c)] > 0
                ? std::make_unique<GainRule>(amounts[size_t(c)], voiceSignature, voiceProtection)
                : nullptr);
    FrameWork frameWork(*fft, win);

    for (qint64 f = 0; f < length; f += kChunkFrames) {
        const qint64 e = std::min(length, f + kChunkFrames);
        // The second chunk begins at 1024000 and is read from 1022976, again a multiple of the
        // hop, so its frames line up with those of the first. The first chunk has no lead and the
        // last no trail.
        const qint64 lead = std::min(f, kContext);
        const qint64 trail = std::min(length - e, kContext);
        const qint64 n = readAt(input, buffer, pointers, f - lead, (e + trail) - (f - lead));
        if (n <= 0)
            break;
        for (int c = 0; c < channels; ++c) {
            float* x = buffer[size_t(c)].data();
            float* out = work[size_t(c)].data();
            if (rules[size_t(c)] && n >= kFrameLength)
                processChannel(
                    frameWork, *rules[size_t(c)], profiles[size_t(c)], x, n, out, wsum.data());
            else
                std::copy(x, x + n, out);
            outPointers[size_t(c)] = out + lead;
        }
        // Only the chunk's own samples are written, starting behind the lead; the context belongs
        // to the neighbouring chunks.
        const qint64 frames = std::min(e - f, n - lead);
        if (frames > 0)
            output.write(outPointers.data(), frames);
        if (progress)
            progress(double(e) / double(length));
    }
    // The file must be complete before it is committed. An exception anywhere above skips the
    // commit.
    output.close();
    pending.commit();
}

double benchmarkDenoiser()
{
    // One second of audio, so the result also compares with real time: 0.05 means twenty times
    // faster than playback.
    constexpr int kSamples = 44100;
    std::vector<float> noise(kSamples);
    // The fixed start value yields the same samples on every run, each a signed 32-bit number
    // scaled to within ±0.1.
    quint64 x = 88172645463325252ull;
    for (float& s : noise) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s = float(qint32(quint32(x & 0xffffffffu))) * float(1.0 / 2147483648.0) * 0.1f;
    }
    std::unique_ptr<RealFFT> fft;
    try {
        fft = std::make_unique<RealFFT>(kFrameLength);
    } catch (const QuiltraError&) {
        return 1.0;
    }
    const std::vector<float> win = window();
    QElapsedTimer timer;
    // Setting up the transform and window is not timed; estimating the noise and denoising are.
    timer.start();

    QList<qint64> starts;
    for (qint64 s = 0; s + kFrameLength <= kSamples; s += kHop)
        starts.append(s);
    FrameWork work(*fft, win);
    NoiseProfile profile(kBins, 0.0f);
    const QList<qint64> quiet = quietestFrames(noise, starts, win);
    for (qint64 s : quiet) {
        work.analyse(noise.data() + s);
        for (int k = 0; k < kBins; ++k)
            profile[size_t(k)] += work.mag[k];
    }
    for (float& m : profile)
        m /= float(std::max<qsizetype>(quiet.size(), 1));
    std::vector<float> out(kSamples);
    std::vector<float> wsum(kSamples);
    const GainRule rule(0.5, std::nullopt, 0);
    processChannel(work, rule, profile, noise.data(), kSamples, out.data(), wsum.data());
    return double(timer.nsecsElapsed()) / 1e9;
}
