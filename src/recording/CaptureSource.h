#pragma once

#include "platform/AudioInputStream.h"

#include <QtGlobal>

#include <functional>
#include <memory>

// What the recorder's capture thread reads from: a started input device with blocking
// reads (or a stand-in of the tests). Made on the main thread, read on the capture
// thread, dropped on the main thread after the reading stopped.
class CaptureSource
{
public:
    // Opens the device of this id (0: the default input) and starts it; throws
    // QuiltraError when it is gone or refuses the format.
    using Opener = std::function<std::unique_ptr<CaptureSource>(
        quint32 deviceId, int channelCount, double sampleRate)>;

    virtual ~CaptureSource() = default;
    // Fills frames frames of every channel, waiting for the device. failed: the
    // device stopped delivering (unplugged, broken); it will not deliver again.
    virtual AudioInputStream::ReadResult read(float* const* channels, unsigned long frames) = 0;

    // Opens real devices through the sound system.
    static Opener deviceOpener(PortAudioStream::Latency latency = PortAudioStream::Latency::low);
};
