#include "platform/AudioDevices.h"
#include "platform/AudioInputStream.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"
#include "support/TestSoundServer.h"
#include "support/ToneAnalysis.h"

#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// What the device list reports for each capture device: its own channels and rate,
// for the file-fed test devices and for a sound server's sources behind its ALSA
// plugin; and that a stream opened with that format hears each channel once.
class TestAudioDevices : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestSoundServer> m_server;
    QString m_whyNoServer;

    static std::optional<AudioDeviceInfo> named(const QString& name)
    {
        for (const AudioDeviceInfo& d : AudioDevices::inputDevices())
            if (d.name == name)
                return d;
        return std::nullopt;
    }

    static std::optional<AudioDeviceInfo> defaultInput()
    {
        const std::optional<quint32> id = AudioDevices::defaultInputDeviceId();
        for (const AudioDeviceInfo& d : AudioDevices::inputDevices())
            if (id && d.id == *id)
                return d;
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const fixtures::TestCaptureDevice& device : { fixtures::kTestMic2, fixtures::kTestMic4,
                 fixtures::kTestMic12, fixtures::kTestMic16 })
            QVERIFY(fixtures::feedTestCaptureDevice(
                device, m_dir.filePath(device.name + QStringLiteral(".raw")), 1.0));
        auto server = TestSoundServer::startForAudioDevices(m_whyNoServer);
        if (!server)
            return;
        QVERIFY(server->addNullSource(QStringLiteral("mono48"), 1, 48000));
        QVERIFY(server->addNullSource(QStringLiteral("stereo44"), 2, 44100));
        QVERIFY(server->addNullSource(QStringLiteral("quad48"), 4, 48000));
        QVERIFY(server->addNullSink(QStringLiteral("desk4"), 4, 48000));
        QVERIFY(server->addNullSink(QStringLiteral("desk1"), 1, 48000));
        m_server = std::move(server);
    }

    void fileDevicesReportTheirOwnFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("rate");
        for (const fixtures::TestCaptureDevice& device : { fixtures::kTestMic2, fixtures::kTestMic4,
                 fixtures::kTestMic12, fixtures::kTestMic16 })
            QTest::newRow(qPrintable(device.name))
                << device.name << device.channels << double(device.sampleRate);
    }

    void fileDevicesReportTheirOwnFormat()
    {
        QFETCH(QString, name);
        QFETCH(int, channels);
        QFETCH(double, rate);
        const std::optional<AudioDeviceInfo> device = named(name);
        QVERIFY(device);
        QCOMPARE(device->inputChannels, channels);
        QCOMPARE(device->defaultSampleRate, rate);
    }

    // The server's plugin offers 32 channels at any rate; the device reports the
    // default source's own format, directly and behind the default device.
    void serverDevicesReportTheDefaultSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("rate");
        QTest::newRow("mono at 48 kHz") << QStringLiteral("mono48") << 1 << 48000.0;
        QTest::newRow("stereo at 44.1 kHz") << QStringLiteral("stereo44") << 2 << 44100.0;
        QTest::newRow("four channels at 48 kHz") << QStringLiteral("quad48") << 4 << 48000.0;
        QTest::newRow("a sink's monitor") << QStringLiteral("desk4.monitor") << 4 << 48000.0;
    }

    void serverDevicesReportTheDefaultSource()
    {
        if (!m_server)
            QSKIP(qPrintable(QStringLiteral("no sound server could start here: ") + m_whyNoServer));
        QFETCH(QString, source);
        QFETCH(int, channels);
        QFETCH(double, rate);
        QVERIFY(m_server->setDefaultSource(source));
        const std::optional<AudioDeviceInfo> plugin = named(QStringLiteral("studio_pulse"));
        QVERIFY(plugin);
        QCOMPARE(plugin->inputChannels, channels);
        QCOMPARE(plugin->defaultSampleRate, rate);
        const std::optional<AudioDeviceInfo> standard = defaultInput();
        QVERIFY(standard);
        QCOMPARE(standard->name, QStringLiteral("default"));
        QCOMPARE(standard->inputChannels, channels);
        QCOMPARE(standard->defaultSampleRate, rate);
    }

    // Opened with the reported format, the server records at its own rate and each
    // of its channels arrives once, in its own lane.
    void serverSourceIsRecordedOnceAtItsRate_data()
    {
        QTest::addColumn<QString>("sink");
        QTest::addColumn<int>("channels");
        QTest::newRow("four microphones") << QStringLiteral("desk4") << 4;
        QTest::newRow("one microphone") << QStringLiteral("desk1") << 1;
    }

    void serverSourceIsRecordedOnceAtItsRate()
    {
        if (!m_server)
            QSKIP(qPrintable(QStringLiteral("no sound server could start here: ") + m_whyNoServer));
        QFETCH(QString, sink);
        QFETCH(int, channels);
        const QString raw = m_dir.filePath(sink + QStringLiteral(".raw"));
        QVERIFY(fixtures::multichannelRaw(raw, 30.0, channels, 48000));
        QVERIFY(m_server->play(sink, raw, channels, 48000));
        QVERIFY(m_server->setDefaultSource(sink + QStringLiteral(".monitor")));
        const std::optional<AudioDeviceInfo> device = defaultInput();
        QVERIFY(device);
        QCOMPARE(device->inputChannels, channels);
        QCOMPARE(device->defaultSampleRate, 48000.0);

        AudioInputStream stream(device->id, device->inputChannels, device->defaultSampleRate);
        stream.start();
        const QStringList streams = m_server->recordingStreams();
        QCOMPARE(streams.size(), 1);
        QVERIFY2(streams.first().contains(QStringLiteral(" %1ch 48000Hz").arg(channels)),
            qPrintable(streams.first()));

        // Skip the start, then listen to a second of every lane.
        constexpr unsigned long kBlock = 4096;
        const int blocks = int(1.5 * 48000 / kBlock);
        std::vector<std::vector<float>> lanes(static_cast<size_t>(channels));
        std::vector<std::vector<float>> scratch(
            static_cast<size_t>(channels), std::vector<float>(kBlock));
        std::vector<float*> planes;
        for (auto& s : scratch)
            planes.push_back(s.data());
        for (int b = 0; b < blocks; ++b) {
            QVERIFY(stream.read(planes.data(), kBlock) != AudioInputStream::ReadResult::failed);
            if (b < blocks / 3)
                continue;
            for (int c = 0; c < channels; ++c)
                lanes[size_t(c)].insert(
                    lanes[size_t(c)].end(), scratch[size_t(c)].begin(), scratch[size_t(c)].end());
        }
        stream.stop();
        for (int c = 0; c < channels; ++c) {
            const std::vector<float>& lane = lanes[size_t(c)];
            for (int other = 0; other < channels; ++other) {
                const double strength = testsupport::toneStrength(
                    lane.data(), int(lane.size()), 300 + 200 * other, 48000);
                if (other == c)
                    QVERIFY2(strength > 0.2, qPrintable(QString::number(strength)));
                else
                    QVERIFY2(strength < 0.05, qPrintable(QString::number(strength)));
            }
        }
    }
};

QUILTRA_TEST_MAIN(TestAudioDevices)
#include "tst_AudioDevices.moc"
