#pragma once

#include "model/ChannelStrip.h"

#include <QList>

#include <array>
#include <span>
#include <vector>

class AudioBuffer;

// Turns the channels of one recording into the programme signal (mono or stereo):
// per-channel trim and gain, mute and solo, constant-power pan and a three-band
// EQ, then block gains and the master gain. Keeps its EQ memory from call to call
// so consecutive buffers of one stream filter seamlessly. One thread at a time;
// after reserve() a call within the reserved sizes does not allocate.
class AudioMixer final {
public:
    // One second-order section, transposed direct form II.
    struct Biquad {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float s1 = 0, s2 = 0;
        bool isIdentity = true;

        static Biquad lowShelf(double frequency, double gainDB, double sampleRate);
        static Biquad highShelf(double frequency, double gainDB, double sampleRate);
        static Biquad peaking(double frequency, double q, double gainDB, double sampleRate);
    };

    // The three sections of one channel and the band gains they were designed for.
    struct ChannelEQ {
        double bass = 0, mid = 0, treble = 0; // dB
        std::array<Biquad, 3> sections{};     // low shelf, peak, high shelf

        static ChannelEQ flat() { return {}; }
    };

    struct ChannelParams {
        float gain = 0;
        float left = 0;
        float right = 0;
        bool operator==(const ChannelParams&) const = default;
    };

    // Pre-sizes every work array so later calls up to these sizes do not allocate.
    void reserve(int channelCount, qint64 frameCount);

    // Mixes frameCount frames of input into output channel 0 (and 1). An empty
    // strips list means default strips; block gains apply to the first channels.
    void mixChannels(const AudioBuffer& input, AudioBuffer& output, qint64 frameCount,
                     std::span<const ChannelStrip> strips, std::span<const float> blockGains,
                     float masterGain);

    static QList<ChannelParams> channelParams(std::span<const ChannelStrip> strips,
                                              int channelCount);

    void prepare(int channelCount, qint64 frameCount, double sampleRate);
    void designChannelEQ(int channel, const ChannelStrip& strip);

    const std::vector<ChannelEQ>& eqs() const { return m_eqs; }
    double sampleRate() const { return m_sampleRate; }

private:
    struct StripSettings {
        double trim = 1, gain = 1, pan = 0;
        bool isMuted = false, isSolo = false;
        double eqBass = 0, eqMid = 0, eqTreble = 0;
    };
    static StripSettings settingsAt(std::span<const ChannelStrip> strips, int channel,
                                    int channelCount);
    static void fillParams(std::span<const ChannelStrip> strips, int channelCount,
                           ChannelParams* out);
    void designChannelEQ(int channel, const StripSettings& strip);
    void applyEQ(int channel, const StripSettings& strip, qint64 frameCount);
    // The channel's samples through its EQ: x itself when the EQ is flat, else the scratch.
    const float* equalised(
        const float* x, int channel, const StripSettings& strip, qint64 frameCount);

    std::vector<ChannelEQ> m_eqs;
    std::vector<float> m_scratch;
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::vector<ChannelParams> m_params;
    double m_sampleRate = 0;
};
