#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

// Hearing what a stream carried: a file decoded by the ffmpeg command into mono floats,
// and the strength of one frequency in a window of them.
namespace testsupport
{

// Strength of one frequency in a window (Goertzel), relative to full scale.
inline double toneStrength(const float* samples, int count, double frequency, double rate)
{
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (int i = 0; i < count; ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - coefficient * s1 * s2) * 2 / count;
}

struct DecodedAudio {
    std::vector<float> samples;
    QByteArray errors;
    int exitCode = -1;
};

inline DecodedAudio decodeAudio(const QString& path, double rate)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
            QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-ar"),
            QString::number(rate), QStringLiteral("-") });
    ffmpeg.waitForFinished(60000);
    DecodedAudio d;
    const QByteArray pcm = ffmpeg.readAllStandardOutput();
    d.samples.resize(size_t(pcm.size()) / sizeof(float));
    std::memcpy(d.samples.data(), pcm.constData(), d.samples.size() * sizeof(float));
    d.errors = ffmpeg.readAllStandardError();
    d.exitCode = ffmpeg.exitCode();
    return d;
}

// What 50 ms windows after the first second hold: the live tests' microphone tone (300 Hz
// at half scale) and their 2 kHz jingles and pads (counted as runs of windows).
struct Heard {
    int windows = 0;
    int toneWindows = 0;
    int jingleWindows = 0;
    int jingleRuns = 0;
};

inline Heard listen(const std::vector<float>& samples, double rate)
{
    Heard heard;
    const int window = int(rate / 20);
    bool inJingle = false;
    for (size_t at = size_t(rate); at + size_t(window) <= samples.size(); at += size_t(window)) {
        const float* w = samples.data() + at;
        const bool jingle = toneStrength(w, window, 2000, rate) > 0.05;
        heard.toneWindows += toneStrength(w, window, 300, rate) > 0.3;
        heard.jingleWindows += jingle;
        heard.jingleRuns += jingle && !inJingle;
        inJingle = jingle;
        ++heard.windows;
    }
    return heard;
}

} // namespace testsupport
