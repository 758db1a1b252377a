#include "RecordingTestSupport.h"

#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/Defaults.h"
#include "recording/RecordingEngine.h"
#include "recording/RecordingInput.h"
#include "recording/RecordingSettings.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

// An input device that stops delivering in the middle of a take (unplugged): the
// take keeps every frame it delivered, write health turns bad at once, the take's
// clock stops, and the device can be opened again afterwards.
class TestRecordingInputDropout : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
    double m_now = 0;

    std::unique_ptr<RecordingEngine> makeEngine(const DroppingInput& input)
    {
        auto engine = std::make_unique<RecordingEngine>(*m_defaults);
        engine->setClock([this] { return m_now; });
        engine->setInputOpener(input.opener());
        return engine;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString mic4 = m_dir.filePath(QStringLiteral("studio_mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(mic4, 10.0));
        fixtures::useTestAudioDevices(mic4);
    }

    void init()
    {
        m_defaults = std::make_unique<Defaults>(
            m_dir.filePath(QStringLiteral("defaults-%1.json").arg(QTest::currentTestFunction())
                + QString::fromUtf8(QTest::currentDataTag())
                      .replace(QLatin1Char(' '), QLatin1Char('_'))));
        m_defaults->setBool(recordingsettings::kCompressedKey, false);
        m_now = 0;
    }

    // The writer takes 4096-frame buffers from reads of 1024: the frames of a last,
    // partial buffer are kept too.
    void takeKeepsWhatCameBefore_data()
    {
        QTest::addColumn<int>("goodReads");
        QTest::newRow("less than one buffer") << 3;
        QTest::newRow("whole buffers") << 8;
        QTest::newRow("whole buffers and a part") << 10;
        QTest::newRow("several seconds") << 200;
    }

    void takeKeepsWhatCameBefore()
    {
        QFETCH(int, goodReads);
        DroppingInput device(goodReads);
        auto engine = makeEngine(device);
        engine->start(
            m_dir.filePath(QStringLiteral("takes")), QStringLiteral("drop-%1.wav").arg(goodReads));
        QVERIFY(engine->isRecording());
        QVERIFY(engine->audioWriteHealthy());
        const int channels = engine->inputChannelCount();
        QCOMPARE(channels, fixtures::kTestCaptureChannels);

        m_now = 1.5;
        device.open();
        // Shown by the recording screen's warning; one hop from the writer thread.
        QTRY_VERIFY_WITH_TIMEOUT(!engine->audioWriteHealthy(), 10000);
        QVERIFY(engine->hasInputFailed());
        QCOMPARE(engine->elapsed(), 1.5);
        // The take's clock stands with the device.
        m_now = 9;
        QTest::qWait(int(RecordingEngine::kTimerInterval * 1000 * 3));
        QCOMPARE(engine->elapsed(), 1.5);

        const qint64 delivered = qint64(goodReads) * RecordingInput::kReadFrames;
        QCOMPARE(engine->recordedFrames(), delivered);
        const std::optional<QString> main = engine->stop();
        QVERIFY(main);
        AudioFileReader reader(*main);
        QCOMPARE(reader.channelCount(), channels);
        QCOMPARE(reader.frameCount(), delivered);
        AudioBuffer audio(channels, delivered);
        QCOMPARE(reader.read(audio, delivered), delivered);
        for (int c = 0; c < channels; ++c)
            for (qint64 k = 0; k < delivered; ++k)
                if (std::abs(audio.channel(c)[k] - DroppingInput::sample(k, c)) > 1e-4f)
                    QFAIL(qPrintable(QStringLiteral("channel %1, frame %2").arg(c).arg(k)));

        // The device is let go; once back it runs again, without a new engine.
        QCOMPARE(device.openings(), 1);
        engine->startInput();
        QVERIFY(engine->isMonitoring());
        QVERIFY(!engine->hasInputFailed());
        QCOMPARE(device.openings(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(engine->level() > 0.1f, 10000);
        engine->stopInput();
    }

    // Without a take the input just stops: no levels, not live, and tried again
    // when started.
    void liveInputDropsOutAndComesBack()
    {
        DroppingInput device(5);
        auto engine = makeEngine(device);
        engine->startInput();
        QVERIFY(engine->isMonitoring());
        device.open();
        QTRY_VERIFY_WITH_TIMEOUT(!engine->isMonitoring(), 10000);
        QVERIFY(engine->hasInputFailed());
        QVERIFY(engine->channelLevels().isEmpty());
        QVERIFY(engine->audioWriteHealthy());

        engine->startInput();
        QVERIFY(engine->isMonitoring());
        QVERIFY(!engine->hasInputFailed());
        QTRY_VERIFY_WITH_TIMEOUT(engine->level() > 0.1f, 10000);
        // A take on the device that came back records as usual.
        engine->start(m_dir.filePath(QStringLiteral("takes")), QStringLiteral("back.wav"));
        QTRY_VERIFY_WITH_TIMEOUT(engine->recordedFrames() > 48000, 10000);
        engine->stop();
        QVERIFY(engine->audioWriteHealthy());
        engine->stopInput();
    }
};

QUILTRA_TEST_MAIN(TestRecordingInputDropout)
#include "tst_RecordingInputDropout.moc"
