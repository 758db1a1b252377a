#pragma once

#include <QByteArray>

#include <optional>

// What a sound server (PulseAudio, or PipeWire through its PulseAudio service)
// delivers from one of its sources: its own channel count and rate, which its ALSA
// plugin hides behind whatever a client asks for (up to 32 channels, any rate).
struct SoundServerSource {
    int channels = 0;
    double sampleRate = 0;
};

// Asks the running server over its own protocol and never starts one. Any thread;
// a call waits at most a second for the answer.
namespace SoundServer
{

// The source of this name, or the server's default source for an empty name;
// nothing when no server answers or it has no such source.
std::optional<SoundServerSource> source(const QByteArray& name = {});

} // namespace SoundServer
