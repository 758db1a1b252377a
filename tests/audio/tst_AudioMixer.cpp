/*
 * Drives AudioMixer with constant or sine input and checks the samples it writes. A strip list
 * becomes a gain and a left and right factor per channel; mixChannels() combines these with the
 * EQ, the block gains and the master and sums the channels into the output. Mono output takes
 * channel 0 alone, without pan. The EQ filters keep memory inside the mixer between calls, so a
 * reference result comes from a new mixer, while the tests of that memory reuse one on purpose.
 */
#include "audio/AudioMixer.h"
#include "platform/AudioBuffer.h"
#include "support/TestMain.h"

#include <cmath>
#include <numbers>

Q_DECLARE_METATYPE(QList<ChannelStrip>)

namespace {

// The square root of one half, the factor each side gets at centre pan: 0.7071² + 0.7071² = 1, so
// the power stays constant.
constexpr float kHalf = 0.70710677f;

// Covers pan, gain, mute and solo. Trim and the three EQ bands keep the record's defaults, so
// cases that need them set the fields afterwards.
ChannelStrip strip(double pan = 0, double gain = 1, bool muted = false, bool solo = false)
{
    ChannelStrip s;
    s.pan = pan;
    s.gain = gain;
    s.isMuted = muted;
    s.isSolo = solo;
    return s;
}

// Channel i holds the constant value values[i].
AudioBuffer constantInput(const QList<float>& values, qint64 frames, double rate = 48000)
{
    AudioBuffer b(int(values.size()), frames, rate);
    for (int c = 0; c < values.size(); ++c)
        std::fill_n(b.channel(c), frames, values[c]);
    b.setFrameLength(frames);
    return b;
}

AudioBuffer sine(double frequency, qint64 frames, double rate = 48000)
{
    AudioBuffer b(1, frames, rate);
    for (qint64 i = 0; i < frames; ++i)
        b.channel(0)[i] = float(0.25 * std::sin(2 * std::numbers::pi * frequency * double(i) / rate));
    b.setFrameLength(frames);
    return b;
}

// Covers from up to but not including to. The range must not be empty, because the sum is divided
// by its length.
double rms(const float* x, qint64 from, qint64 to)
{
    double s = 0;
    for (qint64 i = from; i < to; ++i)
        s += double(x[i]) * x[i];
    return std::sqrt(s / double(to - from));
}

} // namespace

class TestAudioMixer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lefts column holds only the left factor: 1 at pan -1, 0.7071 at the centre, 0 at pan 1.
    // The right one is checked through the sum of squares.
    void channelParams_data()
    {
        QTest::addColumn<QList<ChannelStrip>>("strips");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<float>>("gains");
        QTest::addColumn<QList<float>>("lefts");

        QTest::newRow("default stereo pair pans hard")
            << QList<ChannelStrip>{} << 2 << QList<float>{1, 1} << QList<float>{1, 0};
        QTest::newRow("centre pan is constant power")
            << QList<ChannelStrip>{strip(0, 0.5)} << 1 << QList<float>{0.5f}
            << QList<float>{kHalf};
        QTest::newRow("gain times trim") << QList<ChannelStrip>{[] {
            ChannelStrip s = strip(-1, 2);
            s.trim = 0.25;
            return s;
        }()} << 1 << QList<float>{0.5f} << QList<float>{1};
        QTest::newRow("solo silences the others")
            << QList<ChannelStrip>{strip(), strip(0, 1, false, true), strip()} << 3
            << QList<float>{0, 1, 0} << QList<float>{kHalf, kHalf, kHalf};
        QTest::newRow("mute wins over solo")
            << QList<ChannelStrip>{strip(0, 1, true, true), strip(), strip(0, 1, false, true)}
            << 3 << QList<float>{0, 0, 1} << QList<float>{kHalf, kHalf, kHalf};
        // Only channel 0 has a strip. Channel 1 takes the default it would have in a pair, open
        // and hard right, hence a left factor of 0.
        QTest::newRow("short list completed with defaults")
            << QList<ChannelStrip>{strip(0, 0.5)} << 2 << QList<float>{0.5f, 1}
            << QList<float>{kHalf, 0};
        // The last two channels are panned hard left and right like a stereo pair, although their
        // gain is 0 by default.
        QTest::newRow("twelve-channel desk: four microphones open")
            << QList<ChannelStrip>{} << 12
            << QList<float>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}
            << QList<float>{kHalf, kHalf, kHalf, kHalf, kHalf, kHalf, kHalf, kHalf, kHalf,
                            kHalf, 1, 0};
        QTest::newRow("no channels") << QList<ChannelStrip>{} << 0 << QList<float>{}
                                     << QList<float>{};
    }
    void channelParams()
    {
        QFETCH(QList<ChannelStrip>, strips);
        QFETCH(int, count);
        QFETCH(QList<float>, gains);
        QFETCH(QList<float>, lefts);
        const auto params = AudioMixer::channelParams(strips, count);
        QCOMPARE(params.size(), count);
        for (int i = 0; i < count; ++i) {
            QCOMPARE(params[i].gain, gains[i]);
            // QCOMPARE on floats is relative and would reject any rounding residue against an
            // expected 0, as for a channel panned hard right, so the left factor gets an absolute
            // tolerance.
            QVERIFY(std::fabs(params[i].left - lefts[i]) < 1e-7f);
            QVERIFY(std::fabs(params[i].left * params[i].left
                              + params[i].right * params[i].right - 1.0f) < 1e-6f);
        }
    }

    // The mixer's own defaults must be the record's default strips.
    void defaultsMatchTheDefaultStrips()
    {
        // The range takes in the empty list, the pair at 2 and the twelve-channel layout with a
        // neighbour on each side.
        for (int count = 0; count <= 13; ++count) {
            const auto strips = ChannelStrip::defaultStrips(count);
            QCOMPARE(AudioMixer::channelParams({}, count),
                     AudioMixer::channelParams(strips, count));
        }
    }

    void stereoPairStaysOnItsSides()
    {
        AudioMixer mixer;
        const AudioBuffer in = constantInput({0.5f, 0.25f}, 64);
        AudioBuffer out(2, 64);
        mixer.mixChannels(in, out, 64, {}, {}, 1.0f);
        QCOMPARE(out.channel(0)[10], 0.5f);
        QCOMPARE(out.channel(1)[10], 0.25f);
    }

    // In the twelve-channel cases the master is divided by the number of open channels: 0.7071 ×
    // 0.1 × 4 / 4 × 0.8 is about 0.0566. With block gain 0 on one of them, three are heard but the
    // divisor stays 4, giving about 0.0424. The pair gives 0.1 × 0.8 = 0.08.
    void masterIsSharedAmongActiveChannels_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<float>>("blockGains");
        QTest::addColumn<float>("expectedLeft");
        // Twelve channels, four open by default: master / 4, each at pan 0.
        QTest::newRow("twelve channels, four active")
            << 12 << QList<float>{} << kHalf * 0.1f * 4 / 4 * 0.8f;
        // Block gain 0 silences channel 0 but it still counts in the divisor.
        QTest::newRow("silenced by block gain still counts")
            << 12 << QList<float>{0, 1, 1, 1} << kHalf * 0.1f * 3 / 4 * 0.8f;
        // Two channels are not divided.
        QTest::newRow("two channels undivided") << 2 << QList<float>{} << 0.1f * 0.8f;
    }
    void masterIsSharedAmongActiveChannels()
    {
        QFETCH(int, channels);
        QFETCH(QList<float>, blockGains);
        QFETCH(float, expectedLeft);
        AudioMixer mixer;
        const AudioBuffer in = constantInput(QList<float>(channels, 0.1f), 32);
        AudioBuffer out(2, 32);
        mixer.mixChannels(in, out, 32, {}, blockGains, 0.8f);
        QVERIFY2(std::fabs(out.channel(0)[5] - expectedLeft) < 1e-6f,
                 qPrintable(QString::number(out.channel(0)[5])));
    }

    void monoOutputTakesChannelZeroOnly()
    {
        AudioMixer mixer;
        const AudioBuffer in = constantInput({0.5f, 0.9f, 0.9f}, 16);
        AudioBuffer out(1, 16);
        const QList<ChannelStrip> strips{strip(-1, 0.5), strip(), strip()};
        const QList<float> gains{0.5f};
        // Sample, strip gain, block gain and master give 0.5 × 0.5 × 0.5 × 2 = 0.25. Three
        // channels are open, yet the master is not shared here; dividing by 3 would give about
        // 0.083.
        mixer.mixChannels(in, out, 16, strips, gains, 2.0f);
        QCOMPARE(out.channel(0)[3], 0.5f * 0.5f * 0.5f * 2.0f);
    }

    // At centre pan a sample of 0.5 reaches each stereo side as 0.5 × 0.7071, about 0.354, but
    // passes to mono at full level because no pan factor applies there.
    void monoSourceTakesThePanLawOnlyInStereo()
    {
        AudioMixer mixer;
        const AudioBuffer in = constantInput({0.5f}, 16);
        AudioBuffer stereo(2, 16), mono(1, 16);
        mixer.mixChannels(in, stereo, 16, {}, {}, 1.0f);
        QCOMPARE(stereo.channel(0)[0], 0.5f * kHalf);
        QCOMPARE(stereo.channel(1)[0], 0.5f * kHalf);
        mixer.mixChannels(in, mono, 16, {}, {}, 1.0f);
        QCOMPARE(mono.channel(0)[0], 0.5f);
    }

    // Mixed into its own input or over an output holding old samples, the result is
    // what a fresh output gets; a side no channel reaches is silent.
    void outputDependsOnlyOnTheInput_data()
    {
        QTest::addColumn<QList<ChannelStrip>>("strips");
        QTest::addColumn<float>("master");
        QTest::newRow("default pair") << QList<ChannelStrip> {} << 1.0f;
        QTest::newRow("both hard left, right silent")
            << QList<ChannelStrip> { strip(-1), strip(-1) } << 1.0f;
        QTest::newRow("all muted")
            << QList<ChannelStrip> { strip(0, 1, true), strip(0, 1, true) } << 1.0f;
        QTest::newRow("EQ, pans and master") << [] {
            QList<ChannelStrip> s { strip(-0.3, 1.5), strip(0.6, 0.7), strip(0, 2) };
            s[0].eqBass = 4;
            s[2].eqTreble = -6;
            return s;
        }() << 0.6f;
    }
    void outputDependsOnlyOnTheInput()
    {
        QFETCH(QList<ChannelStrip>, strips);
        QFETCH(float, master);
        const int channels = std::max(2, int(strips.size()));
        auto input = [channels] {
            AudioBuffer b = sine(440, 256);
            AudioBuffer multi(channels, 256, 48000);
            // Channel c is c + 1 times as loud as channel 0, and every third sample is negated.
            // Since the channels differ, overwriting one before it has been read would change the
            // result of the in-place mix.
            for (int c = 0; c < channels; ++c)
                for (qint64 i = 0; i < 256; ++i)
                    multi.channel(c)[i] = b.channel(0)[i] * float(c + 1) * (i % 3 ? 1 : -1);
            multi.setFrameLength(256);
            return multi;
        };
        const AudioBuffer in = input();
        AudioBuffer fresh(channels, 256);
        AudioMixer first;
        first.mixChannels(in, fresh, 256, strips, {}, master);

        // Filled with 0.75, this output shows whether old samples leak into the sum.
        AudioBuffer stale(channels, 256);
        for (int c = 0; c < channels; ++c)
            std::fill_n(stale.channel(c), 256, 0.75f);
        AudioMixer second;
        second.mixChannels(in, stale, 256, strips, {}, master);

        // Input and output are the same buffer, so a frame's inputs must be used up before its
        // results replace them.
        AudioBuffer own = input();
        AudioMixer third;
        third.mixChannels(own, own, 256, strips, {}, master);

        for (int c = 0; c < 2; ++c)
            for (qint64 i = 0; i < 256; ++i) {
                QCOMPARE(stale.channel(c)[i], fresh.channel(c)[i]);
                QCOMPARE(own.channel(c)[i], fresh.channel(c)[i]);
            }
        if (strips.size() == 2 && strips[0].pan == -1 && strips[1].pan == -1)
            QCOMPARE(fresh.channel(1)[100], 0.0f);
    }

    // With 0 frames the output keeps its 7, and no filters are created, so eqs() is still empty.
    void nothingIsWrittenForNoFrames()
    {
        AudioMixer mixer;
        const AudioBuffer in = constantInput({0.5f, 0.5f}, 8);
        AudioBuffer out(2, 8);
        std::fill_n(out.channel(0), 8, 7.0f);
        mixer.mixChannels(in, out, 0, {}, {}, 1.0f);
        QCOMPARE(out.channel(0)[0], 7.0f);
        QVERIFY(mixer.eqs().empty());
    }

    void eqBandsShapeTheSpectrum_data()
    {
        QTest::addColumn<double>("bass");
        QTest::addColumn<double>("mid");
        QTest::addColumn<double>("treble");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("expectedDb");
        QTest::newRow("bass boost low") << 6.0 << 0.0 << 0.0 << 30.0 << 6.0;
        QTest::newRow("bass boost leaves mids") << 6.0 << 0.0 << 0.0 << 3000.0 << 0.0;
        QTest::newRow("mid cut at centre") << 0.0 << -6.0 << 0.0 << 1000.0 << -6.0;
        QTest::newRow("treble boost high") << 0.0 << 0.0 << 6.0 << 16000.0 << 5.6;
        QTest::newRow("treble leaves lows") << 0.0 << 0.0 << 6.0 << 200.0 << 0.0;
    }
    void eqBandsShapeTheSpectrum()
    {
        QFETCH(double, bass);
        QFETCH(double, mid);
        QFETCH(double, treble);
        QFETCH(double, frequency);
        QFETCH(double, expectedDb);
        ChannelStrip s;
        s.eqBass = bass;
        s.eqMid = mid;
        s.eqTreble = treble;
        const qint64 n = 48000;
        const AudioBuffer in = sine(frequency, n);
        AudioBuffer out(1, n);
        AudioMixer mixer;
        mixer.mixChannels(in, out, n, QList<ChannelStrip>{s}, {}, 1.0f);
        // Only the second half of the signal is measured, after the filters have settled from
        // silence. The output is mono, so no pan factor lowers the result by 3 dB. A 6 dB boost
        // means an RMS ratio of about 2.
        const double db = 20 * std::log10(rms(out.channel(0), n / 2, n) / rms(in.channel(0), n / 2, n));
        QVERIFY2(std::fabs(db - expectedDb) < 0.5, qPrintable(QString::number(db)));
    }

    void flatEqNeverFilters()
    {
        AudioMixer mixer;
        const AudioBuffer in = sine(440, 256);
        AudioBuffer out(1, 256);
        mixer.mixChannels(in, out, 256, {}, {}, 0.5f);
        for (int i = 0; i < 256; ++i)
            QCOMPARE(out.channel(0)[i], in.channel(0)[i] * 0.5f);
        // Flat sections are marked as identity and their memory stays at 0, although 256 frames of
        // a sine have passed through the mixer.
        for (const auto& q : mixer.eqs()[0].sections) {
            QVERIFY(q.isIdentity);
            QCOMPARE(q.s1, 0.0f);
        }
    }

    void eqChangeKeepsFilterMemory()
    {
        ChannelStrip s;
        s.eqBass = 6;
        AudioMixer mixer;
        const AudioBuffer in = sine(60, 1000);
        AudioBuffer out(1, 1000);
        mixer.mixChannels(in, out, 1000, QList<ChannelStrip>{s}, {}, 1.0f);
        // Taken as a copy, because designChannelEQ() changes the mixer's own section and a
        // reference would show the new values.
        const AudioMixer::Biquad before = mixer.eqs()[0].sections[0];
        QVERIFY(before.s1 != 0);
        s.eqBass = 3;
        // Only the coefficients are replaced; s1 and s2 carry on. Clearing them while audio runs
        // would put a jump into the output. The earlier check that s1 is not 0 keeps this
        // comparison from passing on a filter that never ran.
        mixer.designChannelEQ(0, s);
        const AudioMixer::Biquad after = mixer.eqs()[0].sections[0];
        QVERIFY(after.b0 != before.b0);
        QCOMPARE(after.s1, before.s1);
        QCOMPARE(after.s2, before.s2);
        QCOMPARE(mixer.eqs()[0].bass, 3.0);
    }

    void filteringIsSeamlessAcrossBuffers()
    {
        ChannelStrip s;
        s.eqBass = 4;
        s.eqMid = -3;
        s.eqTreble = 5;
        const QList<ChannelStrip> strips{s};
        const AudioBuffer in = sine(700, 2000);
        AudioBuffer whole(1, 2000);
        AudioMixer a;
        a.mixChannels(in, whole, 2000, strips, {}, 1.0f);

        AudioMixer b;
        AudioBuffer half(1, 1000, 48000), part(1, 1000);
        // The second pass starts with the filter memory the first one left. Passing the same
        // strips again must not reset it, or the samples from 1000 on would differ from those of
        // the single 2000-frame mix.
        for (int k = 0; k < 2; ++k) {
            std::copy_n(in.channel(0) + k * 1000, 1000, half.channel(0));
            b.mixChannels(half, part, 1000, strips, {}, 1.0f);
            for (int i = 0; i < 1000; ++i)
                QCOMPARE(part.channel(0)[i], whole.channel(0)[k * 1000 + i]);
        }
    }

    // The used mixer has filtered two channels before it is given three. Its channel 0 must then
    // match that of a fresh mixer from the first sample, so the change has to clear the memory of
    // channels that existed before, not just set up the added one.
    void channelCountChangeResetsEveryEq()
    {
        ChannelStrip s;
        s.eqTreble = 6;
        const QList<ChannelStrip> strips{s, s, s};
        const AudioBuffer two = constantInput({0.3f, 0.2f}, 500);
        AudioBuffer out(2, 500);
        AudioMixer used;
        used.mixChannels(two, out, 500, strips, {}, 1.0f);

        const AudioBuffer three = constantInput({0.3f, 0.2f, 0.1f}, 500);
        AudioBuffer a(2, 500), b(2, 500);
        used.mixChannels(three, a, 500, strips, {}, 1.0f);
        AudioMixer fresh;
        fresh.mixChannels(three, b, 500, strips, {}, 1.0f);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(a.channel(0)[i], b.channel(0)[i]);
    }
};

QUILTRA_TEST_MAIN(TestAudioMixer)
#include "tst_AudioMixer.moc"
