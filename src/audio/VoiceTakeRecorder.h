#pragma once

#include <QString>

// Records one short voice take to a file (AAC in M4A, 44.1 kHz, mono, 128 kbit/s).
// Main thread.
class VoiceTakeRecorder
{
public:
    virtual ~VoiceTakeRecorder() = default;
    // Starts writing path. Throws QuiltraError when recording cannot start.
    virtual void start(const QString& path) = 0;
    // Finishes the file; harmless when not recording.
    virtual void stop() = 0;
    // Seconds recorded so far.
    virtual double currentTime() const = 0;
    // The peak of the latest meter window in dBFS; -160 when nothing was measured.
    virtual double peakPower() const { return -160.0; }
};
