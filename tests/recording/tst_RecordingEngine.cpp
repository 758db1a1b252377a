#include "RecordingTestSupport.h"

#include "platform/AudioFileFormat.h"
#include "platform/Defaults.h"
#include "platform/UsageEvents.h"
#include "recording/RecordingEngine.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace recordingsettings;
using fixtures::TestCaptureDevice;

Q_DECLARE_METATYPE(QList<int>)

namespace
{

quint32 deviceId(const QString& name)
{
    for (const AudioInputDevice& d : listInputDevices())
        if (d.name == name)
            return d.id;
    return 0;
}

const TestCaptureDevice& deviceNamed(const QString& name)
{
    for (const TestCaptureDevice* d : { &fixtures::kTestMic2, &fixtures::kTestMic4,
             &fixtures::kTestMic12, &fixtures::kTestMic16 })
        if (d->name == name)
            return *d;
    return fixtures::kTestMic4;
}

struct Events {
    QList<QPair<QString, QJsonObject>> list;
    std::optional<QJsonObject> last(const QString& name) const
    {
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (list[i].first == name)
                return list[i].second;
        return std::nullopt;
    }
};

} // namespace

class TestRecordingEngine : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_defaults;
    std::shared_ptr<Events> m_events = std::make_shared<Events>();
    double m_now = 0;

    std::unique_ptr<RecordingEngine> makeEngine(bool fakeClock = false)
    {
        auto engine = std::make_unique<RecordingEngine>(*m_defaults);
        if (fakeClock)
            engine->setClock([this] { return m_now; });
        return engine;
    }

    QString takeFolder() const { return m_dir.filePath(QStringLiteral("QuiltraRecordings")); }

private Q_SLOTS:
    void initTestCase()
    {
        const QString mic4 = m_dir.filePath(QStringLiteral("studio_mic4.raw"));
        QVERIFY(fixtures::multichannelRaw(mic4, 10.0));
        fixtures::useTestAudioDevices(mic4);
        for (const TestCaptureDevice* d :
            { &fixtures::kTestMic2, &fixtures::kTestMic12, &fixtures::kTestMic16 })
            QVERIFY(fixtures::feedTestCaptureDevice(
                *d, m_dir.filePath(d->name + QStringLiteral(".raw")), 10.0));
        setUsageEventSink([events = m_events](const QString& name, const QJsonObject& properties) {
            events->list.append({ name, properties });
        });
    }

    void init()
    {
        m_defaults = std::make_unique<Defaults>(
            m_dir.filePath(QStringLiteral("defaults-%1.json").arg(QTest::currentTestFunction())
                + QString::fromUtf8(QTest::currentDataTag())));
        m_events->list.clear();
        m_now = 0;
    }

    void cleanupTestCase() { setUsageEventSink({}); }

    // Channel counts come from the devices themselves, not from the converters.
    void devicesReportTheirOwnChannels_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channels");
        for (const TestCaptureDevice* d : { &fixtures::kTestMic2, &fixtures::kTestMic4,
                 &fixtures::kTestMic12, &fixtures::kTestMic16 })
            QTest::newRow(qPrintable(d->name)) << d->name << d->channels;
    }
    void devicesReportTheirOwnChannels()
    {
        QFETCH(QString, name);
        QFETCH(int, channels);
        std::optional<AudioInputDevice> found;
        for (const AudioInputDevice& d : listInputDevices())
            if (d.name == name)
                found = d;
        QVERIFY(found);
        QCOMPARE(found->channels, channels);
    }

    void refreshSelectsTheDefaultInput()
    {
        auto engine = makeEngine();
        engine->refreshDevices();
        QVERIFY(engine->availableDevices().size() >= 4);
        QCOMPARE(engine->selectedDeviceID(), defaultInputDeviceID().value_or(0));
        QCOMPARE(engine->inputChannelCount(), 4);
        QVERIFY(!engine->isMonitoring());
    }

    // Real takes through PortAudio, read back with our reader and with ffprobe;
    // the stereo 16-bit backup always lies beside the main file.
    void takeFiles_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QList<int>>("frequencies");
        const QJsonObject all { { kChannelModeKey, QStringLiteral("all") } };
        QJsonObject all24 = all;
        all24.insert(kCompressedKey, false);
        QJsonObject all16 = all24;
        all16.insert(kBitDepth16Key, true);
        QTest::newRow("2 ch, compressed, all") << "studio_mic2" << all << ".m4a"
                                               << "aac" << QList<int> { 300, 500 };
        QTest::newRow("4 ch, compressed, all") << "studio_mic4" << all << ".wav"
                                               << "pcm_s24le" << QList<int> { 300, 500, 700, 900 };
        QTest::newRow("12 ch, micsOnly, none stored")
            << "studio_mic12" << QJsonObject {} << ".wav"
            << "pcm_s24le" << QList<int> { 300, 500, 700, 900 };
        QTest::newRow("12 ch, micsOnly, [3, 1]")
            << "studio_mic12" << QJsonObject { { kEnabledMicsKey, QJsonArray { 3, 1 } } } << ".m4a"
            << "aac" << QList<int> { 500, 900 };
        QTest::newRow("bit depth key absent") << "studio_mic4" << all24 << ".wav"
                                              << "pcm_s24le" << QList<int> { 300, 500, 700, 900 };
        QTest::newRow("bit depth 16") << "studio_mic4" << all16 << ".wav"
                                      << "pcm_s16le" << QList<int> { 300, 500, 700, 900 };
    }
    void takeFiles()
    {
        QFETCH(QString, device);
        QFETCH(QJsonObject, settings);
        QFETCH(QString, suffix);
        QFETCH(QString, codec);
        QFETCH(QList<int>, frequencies);
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            if (it->isArray())
                m_defaults->setArray(it.key(), it->toArray());
            else if (it->isBool())
                m_defaults->setBool(it.key(), it->toBool());
            else
                m_defaults->setString(it.key(), it->toString());
        }
        const TestCaptureDevice& test = deviceNamed(device);
        auto engine = makeEngine();
        engine->setInputDevice(deviceId(device));
        TakeGate gate(2.0);
        engine->setOnRecordingBuffer(gate.callback());
        const QString name = QStringLiteral("rec-%1.m4a")
                                 .arg(QString::fromUtf8(QTest::currentDataTag())
                                          .replace(QLatin1Char(' '), QLatin1Char('_'))
                                          .remove(QLatin1Char(',')));
        engine->start(takeFolder(), name);
        QVERIFY(engine->isRecording());
        QVERIFY(engine->isMonitoring());
        QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 60000);
        const std::optional<QString> main = engine->stop();
        gate.release();
        engine->stopInput();

        QVERIFY(main);
        QVERIFY2(main->endsWith(suffix), qPrintable(*main));
        QCOMPARE(engine->currentFileURL(), main);
        const QJsonObject stream = recordingtest::probeStream(*main);
        QCOMPARE(stream.value(QStringLiteral("codec_name")).toString(), codec);
        QCOMPARE(stream.value(QStringLiteral("channels")).toInt(), frequencies.size());
        QCOMPARE(stream.value(QStringLiteral("sample_rate")).toString().toInt(), test.sampleRate);

        AudioFileReader reader(*main);
        QCOMPARE(reader.channelCount(), int(frequencies.size()));
        QVERIFY(reader.frameCount() >= qint64(1.9 * test.sampleRate));
        AudioBuffer audio(reader.channelCount(), test.sampleRate);
        reader.seek(test.sampleRate / 4); // past the encoder's start
        reader.read(audio, test.sampleRate / 2);
        for (int c = 0; c < frequencies.size(); ++c)
            QCOMPARE(
                recordingtest::dominantTone(audio.channel(c), audio.frameLength(), test.sampleRate),
                frequencies[c]);

        const QString backupPath
            = main->left(main->size() - suffix.size()) + QStringLiteral(".safety.wav");
        QCOMPARE(engine->backupFileURL(), std::optional(backupPath));
        const QJsonObject backupStream = recordingtest::probeStream(backupPath);
        QCOMPARE(backupStream.value(QStringLiteral("codec_name")).toString(),
            QStringLiteral("pcm_s16le"));
        QCOMPARE(backupStream.value(QStringLiteral("channels")).toInt(), 2);
        AudioFileReader backup(backupPath);
        QCOMPARE(backup.fileFormat().encoding, AudioFileFormat::Encoding::Pcm16);
        QVERIFY(backup.frameCount() >= qint64(1.9 * test.sampleRate));
        AudioBuffer mix(2, 4096);
        backup.read(mix, 4096);
        QVERIFY(recordingtest::rms(mix.channel(0), 4096) > 0.01);

        const auto started = m_events->last(QStringLiteral("record_start"));
        QVERIFY(started);
        QCOMPARE(started->value(QStringLiteral("channels")).toInt(), test.channels);
        QCOMPARE(started->value(QStringLiteral("sample_rate")).toDouble(), double(test.sampleRate));
        QCOMPARE(started->value(QStringLiteral("monitoring")).toBool(), false);
        const auto stopped = m_events->last(QStringLiteral("record_stop"));
        QVERIFY(stopped);
        QCOMPARE(stopped->value(QStringLiteral("write_healthy")).toBool(), true);
        QCOMPARE(stopped->value(QStringLiteral("channels")).toInt(), test.channels);
    }

    void startWithoutInputFails()
    {
        // Without their input files the capture devices have no inputs at all (ALSA
        // reads the file names once, so the files move away).
        QStringList raws;
        for (const TestCaptureDevice* d : { &fixtures::kTestMic2, &fixtures::kTestMic4,
                 &fixtures::kTestMic12, &fixtures::kTestMic16 })
            raws.append(m_dir.filePath(d->name + QStringLiteral(".raw")));
        for (const QString& raw : raws)
            QVERIFY(QFile::rename(raw, raw + QStringLiteral(".away")));
        auto engine = makeEngine();
        bool thrown = false;
        try {
            engine->start(takeFolder(), QStringLiteral("rec-none.m4a"));
        } catch (const QuiltraError& error) {
            thrown = true;
            QCOMPARE(error.domain(), QStringLiteral("Quiltra"));
            QCOMPARE(error.code(), 1);
            QCOMPARE(error.message(), QStringLiteral("入力デバイスが見つかりません"));
        }
        for (const QString& raw : raws)
            QVERIFY(QFile::rename(raw + QStringLiteral(".away"), raw));
        QVERIFY(thrown);
        QVERIFY(!engine->isRecording());
        QVERIFY(!engine->isMonitoring());
        QVERIFY(!m_events->last(QStringLiteral("record_start")));
    }

    // Pauses are left out of the elapsed time; one still open at stop is not
    // counted as paused either.
    void pausesWithAnInjectedClock()
    {
        auto engine = makeEngine(true);
        engine->setWriterFactory(
            ScriptedWriter::factory(std::make_shared<ScriptedWriter::Script>()));
        engine->start(takeFolder(), QStringLiteral("rec-pause.m4a"));
        QVERIFY(engine->isRecording());
        engine->start(takeFolder(), QStringLiteral("rec-other.m4a")); // ignored while open
        QVERIFY(engine->currentFileURL()->endsWith(QLatin1String("rec-pause.wav")));
        m_now = 5;
        engine->pause();
        QVERIFY(engine->isPaused());
        engine->stopInput(); // refused during a take
        QVERIFY(engine->isMonitoring());
        m_now = 15;
        engine->resume();
        m_now = 20;
        engine->pause();
        m_now = 22;
        QTRY_COMPARE(engine->elapsed(), 10.0);
        engine->stop();
        engine->stopInput();
        const auto stopped = m_events->last(QStringLiteral("record_stop"));
        QVERIFY(stopped);
        QCOMPARE(stopped->value(QStringLiteral("paused_s")).toDouble(), 10.0);
        QCOMPARE(stopped->value(QStringLiteral("duration_s")).toDouble(), 10.0);
        QVERIFY(!engine->isPaused());
    }

    void failedWritesTurnHealthOnce()
    {
        auto script = std::make_shared<ScriptedWriter::Script>();
        script->failFirst = 1;
        script->failCount = 2;
        auto engine = makeEngine();
        engine->setWriterFactory(ScriptedWriter::factory(script));
        QSignalSpy health(engine.get(), &RecordingEngine::audioWriteHealthyChanged);
        engine->start(takeFolder(), QStringLiteral("rec-fail.m4a"));
        QTRY_VERIFY(script->writes.load() > 10);
        QTRY_VERIFY(!engine->audioWriteHealthy());
        engine->stop();
        engine->stopInput();
        QCOMPARE(engine->writeFailureCount(), 2);
        QCOMPARE(health.count(), 1);
        QCOMPARE(m_events->last(QStringLiteral("record_stop"))
                     ->value(QStringLiteral("write_healthy"))
                     .toBool(),
            false);
    }

    void tooSmallFileAfterThreeSeconds_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("backupBytes");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("healthy");
        QTest::newRow("8191 bytes after 3.25 s") << qint64(8191) << qint64(-1) << 3.25 << false;
        QTest::newRow("8192 bytes after 3.25 s") << qint64(8192) << qint64(-1) << 3.25 << true;
        QTest::newRow("0 bytes after 3.0 s") << qint64(0) << qint64(-1) << 3.0 << true;
        // A compressed main file is written in stretches; its backup shows the sound
        // is being kept.
        QTest::newRow("compressed main still empty, backup growing")
            << qint64(44) << qint64(300000) << 10.0 << true;
        QTest::newRow("both empty") << qint64(44) << qint64(44) << 10.0 << false;
    }
    void tooSmallFileAfterThreeSeconds()
    {
        QFETCH(qint64, bytes);
        QFETCH(qint64, backupBytes);
        QFETCH(double, seconds);
        QFETCH(bool, healthy);
        auto script = std::make_shared<ScriptedWriter::Script>();
        script->fileBytes = bytes;
        script->backupBytes = backupBytes;
        auto engine = makeEngine(true);
        engine->setWriterFactory(ScriptedWriter::factory(script));
        engine->start(takeFolder(), QStringLiteral("rec-small.m4a"));
        m_now = seconds;
        QTRY_COMPARE(engine->elapsed(), seconds); // the tick that tested the size ran
        QCOMPARE(engine->audioWriteHealthy(), healthy);
        engine->stop();
        engine->stopInput();
    }

    // The lists are a rolling 90 s window: one point per 4096-frame buffer.
    void waveformsKeepNinetySeconds_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<int>("cap");
        QTest::newRow("48 kHz") << "studio_mic4" << 1054;
        QTest::newRow("44.1 kHz") << "studio_mic2" << 968;
    }
    void waveformsKeepNinetySeconds()
    {
        QFETCH(QString, device);
        QFETCH(int, cap);
        auto engine = makeEngine();
        engine->setWriterFactory(
            ScriptedWriter::factory(std::make_shared<ScriptedWriter::Script>()));
        engine->setInputDevice(deviceId(device));
        TakeGate gate(double(cap + 40) * 4096 / deviceNamed(device).sampleRate);
        engine->setOnRecordingBuffer(gate.callback());
        engine->start(takeFolder(), QStringLiteral("rec-long.m4a"));
        QTRY_VERIFY_WITH_TIMEOUT(gate.reached(), 120000);
        engine->stop();
        gate.release();
        engine->stopInput();
        QTRY_COMPARE(engine->mixWaveform().size(), cap);
        QCOMPARE(engine->liveWaveforms().size(), deviceNamed(device).channels);
        for (const QList<float>& lane : engine->liveWaveforms())
            QCOMPARE(lane.size(), cap);
    }

    // Meters move whenever the input is live; waveforms only grow in a take.
    void levelsMoveWithoutATake()
    {
        auto engine = makeEngine();
        engine->startInput();
        QVERIFY(engine->isMonitoring());
        QTRY_COMPARE(engine->channelLevels().size(), 4);
        QTRY_VERIFY(engine->level() > 0);
        QVERIFY(engine->liveWaveforms().isEmpty());
        QVERIFY(engine->mixWaveform().isEmpty());
        engine->stopInput();
        QVERIFY(!engine->isMonitoring());
        QVERIFY(engine->channelLevels().isEmpty());
        QCOMPARE(engine->level(), 0.0f);
    }

    void switchingDeviceWhileLive()
    {
        auto engine = makeEngine();
        engine->refreshDevices();
        engine->startInput();
        QVERIFY(engine->isMonitoring());
        const quint32 twelve = deviceId(QStringLiteral("studio_mic12"));
        engine->setInputDevice(twelve);
        QVERIFY(engine->isMonitoring());
        QCOMPARE(engine->selectedDeviceID(), twelve);
        QCOMPARE(engine->inputChannelCount(), 12);
        QCOMPARE(engine->inputDeviceName(), QStringLiteral("studio_mic12"));
        QTRY_COMPARE(engine->channelLevels().size(), 12);

        QVERIFY_THROWS_EXCEPTION(QuiltraError, engine->setInputDevice(0x12345));
        QCOMPARE(engine->selectedDeviceID(), twelve);
        QVERIFY(engine->isMonitoring());
        QCOMPARE(engine->inputChannelCount(), 12);
        engine->stopInput();
    }

    void stopInputTurnsTheMonitorOff()
    {
        auto engine = makeEngine();
        engine->startInput();
        engine->setMonitor(MonitorSelection::mix());
        QVERIFY(engine->isMonitorRunning());
        QSignalSpy changed(engine.get(), &RecordingEngine::monitorChanged);
        engine->setMonitor(MonitorSelection::mix()); // the same selection: nothing restarts
        QCOMPARE(changed.count(), 0);
        engine->setMonitor(MonitorSelection::single(5)); // beyond the input: silent, no error
        QVERIFY(engine->isMonitorRunning());
        engine->stopInput();
        QVERIFY(engine->monitor().isOff());
        QVERIFY(!engine->isMonitorRunning());
    }
};

QUILTRA_TEST_MAIN(TestRecordingEngine)
#include "tst_RecordingEngine.moc"
