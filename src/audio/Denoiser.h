#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

class AudioFileReader;

// Short-time spectral subtraction of steady background noise, each channel with
// its own strength, optionally sparing the bins of a registered voice. Stateless
// and synchronous: callers run it on a worker. Output does not depend on how the
// file is cut into chunks.
namespace denoiser
{

inline constexpr int kFrameLength = 1024;
inline constexpr int kHop = 256;
inline constexpr int kBins = kFrameLength / 2 + 1;
inline constexpr qint64 kChunkFrames = 1024000;
inline const QString kErrorDomain = QStringLiteral("Quiltra.Denoiser");

using NoiseRange = std::pair<double, double>; // seconds of the input
using NoiseProfile = std::vector<float>; // kBins magnitudes

// Noise spectra per channel: from the frames wholly inside a noise range, or, for a
// channel without such frames, from its quietest fifth of frames.
std::vector<NoiseProfile> estimateNoiseProfiles(
    AudioFileReader& input, const QList<NoiseRange>& noiseRanges);

// The starts of the quietest fifth (at least one) of the frames at the given starts.
QList<qint64> quietestFrames(
    std::span<const float> samples, const QList<qint64>& starts, std::span<const float> window);

// Denoises one whole channel buffer of n samples into out, as denoiseFile does for
// each chunk (n below kFrameLength is copied).
void processBuffer(const float* x, qint64 n, float* out, const NoiseProfile& noise, double amount,
    const std::optional<QList<float>>& voiceSignature, double voiceProtection);

// The analysis and synthesis window (normalised Hann).
std::vector<float> window();

} // namespace denoiser

// Writes a noise-reduced 24-bit WAV copy of inputPath to outputPath (any file there is
// replaced). Channel c uses channelAmounts[c] when given, else amount; 0 or less
// leaves the channel untouched. Throws QuiltraError: domain "Quiltra.Denoiser" code 1
// for an empty input, an FFT or buffer failure; file errors as they come, a file that
// yields fewer frames than it claims included. On failure outputPath is left as it was.
void denoiseFile(const QString& inputPath, const QString& outputPath,
    const QList<denoiser::NoiseRange>& noiseRanges,
    const std::optional<QList<double>>& channelAmounts,
    const std::optional<QList<float>>& voiceSignature, const std::function<void(double)>& progress,
    double amount, double voiceProtection);

// Seconds taken to denoise one second of generated noise at 44.1 kHz; 1.0 when the
// FFT cannot be set up. Never throws.
double benchmarkDenoiser();
