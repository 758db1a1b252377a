/*
 * Checks that playback on a machine without an output device fails with a readable message and
 * leaves the engine idle. initTestCase() first points ALSA at a device that can only capture, so
 * the result does not depend on the sound hardware present.
 */
#include "audio/PlaybackEngine.h"
#include "platform/AudioOutputStream.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include "AudioTestFiles.h"

#include <QFile>
#include <QTemporaryDir>

// A machine without any sound device: playback says so instead of waiting forever.
class TestPlaybackNoDevice : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // An ALSA configuration whose only device can capture but not play.
        const QString conf = m_dir.filePath(QStringLiteral("capture-only.conf"));
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("pcm.!default {\n  type asym\n  capture.pcm { type null }\n}\n");
        f.close();
        // Set before the first test looks for a device, because the variable has to be in place
        // when ALSA reads its configuration.
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
    }

    void playReportsTheMissingDevice()
    {
        // Guards the premise: with a usable output, the failure expected below would not come.
        QVERIFY(!AudioOutputStream::hasOutputDevice());
        const QString take = m_dir.filePath(QStringLiteral("take.wav"));
        testaudio::write(take, { testaudio::sine(48000, 440, 0.5) });
        TranscriptBlock block;
        block.end = 1;
        PlaybackEngine engine;
        try {
            engine.play(take, { block }, std::nullopt, 0, PlaybackProviders());
            QFAIL("play should fail");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.message(), QStringLiteral("音声の出力先が見つかりません。"));
        }
        QVERIFY(!engine.isPlaying());
        // stop() after a failed play() must leave the engine idle as well.
        engine.stop();
        QVERIFY(!engine.isPlaying());
    }
};

QUILTRA_TEST_MAIN(TestPlaybackNoDevice)
#include "tst_PlaybackNoDevice.moc"
