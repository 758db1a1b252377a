#pragma once

#include <QList>
#include <QString>

#include <optional>

// One audio device as the sound system reports it. The id is stable across runs
// and restarts: it is derived from the host API and the device name. An ALSA
// capture device reports its own channel count and, when it has only one, its own
// rate (PortAudio offers what ALSA's converters could make, e.g. 128 channels); one
// served by a sound server (PulseAudio, PipeWire) reports the channels and rate of
// the server's source behind it, not the 32 channels its plugin would mix up to.
struct AudioDeviceInfo {
    quint32 id = 0;
    QString name;
    QString hostApi;
    int inputChannels = 0;
    int outputChannels = 0;
    double defaultSampleRate = 0.0;
    int portAudioIndex = -1; // valid only until the device list changes
};

// The sound system's devices (PortAudio on ALSA). Every call reads the list
// afresh; a failing query gives an empty list. Main thread.
class AudioDevices final
{
public:
    AudioDevices() = delete;

    // Devices with at least one input channel, in the system's order.
    static QList<AudioDeviceInfo> inputDevices();
    // The default input device, when there is one.
    static std::optional<quint32> defaultInputDeviceId();
    // Stable id for a device name under a host API; never 0.
    static quint32 stableId(const QString& hostApi, const QString& name);
    // The sound system's current index of the device with this id. Valid while the
    // caller keeps PortAudio initialised.
    static std::optional<int> portAudioIndex(quint32 id);
};
