#pragma once

#include <QString>

// Converts any readable audio file into a 24-bit PCM WAV at sampleRate with at
// most two channels (a wider source keeps its first two), and returns the written
// duration in seconds. Music and sounds pass through it when they join a package,
// so every file a project plays shares the main recording's rate. Synchronous and
// throwing QuiltraError: run it off the main thread. The destination is replaced
// only when the conversion is complete.
double convertAudioFileToWAV(const QString& source, const QString& destination,
                             double sampleRate);
