/*
 * Turns a recording into the average spectrum of its louder moments. The first channel is cut into
 * windowed frames, each giving an energy and a list of magnitudes; the energies then choose which
 * frames enter the average. The result is scaled to its loudest bin. Input that is unreadable, too
 * short or silent gives nothing, and exceptions do not leave the function.
 */
#include "audio/VoiceSignature.h"

#include "audio/Denoiser.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/RealFFT.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

std::optional<QList<float>> voiceSignature(const QString& path)
{
    constexpr int kSize = denoiser::kFrameLength;
    constexpr int kBins = denoiser::kBins;
    try {
        AudioFileReader reader(path);
        const qint64 length = reader.frameCount();
        if (length <= 0 || length > std::numeric_limits<qint32>::max() || reader.channelCount() < 1)
            return std::nullopt;
        AudioBuffer buffer(reader.channelCount(), length, reader.sampleRate());
        qint64 frames = 0;
        try {
            frames = reader.read(buffer, length);
        } catch (...) {
            // A take still being written: analyse what came.
        }
        // Also ensures that at least one frame is analysed, which the median below needs.
        if (frames < kSize)
            return std::nullopt;
        const float* x = buffer.channel(0);

        RealFFT fft(kSize);
        const std::vector<float> window = denoiser::window();
        std::vector<float> energies;
        // Runs parallel to energies: the same index means the same frame.
        std::vector<std::vector<float>> spectra;
        float windowed[kSize];
        float re[kBins];
        float im[kBins];
        for (qint64 start = 0; start + kSize <= frames; start += denoiser::kHop) {
            float energy = 0;
            for (int i = 0; i < kSize; ++i) {
                windowed[i] = x[start + i] * window[size_t(i)];
                energy += windowed[i] * windowed[i];
            }
            energies.push_back(energy / kSize);
            fft.forward(windowed, re, im);
            std::vector<float> mag(kBins);
            // The first and last bins of a real signal's transform have no imaginary part, so the
            // real part alone gives the magnitude.
            mag[0] = std::fabs(re[0]);
            mag[kBins - 1] = std::fabs(re[kBins - 1]);
            for (int k = 1; k < kBins - 1; ++k)
                mag[size_t(k)] = std::sqrt(re[k] * re[k] + im[k] * im[k]);
            spectra.push_back(std::move(mag));
        }
        std::vector<float> sorted = energies;
        std::sort(sorted.begin(), sorted.end());
        // Frames must exceed the median energy by a fifth, which leaves out pauses. Energies 1, 2,
        // 3 and 10 have 3 at the middle index, so the threshold is 3.6 and only the last frame
        // counts.
        const float threshold = 1.2f * sorted[sorted.size() / 2];

        std::vector<double> sum(kBins, 0.0);
        int count = 0;
        for (size_t f = 0; f < spectra.size(); ++f) {
            if (energies[f] >= threshold) {
                for (int k = 0; k < kBins; ++k)
                    sum[size_t(k)] += spectra[f][size_t(k)];
                ++count;
            }
        }
        // A very even sound may have no frame above the threshold, for example when all energies
        // are equal; all frames are averaged then.
        if (count == 0) {
            for (const auto& mag : spectra)
                for (int k = 0; k < kBins; ++k)
                    sum[size_t(k)] += mag[size_t(k)];
            count = int(spectra.size());
        }
        double peak = 0;
        for (double& s : sum) {
            s /= std::max(count, 1);
            peak = std::max(peak, s);
        }
        // Our transform is half the reference scale: the silence floor follows.
        if (peak <= 0.5e-9)
            return std::nullopt;
        QList<float> weights;
        weights.reserve(kBins);
        // The square root lifts the quieter bins: a quarter of the peak becomes 0.5, while the
        // peak itself stays 1.
        for (double s : sum)
            weights.append(float(std::sqrt(std::min(s / peak, 1.0))));
        return weights;
    } catch (...) {
        return std::nullopt;
    }
}
