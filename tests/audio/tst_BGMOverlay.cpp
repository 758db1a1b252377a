/*
 * Mixes known music into known speech with BGMOverlay::mixBGM and compares single samples with
 * values worked out by hand. initTestCase first writes four small WAV files into a temporary
 * folder that the tests then share. A test builds its own overlay on that folder, because the duck
 * envelope lives in the overlay and carries over from call to call. The speech buffer is both
 * input and output: mixBGM adds the music to what is already there, so silent speech leaves the
 * bare music to compare.
 */
#include "audio/BGMOverlay.h"
#include "platform/AudioFileWriter.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

constexpr double kRate = 48000;

// sourceDuration simply repeats the duration, even where the file is shorter. A test that plays
// past the end, such as the 3000 frame clip on the 1000 frame ramp, therefore relies on the file's
// real length to place the end or the loop point.
BGMClip clip(const QString& file, double start, double duration)
{
    BGMClip c;
    c.fileName = file;
    c.startTime = start;
    c.duration = duration;
    c.sourceDuration = duration;
    return c;
}

// A constant level instead of a wave lets the duck envelope settle on that very level, and lets a
// test subtract the speech again to recover the music.
AudioBuffer speech(int channels, qint64 frames, float level)
{
    AudioBuffer b(channels, frames, kRate);
    for (int c = 0; c < channels; ++c)
        std::fill_n(b.channel(c), frames, level);
    return b;
}

} // namespace

class TestBGMOverlay : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Float WAV so every value reads back exactly; value(channel, frame).
    void writeMusic(const QString& name, int channels, qint64 frames,
                    const std::function<float(int, qint64)>& value)
    {
        // wav24 supplies the rest of the format and only the encoding is replaced. With 24-bit
        // samples, values such as 0.2 would be rounded and the exact comparisons below could fail.
        AudioFileFormat f = AudioFileFormat::wav24(kRate, channels);
        f.encoding = AudioFileFormat::Encoding::Float32;
        AudioFileWriter w(m_dir.filePath(name), f);
        AudioBuffer b(channels, frames);
        for (int c = 0; c < channels; ++c)
            for (qint64 i = 0; i < frames; ++i)
                b.channel(c)[i] = value(c, i);
        w.write(b.channels(), frames);
        w.close();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The contents are chosen so that a sample explains itself. In the constant file a changed
        // value can come from gain alone, the ramp holds i / 1000 at frame i and so reveals the
        // read position, and the two multichannel files have a different level on each channel.
        writeMusic(QStringLiteral("half.wav"), 1, 48000, [](int, qint64) { return 0.5f; });
        writeMusic(QStringLiteral("ramp.wav"), 1, 1000,
                   [](int, qint64 i) { return float(i) / 1000.0f; });
        writeMusic(QStringLiteral("lr.wav"), 2, 48000,
                   [](int c, qint64) { return c == 0 ? 0.2f : 0.6f; });
        writeMusic(QStringLiteral("quad.wav"), 4, 48000,
                   [](int c, qint64) { return 0.1f * float(c + 1); });
    }

    void speechDucksTheMusic_data()
    {
        QTest::addColumn<float>("speechLevel");
        QTest::addColumn<double>("duckAmount");
        QTest::addColumn<float>("musicLevel");
        // Full ducking leaves 0.18 of the music. The duck amount blends between that and no
        // change: at 0.5 the factor is 1 - 0.5 * (1 - 0.18) = 0.59. Speech of 0.08 already ducks
        // fully, while 0.015 does not duck at all.
        QTest::newRow("loud speech, full duck") << 0.5f << 1.0 << 0.5f * 0.18f;
        QTest::newRow("loud speech, no duck amount") << 0.5f << 0.0 << 0.5f;
        QTest::newRow("half duck amount") << 0.5f << 0.5 << 0.5f * 0.59f;
        QTest::newRow("at the full-presence level") << 0.08f << 1.0 << 0.5f * 0.18f;
        QTest::newRow("at the floor, never ducks") << 0.015f << 1.0 << 0.5f;
        QTest::newRow("silence") << 0.0f << 1.0 << 0.5f;
    }
    void speechDucksTheMusic()
    {
        QFETCH(float, speechLevel);
        QFETCH(double, duckAmount);
        QFETCH(float, musicLevel);
        BGMOverlay overlay(m_dir.path());
        BGMClip c = clip(QStringLiteral("half.wav"), 0, 10);
        // The file lasts exactly one second, as long as the buffer, and looping keeps music
        // available under all of it.
        c.loops = true;
        c.duckAmount = duckAmount;
        // Run a second of speech so the envelope settles, then look at the end.
        AudioBuffer b = speech(2, 48000, speechLevel);
        overlay.mixBGM(b, 48000, {c}, 0, kRate, 1.0f);
        // The buffer now holds speech plus music, so the speech level is taken off first. Reading
        // channel 1 also shows that the mono file reached the second channel.
        const float music = b.channel(1)[47999] - speechLevel;
        QVERIFY2(std::fabs(music - musicLevel) < 1e-3f, qPrintable(QString::number(music)));
    }

    void envelopeAttacksFastAndReleasesSlowly()
    {
        BGMOverlay overlay(m_dir.path());
        BGMClip c = clip(QStringLiteral("half.wav"), 0, 100);
        c.loops = true;
        c.duckAmount = 1;
        AudioBuffer loud = speech(1, 4800, 0.5f); // 100 ms
        overlay.mixBGM(loud, 4800, {c}, 0, kRate, 1.0f);
        // The envelope must come within 0.01 of the 0.5 speech level in 100 ms. The second call
        // uses the same overlay and starts at 0.1 s, where the first one ended, so the release
        // begins from this value. An exponential release then gives about 0.5 * exp(-100 / 280) =
        // 0.35, in the middle of the range checked below.
        QVERIFY(overlay.duckEnvelope() > 0.49f);
        AudioBuffer quiet = speech(1, 4800, 0.0f);
        overlay.mixBGM(quiet, 4800, {c}, 0.1, kRate, 1.0f);
        // 100 ms into a 280 ms release: still ducking, far from settled.
        QVERIFY(overlay.duckEnvelope() > 0.3f && overlay.duckEnvelope() < 0.4f);
    }

    void clipCoversItsOwnFramesOnly()
    {
        BGMOverlay overlay(m_dir.path());
        // Both times are sums of powers of two, so they convert to whole frames without rounding:
        // 0.0625 * 48000 = 3000 and 0.03125 * 48000 = 1500.
        BGMClip c = clip(QStringLiteral("half.wav"), 0.0625, 0.03125); // frames 3000…4499
        AudioBuffer b = speech(1, 6000, 0.0f);
        overlay.mixBGM(b, 6000, {c}, 0, kRate, 1.0f);
        // One sample on either side of both edges. The start frame belongs to the clip and the end
        // frame, 3000 + 1500 = 4500, does not.
        QCOMPARE(b.channel(0)[2999], 0.0f);
        QCOMPARE(b.channel(0)[3000], 0.5f);
        QCOMPARE(b.channel(0)[4499], 0.5f);
        QCOMPARE(b.channel(0)[4500], 0.0f);
    }

    void loopsRestartAndOthersStop_data()
    {
        QTest::addColumn<bool>("loops");
        QTest::addColumn<float>("atFrame1500");
        QTest::newRow("loops from the file's start") << true << 0.5f;
        QTest::newRow("stops at the file's end") << false << 0.0f;
    }
    void loopsRestartAndOthersStop()
    {
        QFETCH(bool, loops);
        QFETCH(float, atFrame1500);
        BGMOverlay overlay(m_dir.path());
        BGMClip c = clip(QStringLiteral("ramp.wav"), 0, 0.0625); // 3000 frames, file 1000
        c.loops = loops;
        AudioBuffer b = speech(1, 3000, 0.0f);
        // Two calls: the read position is worked out afresh each time.
        overlay.mixBGM(b, 1200, {c}, 0, kRate, 1.0f);
        // Frame 0 of this buffer is frame 1200 of the clip, as the start time 1200 / kRate says.
        // Its frame 300 is therefore clip frame 1500, which is 500 after one loop of the 1000
        // frame file, where the ramp reads 0.5. Without looping the file has run out by then and
        // the sample stays 0.
        AudioBuffer rest = speech(1, 1800, 0.0f);
        overlay.mixBGM(rest, 1800, {c}, 1200 / kRate, kRate, 1.0f);
        QCOMPARE(b.channel(0)[999], 0.999f);
        QCOMPARE(rest.channel(0)[300], atFrame1500);
    }

    // Clips whose reach is far beyond any show still play where they cover.
    void farReachingClipsPlay_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("loops");
        // In frames, 1e300 seconds is far beyond a 64-bit integer, so the range has to be limited
        // before it is converted. The second row ends at -1e300 + 2e300 = 1e300 and so still
        // covers the buffer. A year is about 1.5e12 frames, too many for 32 bits.
        QTest::newRow("loop with a huge duration") << 0.0 << 1e300 << true;
        QTest::newRow("loop that started long ago") << -1e300 << 2e300 << true;
        QTest::newRow("loop running for a year") << 0.0 << 3.2e7 << true;
        QTest::newRow("single play with a huge duration") << 0.0 << 1e300 << false;
    }
    void farReachingClipsPlay()
    {
        QFETCH(double, start);
        QFETCH(double, duration);
        QFETCH(bool, loops);
        BGMOverlay overlay(m_dir.path());
        BGMClip c = clip(QStringLiteral("half.wav"), start, duration);
        c.loops = loops;
        AudioBuffer b = speech(1, 1000, 0.0f);
        // At 0.25 s the buffer covers file frames 12000 to 12999, inside the one second file, so
        // the row without looping is heard as well. The constant file makes the loop position
        // irrelevant.
        overlay.mixBGM(b, 1000, {c}, 0.25, kRate, 1.0f);
        QCOMPARE(b.channel(0)[0], 0.5f);
        QCOMPARE(b.channel(0)[999], 0.5f);
    }

    void fadesShapeTheClip()
    {
        BGMOverlay overlay(m_dir.path());
        BGMClip c = clip(QStringLiteral("half.wav"), 0, 10);
        c.loops = true;
        c.fadeIn = 2;
        c.fadeOut = 4;
        AudioBuffer b = speech(1, 16, 0.0f);
        // One of two seconds has passed, so the gain is 0.5 and the sample 0.5 * 0.5 = 0.25.
        overlay.mixBGM(b, 16, {c}, 1.0, kRate, 1.0f); // half way into the fade-in
        QCOMPARE(b.channel(0)[0], 0.25f);
        AudioBuffer end = speech(1, 16, 0.0f);
        // One second of the four second fade-out remains, giving 0.25 * 0.5 = 0.125.
        overlay.mixBGM(end, 16, {c}, 9.0, kRate, 1.0f); // a quarter of the fade-out left
        QCOMPARE(end.channel(0)[0], 0.125f);
        c.fadeIn = 0.01; // that short means no fade
        AudioBuffer start = speech(1, 16, 0.0f);
        BGMOverlay other(m_dir.path());
        // Frame 0 is where any fade-in would give silence, so the full 0.5 proves that the 0.01 s
        // fade was ignored.
        other.mixBGM(start, 16, {c}, 0, kRate, 1.0f);
        QCOMPARE(start.channel(0)[0], 0.5f);
    }

    void silentClipsAddNothing_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("file");
        QTest::newRow("muted") << true << 1.0 << 1.0 << "half.wav";
        QTest::newRow("gain at the floor") << false << 0.0001 << 1.0 << "half.wav";
        // 0.01 s is 480 frames, more than the 100 mixed here, so the checked frame lies inside the
        // clip and its silence comes from the length limit.
        QTest::newRow("too short") << false << 1.0 << 0.01 << "half.wav";
        QTest::newRow("missing file") << false << 1.0 << 1.0 << "gone.wav";
        QTest::newRow("name outside the folder") << false << 1.0 << 1.0 << "../half.wav";
    }
    void silentClipsAddNothing()
    {
        QFETCH(bool, muted);
        QFETCH(double, gain);
        QFETCH(double, duration);
        QFETCH(QString, file);
        BGMOverlay overlay(m_dir.path());
        BGMClip bad = clip(file, 0, duration);
        bad.isMuted = muted;
        bad.gain = gain;
        BGMClip good = clip(QStringLiteral("lr.wav"), 0, 1);
        AudioBuffer b = speech(2, 100, 0.0f);
        // The bad clip goes first, so the test also shows that skipping it does not end the loop
        // over the clips that follow.
        overlay.mixBGM(b, 100, {bad, good}, 0, kRate, 1.0f);
        // Only the good clip is heard.
        QCOMPARE(b.channel(0)[50], 0.2f);
        QCOMPARE(b.channel(1)[50], 0.6f);
    }

    void channelsMapOntoTheBuffer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("bufferChannels");
        QTest::addColumn<QList<float>>("expected");
        // Mono takes the mean, (0.2 + 0.6) / 2 = 0.4. With four channels into two, the first two
        // are taken as they are (0.1 and 0.2) and the others are not mixed in.
        QTest::newRow("stereo into mono is averaged") << "lr.wav" << 1 << QList<float>{0.4f};
        QTest::newRow("mono into stereo on both") << "half.wav" << 2 << QList<float>{0.5f, 0.5f};
        QTest::newRow("four channels into stereo") << "quad.wav" << 2
                                                   << QList<float>{0.1f, 0.2f};
    }
    void channelsMapOntoTheBuffer()
    {
        QFETCH(QString, file);
        QFETCH(int, bufferChannels);
        QFETCH(QList<float>, expected);
        BGMOverlay overlay(m_dir.path());
        AudioBuffer b = speech(bufferChannels, 64, 0.0f);
        overlay.mixBGM(b, 64, {clip(file, 0, 1)}, 0, kRate, 1.0f);
        for (int c = 0; c < bufferChannels; ++c)
            QVERIFY(std::fabs(b.channel(c)[10] - expected[c]) < 1e-6f);
    }

    void gainAndMasterScaleTheMusic()
    {
        BGMOverlay overlay(m_dir.path());
        BGMClip c = clip(QStringLiteral("half.wav"), 0, 1);
        c.gain = 0.5;
        AudioBuffer b = speech(1, 8, 0.0f);
        overlay.mixBGM(b, 8, {c}, 0, kRate, 0.5f);
        // File level, clip gain and master multiply: 0.5 * 0.5 * 0.5 = 0.125.
        QCOMPARE(b.channel(0)[0], 0.125f);
    }

    void noClipsLeaveEverythingAlone()
    {
        BGMOverlay overlay(m_dir.path());
        AudioBuffer b = speech(1, 64, 0.5f);
        overlay.mixBGM(b, 64, {}, 0, kRate, 1.0f);
        // The speech is loud enough to duck, yet the envelope stays at 0: with an empty clip list
        // it is not advanced.
        QCOMPARE(overlay.duckEnvelope(), 0.0f);
        QCOMPARE(b.channel(0)[3], 0.5f);
    }
};

QUILTRA_TEST_MAIN(TestBGMOverlay)
#include "tst_BGMOverlay.moc"
