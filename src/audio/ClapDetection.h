#pragma once

#include <QList>
#include <QString>

// Settings of the clap finder; every caller uses these defaults.
struct ClapDetectionSettings {
    float onsetRatio = 8.0f;
    float minRMS = 0.2f;
    double minSpacing = 1.0; // seconds
    int windowSize = 1024; // frames
    int historyWindows = 24;
    float minZeroCrossingRate = 0.12f;
    int decayFrom = 8;
    int decayTo = 16;
    float decayRatio = 0.35f;
};

// Times in seconds of hand claps (short, loud, noisy onsets that die away fast) on
// channel 0 of a file, ascending. Throws QuiltraError when the file cannot be opened
// or read. Synchronous: run on a worker.
QList<double> detectClaps(
    const QString& path, const ClapDetectionSettings& settings = ClapDetectionSettings());
