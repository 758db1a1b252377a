#include "RecordingTestSupport.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/Defaults.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingSettings.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"
#include "support/TestSoundServer.h"

#include <QTemporaryDir>

#include <memory>

// A take from the default input of a desktop with a sound server: the file has the
// server source's channels, each microphone once in its own channel, at its rate
// (its ALSA plugin would offer 32 channels at 44.1 kHz and mix up to them).
class TestSoundServerTake : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TestSoundServer> m_sound;

private Q_SLOTS:
    void initTestCase()
    {
        QString whyNot;
        auto sound = TestSoundServer::startForAudioDevices(whyNot);
        if (!sound)
            QSKIP(qPrintable(QStringLiteral("no sound server could start here: ") + whyNot));
        m_sound = std::move(sound);
    }

    void takeHasTheSourceFormat_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("one microphone") << 1;
        QTest::newRow("four microphones") << 4;
    }

    void takeHasTheSourceFormat()
    {
        QFETCH(int, channels);
        const QString sink = QStringLiteral("desk%1").arg(channels);
        const QString raw = m_dir.filePath(sink + QStringLiteral(".raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 30.0, channels, 48000));
        QVERIFY(m_sound->addNullSink(sink, channels, 48000));
        QVERIFY(m_sound->play(sink, raw, channels, 48000));
        QVERIFY(m_sound->setDefaultSource(sink + QStringLiteral(".monitor")));

        Defaults defaults(m_dir.filePath(sink + QStringLiteral(".json")));
        defaults.setBool(recordingsettings::kCompressedKey, false);
        RecordingEngine engine(defaults);
        engine.refreshDevices();
        QCOMPARE(engine.inputChannelCount(), channels);
        engine.start(m_dir.filePath(QStringLiteral("takes")), sink + QStringLiteral(".wav"));
        QVERIFY(engine.isRecording());
        QCOMPARE(engine.inputSampleRate(), 48000.0);
        QTRY_VERIFY_WITH_TIMEOUT(engine.recordedFrames() > 2 * 48000, 20000);
        const std::optional<QString> main = engine.stop();
        engine.stopInput();
        QVERIFY(main);
        QVERIFY(engine.audioWriteHealthy());

        AudioFileReader reader(*main);
        QCOMPARE(reader.channelCount(), channels);
        QCOMPARE(reader.sampleRate(), 48000.0);
        AudioBuffer audio(channels, 48000);
        reader.seek(48000 / 2);
        QCOMPARE(reader.read(audio, 48000), qint64(48000));
        for (int c = 0; c < channels; ++c)
            QCOMPARE(recordingtest::dominantTone(audio.channel(c), 48000, 48000), 300 + 200 * c);
    }
};

QUILTRA_TEST_MAIN(TestSoundServerTake)
#include "tst_SoundServerTake.moc"
