#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class AacStreamEncoder;

// The encoder of one broadcast: encodes the mono mix as AAC LC at 96 kb/s and puts
// every completed packet behind its ADTS header, so that one block of the mix becomes
// one piece to write on the connection. Made on the main thread, then used by the
// broadcast worker only.
class AudioEncoderPipe final
{
public:
    static constexpr int kBitRate = 96000;
    static constexpr int kChannels = 1;

    // Throws QuiltraError "AAC エンコーダを初期化できませんでした" when the encoder
    // refuses the rate.
    explicit AudioEncoderPipe(double sampleRate);
    ~AudioEncoderPipe();
    AudioEncoderPipe(const AudioEncoderPipe&) = delete;
    AudioEncoderPipe& operator=(const AudioEncoderPipe&) = delete;

    double sampleRate() const { return m_sampleRate; }
    int sampleRateIndex() const { return m_sampleRateIndex; }

    // The meter value of a block: min(1, 6 × RMS); 0 for an empty block.
    static float level(const float* samples, qint64 frames);

    // The ADTS frames completed by this block, appended to out (cleared first). Samples
    // short of an AAC frame wait for the next block; an encoder error drops the block.
    void encode(const float* samples, qint64 frames, QByteArray& out);

private:
    std::unique_ptr<AacStreamEncoder> m_encoder;
    double m_sampleRate = 0;
    int m_sampleRateIndex = 0;
};
