/*
 * Mixes input channels down to one or two outputs, applying gain, pan, mute, solo and a three-band
 * EQ per channel. For a block, mixChannels works out the gains with fillParams, readies the
 * filters with prepare, then passes each audible channel through equalised and adds it to the two
 * sides. The filters' memory lives in m_eqs and carries on from one call to the next, so blocks
 * must arrive in playing order. Channels share one scratch buffer, so a channel's equalised
 * samples must be used before the next channel is processed.
 */
#include "audio/AudioMixer.h"

#include "platform/AudioBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace {

// Divides by a0 so that runSection can take it as 1 and needs no division per sample.
AudioMixer::Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2)
{
    AudioMixer::Biquad q;
    q.b0 = float(b0 / a0);
    q.b1 = float(b1 / a0);
    q.b2 = float(b2 / a0);
    q.a1 = float(a1 / a0);
    q.a2 = float(a2 / a0);
    q.isIdentity = false;
    return q;
}

// Filters x in place in the transposed direct form II, where s1 and s2 carry what earlier samples
// still owe to later ones. They are worked on as locals and stored back at the end, so the next
// block continues without a break.
void runSection(AudioMixer::Biquad& q, float* x, qint64 n)
{
    float s1 = q.s1;
    float s2 = q.s2;
    const float b0 = q.b0, b1 = q.b1, b2 = q.b2, a1 = q.a1, a2 = q.a2;
    for (qint64 i = 0; i < n; ++i) {
        const float in = x[i];
        const float y = b0 * in + s1;
        s1 = b1 * in - a1 * y + s2;
        s2 = b2 * in - a2 * y;
        x[i] = y;
    }
    q.s1 = s1;
    q.s2 = s2;
}

// side[j] = (first ? 0 : side[j]) + x[j] * k, four samples at a time where the
// processor can: the same two roundings per sample, so the same sums.
void addScaled(float* __restrict side, const float* __restrict x, float k, qint64 n, bool first)
{
    qint64 j = 0;
#if defined(__SSE2__)
    const __m128 gain = _mm_set1_ps(k);
    // Takes whole groups of four and leaves the rest to the plain loop: for n = 10 it covers 0 to
    // 7, then 8 and 9 follow singly. The unaligned loads and stores accept any float address.
    for (; j + 4 <= n; j += 4) {
        const __m128 base = first ? _mm_setzero_ps() : _mm_loadu_ps(side + j);
        _mm_storeu_ps(side + j, _mm_add_ps(base, _mm_mul_ps(_mm_loadu_ps(x + j), gain)));
    }
#endif
    for (; j < n; ++j)
        side[j] = (first ? 0.0f : side[j]) + x[j] * k;
}

} // namespace

AudioMixer::Biquad AudioMixer::Biquad::lowShelf(double frequency, double gainDB, double sampleRate)
{
    // At 0 dB the default section is returned, without the mark normalised sets to have it run.
    if (gainDB == 0)
        return {};
    // A is the square root of the linear gain, because the shelf's full effect is A squared: +12
    // dB gives A of about 2.0 and a gain of about 3.98 at the bottom, while the top stays at 1.
    // The factor sqrt(2) in alpha corresponds to a shelf slope of 1.
    const double A = std::pow(10.0, gainDB / 40.0);
    const double w0 = 2 * std::numbers::pi * frequency / sampleRate;
    const double c = std::cos(w0), s = std::sin(w0);
    const double alpha = s / 2 * std::sqrt(2.0);
    const double k = 2 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1) - (A - 1) * c + k), 2 * A * ((A - 1) - (A + 1) * c),
                      A * ((A + 1) - (A - 1) * c - k), (A + 1) + (A - 1) * c + k,
                      -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - k);
}

AudioMixer::Biquad AudioMixer::Biquad::highShelf(double frequency, double gainDB,
                                                 double sampleRate)
{
    if (gainDB == 0)
        return {};
    // The mirror of the low shelf: the gain of A squared is reached at the top and the bottom
    // stays at 1. For -6 dB that is about 0.5.
    const double A = std::pow(10.0, gainDB / 40.0);
    const double w0 = 2 * std::numbers::pi * frequency / sampleRate;
    const double c = std::cos(w0), s = std::sin(w0);
    const double alpha = s / 2 * std::sqrt(2.0);
    const double k = 2 * std::sqrt(A) * alpha;
    return normalised(A * ((A + 1) + (A - 1) * c + k), -2 * A * ((A - 1) + (A + 1) * c),
                      A * ((A + 1) + (A - 1) * c - k), (A + 1) - (A - 1) * c + k,
                      2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - k);
}

AudioMixer::Biquad AudioMixer::Biquad::peaking(double frequency, double q, double gainDB,
                                               double sampleRate)
{
    if (gainDB == 0)
        return {};
    const double A = std::pow(10.0, gainDB / 40.0);
    const double w0 = 2 * std::numbers::pi * frequency / sampleRate;
    const double c = std::cos(w0), s = std::sin(w0);
    // A larger q narrows the band; it must be above 0, as it divides. At the centre frequency the
    // gain is alpha * A over alpha / A, which is A squared, and the response returns to 1 at both
    // ends of the spectrum.
    const double alpha = s / (2 * q);
    return normalised(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

AudioMixer::StripSettings AudioMixer::settingsAt(std::span<const ChannelStrip> strips, int channel,
                                                 int channelCount)
{
    StripSettings s;
    // The list may be shorter than the channel count; channels past its end get defaults. The
    // braces below fill StripSettings by position, so their order must follow its members.
    if (channel < int(strips.size())) {
        const ChannelStrip& st = strips[size_t(channel)];
        s = {st.trim, st.gain, st.pan, st.isMuted, st.isSolo, st.eqBass, st.eqMid, st.eqTreble};
        return s;
    }
    // Default strips, worked out without building their names (no allocation).
    if (channelCount == 12) {
        // Of twelve channels the first four are open. Channels 10 and 11 are panned hard left and
        // right but start muted like the others from 4 up.
        s.isMuted = channel >= 4;
        s.pan = channel == 10 ? -1 : channel == 11 ? 1 : 0;
    } else if (channelCount == 2) {
        s.pan = channel == 0 ? -1 : 1;
    }
    return s;
}

void AudioMixer::fillParams(std::span<const ChannelStrip> strips, int channelCount,
                            ChannelParams* out)
{
    // One solo strip silences the strips without solo, including channels that run on defaults.
    // Mute is stronger: a strip both muted and solo stays silent.
    const bool soloInForce = std::any_of(strips.begin(), strips.end(),
                                         [](const ChannelStrip& s) { return s.isSolo; });
    for (int i = 0; i < channelCount; ++i) {
        const StripSettings s = settingsAt(strips, i, channelCount);
        ChannelParams p;
        p.gain = float(s.gain * s.trim);
        if (s.isMuted || (soloInForce && !s.isSolo))
            p.gain = 0;
        // Constant power panning: pan -1, 0 and 1 become angles of 0, a quarter and half of pi.
        // The centre gives about 0.707 to each side, whose squares add up to 1, so loudness holds
        // as a channel moves across.
        const float theta = float((s.pan + 1) * std::numbers::pi / 4);
        p.left = std::cos(theta);
        p.right = std::sin(theta);
        out[i] = p;
    }
}

QList<AudioMixer::ChannelParams> AudioMixer::channelParams(std::span<const ChannelStrip> strips,
                                                           int channelCount)
{
    // A negative count gives an empty list, and fillParams then writes nothing.
    QList<ChannelParams> list(std::max(0, channelCount));
    fillParams(strips, channelCount, list.data());
    return list;
}

// Raises capacity without changing sizes. As long as later blocks stay within these counts,
// prepare and mixChannels can grow their buffers without allocating during playback.
void AudioMixer::reserve(int channelCount, qint64 frameCount)
{
    m_eqs.reserve(size_t(channelCount));
    m_params.reserve(size_t(channelCount));
    m_scratch.reserve(size_t(frameCount));
    m_left.reserve(size_t(frameCount));
    m_right.reserve(size_t(frameCount));
}

void AudioMixer::prepare(int channelCount, qint64 frameCount, double sampleRate)
{
    // Coefficients and filter memory belong to one rate and one channel layout, so a change of
    // either starts all channels from flat. The strips' EQ is then designed anew the first time
    // designChannelEQ sees a value that is not flat.
    if (int(m_eqs.size()) != channelCount || m_sampleRate != sampleRate) {
        m_eqs.assign(size_t(channelCount), ChannelEQ::flat());
        m_sampleRate = sampleRate;
    }
    if (qint64(m_scratch.size()) < frameCount)
        m_scratch.assign(size_t(frameCount), 0.0f);
}

void AudioMixer::designChannelEQ(int channel, const ChannelStrip& strip)
{
    designChannelEQ(channel, StripSettings{strip.trim, strip.gain, strip.pan, strip.isMuted,
                                           strip.isSolo, strip.eqBass, strip.eqMid,
                                           strip.eqTreble});
}

void AudioMixer::designChannelEQ(int channel, const StripSettings& strip)
{
    ChannelEQ& eq = m_eqs[size_t(channel)];
    // Called for every block, so unchanged settings return before the trigonometry. prepare must
    // have run first, as it sizes m_eqs and sets the rate used below.
    if (eq.bass == strip.eqBass && eq.mid == strip.eqMid && eq.treble == strip.eqTreble)
        return;
    const Biquad designed[3] = {
        Biquad::lowShelf(100, strip.eqBass, m_sampleRate),
        Biquad::peaking(1000, 0.7, strip.eqMid, m_sampleRate),
        Biquad::highShelf(8000, strip.eqTreble, m_sampleRate),
    };
    // Only the coefficients change: the filter memory runs on through an EQ move.
    for (int i = 0; i < 3; ++i) {
        Biquad& q = eq.sections[size_t(i)];
        q.b0 = designed[i].b0;
        q.b1 = designed[i].b1;
        q.b2 = designed[i].b2;
        q.a1 = designed[i].a1;
        q.a2 = designed[i].a2;
        q.isIdentity = designed[i].isIdentity;
    }
    eq.bass = strip.eqBass;
    eq.mid = strip.eqMid;
    eq.treble = strip.eqTreble;
}

// Works on m_scratch, which must already hold this channel's samples. The bands run one after
// another on the same buffer, and those at 0 dB are skipped.
void AudioMixer::applyEQ(int channel, const StripSettings& strip, qint64 frameCount)
{
    designChannelEQ(channel, strip);
    ChannelEQ& eq = m_eqs[size_t(channel)];
    if (eq.bass == 0 && eq.mid == 0 && eq.treble == 0)
        return;
    for (Biquad& q : eq.sections)
        if (!q.isIdentity)
            runSection(q, m_scratch.data(), frameCount);
}

void AudioMixer::mixChannels(const AudioBuffer& input, AudioBuffer& output, qint64 frameCount,
                             std::span<const ChannelStrip> strips,
                             std::span<const float> blockGains, float masterGain)
{
    if (input.isEmpty() || output.isEmpty() || frameCount <= 0)
        return;
    const qint64 n = std::min({frameCount, input.frameCapacity(), output.frameCapacity()});
    const int inCh = input.channelCount();
    if (qint64(m_params.size()) < inCh)
        m_params.resize(size_t(inCh));
    // The gains come first, then prepare, which has to precede the equalised calls below because
    // they index m_eqs and write to m_scratch.
    fillParams(strips, inCh, m_params.data());
    prepare(inCh, n, input.sampleRate());

    // A single output carries input channel 0 alone, without pan. A missing block gain counts as 1
    // and a negative one as 0.
    if (output.channelCount() == 1) {
        const StripSettings strip = settingsAt(strips, 0, inCh);
        const float* x = equalised(input.channel(0), 0, strip, n);
        const float b = blockGains.empty() ? 1.0f : std::max(blockGains[0], 0.0f);
        const float k = m_params[0].gain * b * masterGain;
        float* out = output.channel(0);
        for (qint64 i = 0; i < n; ++i)
            out[i] = x[i] * k;
        return;
    }

    // Straight into the output unless it is the input too. The first channel to reach a
    // side sets it to 0 + its share, the next ones add theirs: the sums of adding to a
    // silent side, without clearing or copying it.
    const bool inPlace = &input == &output;
    // Writing the sum into the shared buffer would overwrite input channels still to be read, so
    // the sides are gathered here first. It also keeps the no-overlap promise addScaled makes with
    // __restrict.
    if (inPlace && qint64(m_left.size()) < n) {
        m_left.resize(size_t(n));
        m_right.resize(size_t(n));
    }
    float* L = inPlace ? m_left.data() : output.channel(0);
    float* R = inPlace ? m_right.data() : output.channel(1);
    bool leftSet = false;
    bool rightSet = false;
    auto addTo = [n](float* side, bool& set, const float* x, float k) {
        addScaled(side, x, k, n, !set);
        set = true;
    };
    // Counts channels whose strip is open, before the block gain is applied, so the master's share
    // does not jump when a block gain drops to 0. With four open strips, one of them at block gain
    // 0, the scale is still the master gain over 4.
    int active = 0;
    for (int i = 0; i < inCh; ++i) {
        float g = m_params[size_t(i)].gain;
        if (g <= 0)
            continue;
        ++active;
        if (i < int(blockGains.size())) {
            const float b = blockGains[size_t(i)];
            // The comparison turns a NaN into 0 as well as a negative gain.
            g *= b > 0 ? b : 0.0f;
            if (g <= 0)
                continue;
        }
        const StripSettings strip = settingsAt(strips, i, inCh);
        const float* x = equalised(input.channel(i), i, strip, n);
        const float l = m_params[size_t(i)].left * g;
        const float r = m_params[size_t(i)].right * g;
        // A side with no share is left alone: hard left has a right factor of exactly 0, which
        // saves a pass over the samples.
        if (l != 0)
            addTo(L, leftSet, x, l);
        if (r != 0)
            addTo(R, rightSet, x, r);
    }
    // No channel reached this side, so it still holds whatever was there before and must be
    // silenced.
    if (!leftSet)
        std::fill_n(L, n, 0.0f);
    if (!rightSet)
        std::fill_n(R, n, 0.0f);
    // Many microphones would add up past full scale: share the master among them.
    const float scale = inCh < 3 ? masterGain : masterGain / float(std::max(active, 1));
    float* outL = output.channel(0);
    float* outR = output.channel(1);
    // Outside the in-place case L and R are the output itself, so a scale of 1 leaves nothing to
    // do. In place, the gathered sides still have to be copied over, scaled or not.
    if (scale != 1) {
        for (qint64 j = 0; j < n; ++j) {
            outL[j] = L[j] * scale;
            outR[j] = R[j] * scale;
        }
    } else if (inPlace) {
        std::memcpy(outL, L, size_t(n) * sizeof(float));
        std::memcpy(outR, R, size_t(n) * sizeof(float));
    }
}

// Returns x itself when the EQ is flat, sparing the copy, and m_scratch otherwise, so the pointer
// is good until the next call. Filtering the copy leaves the input untouched. frameCount must fit
// the size prepare gave m_scratch.
const float* AudioMixer::equalised(
    const float* x, int channel, const StripSettings& strip, qint64 frameCount)
{
    designChannelEQ(channel, strip);
    const ChannelEQ& eq = m_eqs[size_t(channel)];
    if (eq.bass == 0 && eq.mid == 0 && eq.treble == 0)
        return x;
    std::memcpy(m_scratch.data(), x, size_t(frameCount) * sizeof(float));
    applyEQ(channel, strip, frameCount);
    return m_scratch.data();
}
