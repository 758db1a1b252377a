#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// A mono AAC-LC encoder (FFmpeg's native one) that hands out raw packets as they are
// completed, for streams that frame the packets themselves. Samples that do not yet
// fill an AAC frame are carried over to the next call. One thread at a time.
class AacStreamEncoder final
{
public:
    // Throws QuiltraError when the encoder cannot be opened for this rate.
    AacStreamEncoder(double sampleRate, int bitRate);
    ~AacStreamEncoder();
    AacStreamEncoder(const AacStreamEncoder&) = delete;
    AacStreamEncoder& operator=(const AacStreamEncoder&) = delete;

    using PacketSink = std::function<void(const char* data, int size)>;

    // Encodes frames samples; sink receives every packet completed by them, in order.
    // Returns false when the encoder reported an error (the audio of this call is lost).
    bool encode(const float* samples, qint64 frames, const PacketSink& sink);

private:
    struct Handle;
    std::unique_ptr<Handle> m_handle;
};
