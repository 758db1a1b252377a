#pragma once

#include <QString>

#include <QtGlobal>

#include <array>
#include <memory>
#include <optional>

// Integrated loudness (ITU-R BS.1770: K-weighting, 400 ms blocks every 100 ms,
// absolute and relative gates) and sample peak of a file.
struct LoudnessMeasurement {
    double integratedLufs = -70;
    double samplePeakDbfs = -120;
};

// Five coefficients of one filter stage, normalised so that a0 = 1.
struct BiquadCoefficients {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Stage 1 of the K-weighting filter (the high shelf) for a sample rate.
BiquadCoefficients kWeightingPreFilter(double sampleRate);
// Stage 2 of the K-weighting filter (the high-pass) for a sample rate.
BiquadCoefficients kWeightingHighPass(double sampleRate);

// Synchronous and throwing (file cannot be opened or read); run off the main thread.
LoudnessMeasurement measureLoudness(const QString& path);

// The same measurement fed piece by piece, as a render produces the samples: any
// split of the same samples gives the same result as measureLoudness of a file
// holding them. Weighs on the feeding thread (one at a time).
class LoudnessMeter final
{
public:
    LoudnessMeter(double sampleRate, int channelCount);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    // frames samples of each of the channelCount channels.
    void add(const float* const* channels, qint64 frames);
    LoudnessMeasurement result() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// Scales the file by gainDb and replaces it with the result, in its own format.
// The scaled copy is written beside it and moved over it in one step; on any
// failure the file is unchanged and no copy is left behind. Throws QuiltraError.
void applyGainInPlace(const QString& path, double gainDb);

// Delivery loudness of exports and the peak ceiling they keep.
inline constexpr double kTargetLoudnessLufs = -16.0;
inline constexpr double kPeakCeilingDbfs = -1.0;

// The gain that brings a programme to −16 LUFS without lifting its sample peak
// above −1 dBFS; 0 for programmes at or below −60 LUFS.
double loudnessNormalizationGain(double integratedLufs, double samplePeakDbfs);

// What the normalisation step did to a rendered file.
struct LoudnessNormalization {
    std::optional<LoudnessMeasurement> measurement; // absent when it could not be measured
    double gainDb = 0;                             // the gain the rule asked for
    bool applied = false;                          // the file was rewritten
    QString failureMessage;                        // non-empty when the step failed
};

// Measures the file and applies the rule's gain when it exceeds 0.1 dB. A failure
// leaves the file as it was and is reported in failureMessage, never thrown.
LoudnessNormalization normalizeLoudness(const QString& path);
