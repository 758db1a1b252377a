#pragma once

#include <QString>

// Media made at test time with the command-line tools (sox, espeak-ng, ffmpeg).
// Each function writes path and fails the calling test (QVERIFY-style) by
// returning false when the tool is missing or fails.
namespace fixtures {

// A sine tone; amplitude is linear peak (0…1).
bool tone(const QString& path, double seconds, double frequency = 440.0, int sampleRate = 48000,
          int channels = 1, double amplitude = 0.5);
bool silence(const QString& path, double seconds, int sampleRate = 48000, int channels = 1);
// Speech from espeak-ng (English unless another voice is named, such as "ja"),
// resampled to sampleRate mono.
bool speech(const QString& path, const QString& text, int sampleRate = 16000,
    const QString& voice = QStringLiteral("en-us+m3"));
// A test-pattern movie from ffmpeg's lavfi sources (H.264, with a tone when withAudio).
bool video(const QString& path, double seconds, int width = 320, int height = 240,
           bool withAudio = true);
// Runs a program; true when it exits with 0.
bool run(const QString& program, const QStringList& arguments);

} // namespace fixtures
