/*
 * Measures, normalises and scales generated audio files and compares the results with worked-out
 * levels, with libebur128 and with each other. Most slots write a sine through sineFile, hand its
 * path to the loudness functions and then read the file again to see what changed. The
 * table-driven slots take their rows from the slot of the same name ending in _data. Cases that
 * must not alter a file compare its bytes before and after.
 */
#include "audio/Loudness.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <numbers>
#include <vector>

#include <ebur128.h>

namespace {

// The reference measurement, libebur128, over the same decoded samples.
double referenceLoudness(const QString& path)
{
    AudioFileReader r(path);
    ebur128_state* st = ebur128_init(unsigned(r.channelCount()), unsigned(r.sampleRate()),
                                     EBUR128_MODE_I);
    AudioBuffer b(r.channelCount(), 65536);
    std::vector<float> interleaved;
    // A read of 0 frames ends the loop. The last block is usually shorter than 65536, so the
    // vector is resized to the frames really read. libebur128 wants the channels interleaved while
    // AudioBuffer keeps one array per channel: in stereo, frame 5 of channel 1 goes to index 5 * 2
    // + 1 = 11.
    while (const qint64 n = r.read(b, 65536)) {
        interleaved.resize(size_t(n * r.channelCount()));
        for (qint64 i = 0; i < n; ++i)
            for (int c = 0; c < r.channelCount(); ++c)
                interleaved[size_t(i * r.channelCount() + c)] = b.channel(c)[i];
        ebur128_add_frames_float(st, interleaved.data(), size_t(n));
    }
    double lufs = 0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

// The whole file as bytes, or an empty array if it can't be opened.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLoudness : public QObject {
    Q_OBJECT
private:
    // One directory serves all slots. Data rows of one slot reuse a name such as short.wav, so
    // each row writes over the file of the row before.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // A sine of the given peak in the chosen channels, as a 24-bit WAV.
    QString sineFile(const QString& name, double seconds, double frequency, double peak,
                     int channels = 1, int onlyChannel = -1, double rate = 48000)
    {
        const QString file = path(name);
        AudioFileWriter w(file, AudioFileFormat::wav24(rate, channels));
        const qint64 frames = qint64(seconds * rate);
        AudioBuffer b(channels, frames);
        // With onlyChannel at -1 each channel gets the sine; otherwise the other channels are
        // filled with zeros, which still count as channels of the file.
        for (int c = 0; c < channels; ++c)
            for (qint64 i = 0; i < frames; ++i)
                b.channel(c)[i] =
                    (onlyChannel < 0 || onlyChannel == c)
                        ? float(peak * std::sin(2 * std::numbers::pi * frequency * double(i) / rate))
                        : 0.0f;
        w.write(b.channels(), frames);
        // Callers open the file again by its path, so it is closed here before the path is handed
        // out.
        w.close();
        return file;
    }

private Q_SLOTS:
    void fullScaleSineInOneChannel()
    {
        const QString file = sineFile(QStringLiteral("997.wav"), 10, 997, 1.0, 2, 0);
        const LoudnessMeasurement m = measureLoudness(file);
        // A full-scale sine has a mean square of 0.5, and 10 * log10(0.5) is -3.01. The
        // K-weighting gain near 1 kHz cancels the constant offset in the loudness formula, and the
        // silent second channel adds no energy.
        QVERIFY2(std::fabs(m.integratedLufs + 3.01) <= 0.01, qPrintable(QString::number(m.integratedLufs)));
        // 997 has no factor in common with 48000, so the samples fall on 48000 different phases
        // and one of them meets the crest. A frequency that divides the rate could miss it.
        QVERIFY(m.samplePeakDbfs > -0.01 && m.samplePeakDbfs <= 0.0);
    }

    void silenceAndShortFiles_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("expectedPeakDb");
        QTest::newRow("digital silence") << 5.0 << 0.0 << -120.0;
        // 0.3 s doesn't fill one 400 ms gating block, so there is no loudness to integrate. The
        // sample peak needs no block: 20 * log10(0.5) = -6.0206.
        QTest::newRow("shorter than one block") << 0.3 << 0.5 << -6.0206;
    }
    void silenceAndShortFiles()
    {
        QFETCH(double, seconds);
        QFETCH(double, peak);
        QFETCH(double, expectedPeakDb);
        const QString file = sineFile(QStringLiteral("short.wav"), seconds, 1000, peak);
        const LoudnessMeasurement m = measureLoudness(file);
        // Both rows end at the floor of -70 LUFS rather than at minus infinity, so callers get a
        // finite number to compare and subtract.
        QCOMPARE(m.integratedLufs, -70.0);
        QVERIFY(std::fabs(m.samplePeakDbfs - expectedPeakDb) < 0.01);
    }

    void agreesWithLibebur128_data()
    {
        QTest::addColumn<QString>("file");
        // The text in each row picks the branch in the test and also becomes the file name. A name
        // without a branch of its own falls through to the speech case.
        QTest::newRow("1 kHz at -20 dBFS") << "tone-1k";
        QTest::newRow("stereo 100 Hz at 44.1 kHz") << "tone-100";
        QTest::newRow("high tone") << "tone-10k";
        QTest::newRow("speech with pauses") << "speech";
        QTest::newRow("quiet speech, gating matters") << "quiet-speech";
    }
    void agreesWithLibebur128()
    {
        QFETCH(QString, file);
        QString p;
        if (file == QLatin1String("tone-1k"))
            p = sineFile(file + QStringLiteral(".wav"), 6, 1000, 0.1);
        else if (file == QLatin1String("tone-100"))
            p = sineFile(file + QStringLiteral(".wav"), 6, 100, 0.3, 2, -1, 44100);
        else if (file == QLatin1String("tone-10k"))
            p = sineFile(file + QStringLiteral(".wav"), 6, 10000, 0.2);
        else {
            p = path(file + QStringLiteral(".wav"));
            QVERIFY(fixtures::speech(p,
                                     QStringLiteral("The quick brown fox jumps over the lazy dog. "
                                                    "Then it rests for a while, and speaks again."),
                                     48000));
            // sox can't read and write the same path, so the speech is renamed first and the quiet
            // copy takes the name p. A volume of 0.05 is about -26 dB, which brings soft passages
            // closer to the absolute gate at -70 LUFS.
            if (file == QLatin1String("quiet-speech")) {
                const QString loud = p + QStringLiteral(".loud.wav");
                QVERIFY(QFile::rename(p, loud));
                QVERIFY(fixtures::run(QStringLiteral("sox"), {loud, p, QStringLiteral("vol"),
                                                              QStringLiteral("0.05")}));
            }
        }
        const double ours = measureLoudness(p).integratedLufs;
        const double reference = referenceLoudness(p);
        QVERIFY2(std::fabs(ours - reference) < 0.1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(ours).arg(reference)));
    }

    // Fed piece by piece as a render produces them, in any sizes, the meter gives
    // exactly what measuring the file gives.
    void meterFedInPiecesEqualsTheFile_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<int>>("pieces");
        // 1 + 4799 = 4800 frames, so the second piece ends exactly on a hop, while 70000 spans
        // many hops and 333 puts the following pieces out of step with them.
        QTest::newRow("stereo, odd pieces") << 2 << QList<int> { 1, 4799, 70000, 333 };
        QTest::newRow("stereo, larger than the meter's chunk") << 2 << QList<int> { 200000 };
        QTest::newRow("mono, hop-sized") << 1 << QList<int> { 4800 };
        QTest::newRow("three channels") << 3 << QList<int> { 65536, 17 };
    }
    void meterFedInPiecesEqualsTheFile()
    {
        QFETCH(int, channels);
        QFETCH(QList<int>, pieces);
        const QString file = sineFile(QStringLiteral("pieces.wav"), 7.3, 440, 0.4, channels);
        AudioFileReader reader(file);
        AudioBuffer all(channels, reader.frameCount());
        const qint64 total = reader.read(all, reader.frameCount());
        QCOMPARE(total, reader.frameCount());

        LoudnessMeter meter(reader.sampleRate(), channels);
        std::vector<const float*> at(static_cast<size_t>(channels));
        qint64 done = 0;
        for (int k = 0; done < total; ++k) {
            // The sizes are used in turn, over and over, and the last piece is cut to what is
            // left. With the single size 200000 and 350400 frames in the file, the pieces are
            // 200000 and 150400.
            const qint64 n = std::min<qint64>(pieces[k % pieces.size()], total - done);
            for (int c = 0; c < channels; ++c)
                at[size_t(c)] = all.channel(c) + done;
            meter.add(at.data(), n);
            done += n;
        }
        const LoudnessMeasurement fed = meter.result();
        const LoudnessMeasurement measured = measureLoudness(file);
        QCOMPARE(fed.integratedLufs, measured.integratedLufs);
        QCOMPARE(fed.samplePeakDbfs, measured.samplePeakDbfs);
        // Two meters that both found nothing would agree at -70, so the value must also lie where
        // a real tone belongs.
        QVERIFY(fed.integratedLufs > -30 && fed.integratedLufs < -5);
    }

    void kWeightingAt48kHzMatchesTheTable()
    {
        const BiquadCoefficients s1 = kWeightingPreFilter(48000);
        // Where a line adds the constant, the expected coefficient is negative: b1 near -2.69 plus
        // 2.69 comes out near zero.
        QVERIFY(std::fabs(s1.b0 - 1.53512485958697) < 1e-9);
        QVERIFY(std::fabs(s1.b1 + 2.69169618940638) < 1e-9);
        QVERIFY(std::fabs(s1.b2 - 1.19839281085285) < 1e-9);
        QVERIFY(std::fabs(s1.a1 + 1.69065929318241) < 1e-9);
        QVERIFY(std::fabs(s1.a2 - 0.73248077421585) < 1e-9);
        const BiquadCoefficients s2 = kWeightingHighPass(48000);
        QVERIFY(std::fabs(s2.a1 + 1.99004745483398) < 1e-9);
        QVERIFY(std::fabs(s2.a2 - 0.99007225036621) < 1e-9);
    }

    void normalizationRule_data()
    {
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("gain");
        // The gain is the smaller of the distance to -16 LUFS and the distance from the peak to -1
        // dBFS. Here -16 + 20 = 4, and the peak ends at -2, below the ceiling.
        QTest::newRow("quiet programme lifted to -16") << -20.0 << -6.0 << 4.0;
        // Loudness alone would ask for 4 dB, but the peak at -2 has only 1 dB of room.
        QTest::newRow("peak ceiling wins") << -20.0 << -2.0 << 1.0;
        // The rule itself returns even a tiny gain. Skipping changes this small is left to
        // normalizeLoudness, tested further down.
        QTest::newRow("nearly there") << -16.05 << -10.0 << 0.05;
        QTest::newRow("too loud turned down") << -10.0 << -0.5 << -6.0;
        QTest::newRow("silence untouched") << -70.0 << -120.0 << 0.0;
        // The limit belongs to the untouched side: exactly -60 already gives 0, not the 29 dB the
        // peak would allow.
        QTest::newRow("at -60 untouched") << -60.0 << -30.0 << 0.0;
    }
    void normalizationRule()
    {
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QFETCH(double, gain);
        QVERIFY(std::fabs(loudnessNormalizationGain(lufs, peak) - gain) < 1e-9);
    }

    void applyGainScalesInItsOwnFormat()
    {
        const QString file = sineFile(QStringLiteral("gain.wav"), 1, 440, 0.25, 2);
        const auto before = AudioFileReader(file).fileFormat();
        std::vector<float> original(48000);
        {
            // The inner scope closes this reader before applyGainInPlace replaces the contents of
            // the same file.
            AudioFileReader r(file);
            AudioBuffer b(2, 48000);
            r.read(b, 48000);
            std::copy_n(b.channel(0), 48000, original.begin());
        }
        applyGainInPlace(file, 6.0);
        AudioFileReader r(file);
        QCOMPARE(r.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
        QCOMPARE(r.sampleRate(), before.sampleRate);
        QCOMPARE(r.channelCount(), 2);
        QCOMPARE(r.frameCount(), 48000);
        AudioBuffer b(2, 48000);
        r.read(b, 48000);
        const double factor = std::pow(10.0, 6.0 / 20.0);
        // 8388608 is 2^23, the full scale of 24-bit samples, so the tolerance is two quantisation
        // steps. 6 dB takes the 0.25 peak to about 0.5, so no sample clips.
        for (int i = 0; i < 48000; i += 7)
            QVERIFY(std::fabs(b.channel(0)[i] - original[size_t(i)] * factor) < 2.0 / 8388608);
        // No working file with the norm- prefix may stay behind. The norm.wav of another slot has
        // no hyphen there and doesn't match.
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("norm-*")}), QStringList());
    }

    void normalizeReachesTheTarget()
    {
        const QString file = sineFile(QStringLiteral("norm.wav"), 5, 1000, 0.1);
        const double start = measureLoudness(file).integratedLufs;
        QVERIFY(std::fabs(start + 23.0) < 0.05); // a sine peaking at -20 dBFS: -23 LUFS
        const LoudnessNormalization n = normalizeLoudness(file);
        QVERIFY(n.applied);
        QVERIFY(n.failureMessage.isEmpty());
        const LoudnessMeasurement after = measureLoudness(file);
        // About 7 dB is added, which lifts the peak from -20 to -13 dBFS. That is far below the
        // ceiling, so the loudness target decides the gain.
        QVERIFY2(std::fabs(after.integratedLufs + 16.0) < 0.02,
                 qPrintable(QString::number(after.integratedLufs)));
    }

    void smallOrSilentChangesLeaveTheFile_data()
    {
        QTest::addColumn<double>("peak");
        // The peak is -20 + 6.95 = -13.05 dBFS and the loudness about -16.06 LUFS, so only some
        // 0.06 dB is missing.
        QTest::newRow("within 0.1 dB") << 0.1 * std::pow(10.0, 6.95 / 20);
        // A peak of 0.0005 is -66 dBFS, or about -69 LUFS: above the floor of -70, so it is really
        // measured, but below the -60 limit.
        QTest::newRow("below -60 LUFS") << 0.0005;
    }
    void smallOrSilentChangesLeaveTheFile()
    {
        QFETCH(double, peak);
        const QString file = sineFile(QStringLiteral("keep.wav"), 3, 1000, peak);
        const QByteArray before = contents(file);
        const LoudnessNormalization n = normalizeLoudness(file);
        QVERIFY(!n.applied);
        QVERIFY(n.failureMessage.isEmpty());
        QCOMPARE(contents(file), before);
    }

    // A format we cannot write back (MP3) fails the step, visibly, and changes nothing.
    void failedNormalizationLeavesTheRender()
    {
        const QString wav = sineFile(QStringLiteral("src.wav"), 3, 1000, 0.1);
        const QString mp3 = path(QStringLiteral("programme.mp3"));
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                               wav, mp3}));
        const QByteArray before = contents(mp3);
        // The gain function throws, whereas normalizeLoudness below meets the same failure and
        // returns it as a message.
        QVERIFY_THROWS_EXCEPTION(QuiltraError, applyGainInPlace(mp3, 3.0));
        const LoudnessNormalization n = normalizeLoudness(mp3);
        // Measuring the MP3 works and only writing fails, so the measurement is still there for
        // the caller.
        QVERIFY(n.measurement);
        QVERIFY(!n.applied);
        QVERIFY(!n.failureMessage.isEmpty());
        QCOMPARE(contents(mp3), before);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("norm-*")}), QStringList());
    }

    void unreadableFileThrows()
    {
        QVERIFY_THROWS_EXCEPTION(QuiltraError, measureLoudness(path(QStringLiteral("none.wav"))));
        const LoudnessNormalization n = normalizeLoudness(path(QStringLiteral("none.wav")));
        // Here measuring itself failed, so the result holds a message and no measurement.
        QVERIFY(!n.measurement);
        QVERIFY(!n.failureMessage.isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestLoudness)
#include "tst_Loudness.moc"
