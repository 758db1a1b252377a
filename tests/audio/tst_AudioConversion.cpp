/*
 * Runs convertAudioFileToWAV() on real files and reads the results back to check rate, channel
 * count, encoding and samples. Sources come from the tone fixture, from AudioFileWriter or, for
 * the compressed cases, from ffmpeg, which must therefore be installed. The tests share one
 * temporary folder but use separate file names in it, so they do not depend on their order; the
 * two codec rows overwrite the same WAV files.
 */
#include "audio/AudioConversion.h"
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

class TestAudioConversion : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    void compressedMusicBecomesWavAtTheProjectRate_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("extension");
        QTest::newRow("mp3") << "libmp3lame" << "mp3";
        QTest::newRow("m4a") << "aac" << "m4a";
    }
    void compressedMusicBecomesWavAtTheProjectRate()
    {
        QFETCH(QString, codec);
        QFETCH(QString, extension);
        const QString wav = path(QStringLiteral("music44.wav"));
        QVERIFY(fixtures::tone(wav, 3, 1000, 44100, 2, 0.5));
        const QString src = path(QStringLiteral("music.") + extension);
        QVERIFY(fixtures::run(QStringLiteral("ffmpeg"),
                              {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                               QStringLiteral("-i"), wav, QStringLiteral("-c:a"), codec, src}));
        const QString out = path(QStringLiteral("bgm.wav"));
        const double seconds = convertAudioFileToWAV(src, out, 48000);
        AudioFileReader r(out);
        QCOMPARE(r.sampleRate(), 48000.0);
        QCOMPARE(r.channelCount(), 2);
        QCOMPARE(r.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
        QCOMPARE(seconds, double(r.frameCount()) / 48000);
        QVERIFY(std::fabs(seconds - 3.0) < 0.01);
        // Still a 1 kHz tone: count rising zero crossings over one second.
        AudioBuffer b(2, 48000);
        // Skips the first second to stay clear of the start of the encoded stream. A 1 kHz tone
        // rises through zero 1000 times in 48000 frames; samples merely relabelled from 44100 to
        // 48000 would give about 1088. The tolerance of one covers a crossing at the edge.
        r.seek(48000);
        QCOMPARE(r.read(b, 48000), 48000);
        int crossings = 0;
        for (int i = 1; i < 48000; ++i)
            crossings += b.channel(0)[i - 1] < 0 && b.channel(0)[i] >= 0;
        QVERIFY(std::abs(crossings - 1000) <= 1);
    }

    // Two seconds at 48000 are 96000 frames, compared with != rather than a tolerance, so a
    // needless pass through a resampler would show. Only the first difference is reported, since
    // QFAIL leaves the test.
    void sameRateIsCopiedFrameForFrame()
    {
        const QString src = path(QStringLiteral("mono48.wav"));
        QVERIFY(fixtures::tone(src, 2, 440, 48000, 1, 0.5));
        const QString out = path(QStringLiteral("copy.wav"));
        QCOMPARE(convertAudioFileToWAV(src, out, 48000), 2.0);
        AudioFileReader a(src), b(out);
        QCOMPARE(b.channelCount(), 1);
        AudioBuffer x(1, 96000), y(1, 96000);
        QCOMPARE(a.read(x, 96000), 96000);
        QCOMPARE(b.read(y, 96000), 96000);
        for (int i = 0; i < 96000; ++i)
            if (x.channel(0)[i] != y.channel(0)[i])
                QFAIL(qPrintable(QStringLiteral("frame %1 differs").arg(i)));
    }

    void wideSourcesKeepTheirFirstTwoChannels()
    {
        const QString src = path(QStringLiteral("six.wav"));
        AudioFileFormat f = AudioFileFormat::wav24(48000, 6);
        f.encoding = AudioFileFormat::Encoding::Float32;
        {
            AudioFileWriter w(src, f);
            AudioBuffer b(6, 1000);
            // Channel c holds 0.125 × (c + 1), from 0.125 to 0.75, so the level tells which
            // channel was kept. A downmix of all six would not leave 0.125 and 0.25 in the output.
            for (int c = 0; c < 6; ++c)
                std::fill_n(b.channel(c), 1000, 0.125f * float(c + 1));
            w.write(b.channels(), 1000);
            w.close();
        }
        const QString out = path(QStringLiteral("two.wav"));
        convertAudioFileToWAV(src, out, 48000);
        AudioFileReader r(out);
        QCOMPARE(r.channelCount(), 2);
        AudioBuffer b(2, 1000);
        QCOMPARE(r.read(b, 1000), 1000);
        QCOMPARE(b.channel(0)[500], 0.125f);
        QCOMPARE(b.channel(1)[500], 0.25f);
    }

    void existingDestinationIsReplaced()
    {
        const QString src = path(QStringLiteral("short.wav"));
        QVERIFY(fixtures::tone(src, 0.5, 440, 48000, 1, 0.5));
        const QString out = path(QStringLiteral("replace.wav"));
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old contents");
        old.close();
        // Half a second is 24000 frames at 48000 and 22050 at 44100. The file opens as audio
        // afterwards only if the old text is gone.
        convertAudioFileToWAV(src, out, 44100);
        AudioFileReader r(out);
        QCOMPARE(r.sampleRate(), 44100.0);
        QVERIFY(std::abs(r.frameCount() - 22050) <= 1);
    }

    void failuresLeaveTheDestinationAlone()
    {
        const QString out = path(QStringLiteral("untouched.wav"));
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();
        const QString garbage = path(QStringLiteral("garbage.mp3"));
        QFile g(garbage);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(4000, 'z'));
        g.close();
        // The failure has to surface as an exception, and the bytes already at the destination
        // must survive it.
        QVERIFY_THROWS_EXCEPTION(QuiltraError, convertAudioFileToWAV(garbage, out, 48000));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("earlier"));
        old.close();
        // Names that start with a dot are hidden on Unix, so without QDir::Hidden this list would
        // be empty whatever was left behind.
        const QStringList hidden =
            QDir(m_dir.path()).entryList({QStringLiteral(".convert-*")}, QDir::Files | QDir::Hidden);
        QVERIFY(hidden.isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestAudioConversion)
#include "tst_AudioConversion.moc"
