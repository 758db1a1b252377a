#include "platform/PortAudioStream.h"
#include "recording/RecordingInput.h"
#include "support/AudioDeviceFixtures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cmath>
#include <thread>

// The capture thread on a sound-system device, at either latency: every frame the
// device gives arrives in the ring, in order. The test device plays a raw file through
// ALSA's file plugin, which drops frames under some pairings of period, read and buffer
// (a read of one period does), so a period or read size changed carelessly shows here.
class TestRecordingInput : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Frame k numbered in its first two channels, fifteen bits each.
    static bool writeNumberedFrames(const QString& path, qint64 frames)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        std::vector<qint16> samples(size_t(frames) * fixtures::kTestCaptureChannels);
        for (qint64 k = 0; k < frames; ++k) {
            qint16* frame = samples.data() + size_t(k) * fixtures::kTestCaptureChannels;
            frame[0] = qint16(k & 0x7fff);
            frame[1] = qint16((k >> 15) & 0x7fff);
        }
        const auto bytes = qint64(samples.size() * sizeof(qint16));
        return file.write(reinterpret_cast<const char*>(samples.data()), bytes) == bytes;
    }

    static qint64 frameNumber(float low, float high)
    {
        return qint64(std::lround(low * 32768.0f)) | (qint64(std::lround(high * 32768.0f)) << 15);
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString raw = m_dir.filePath(QStringLiteral("numbered.raw"));
        QVERIFY(writeNumberedFrames(raw, 6 * 48000));
        fixtures::useTestAudioDevices(raw);
    }

    void everyFrameArrivesInOrder_data()
    {
        QTest::addColumn<PortAudioStream::Latency>("latency");
        QTest::newRow("low (the recorder)") << PortAudioStream::Latency::low;
        QTest::newRow("relaxed (a broadcast)") << PortAudioStream::Latency::relaxed;
    }

    void everyFrameArrivesInOrder()
    {
        QFETCH(PortAudioStream::Latency, latency);
        // Past its file's end the device repeats stale data: read well inside it.
        constexpr qint64 kFrames = 3 * 48000;
        RecordingInput input(latency);
        input.start(0, fixtures::kTestCaptureChannels, 48000);
        QVERIFY(input.isRunning());

        std::array<std::vector<float>, fixtures::kTestCaptureChannels> planes;
        for (std::vector<float>& plane : planes)
            plane.resize(size_t(kFrames));
        qint64 got = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (got < kFrames && std::chrono::steady_clock::now() < deadline) {
            std::array<float*, fixtures::kTestCaptureChannels> at {};
            for (size_t c = 0; c < at.size(); ++c)
                at[c] = planes[c].data() + got;
            const qint64 n = input.ring().read(at.data(), kFrames - got);
            got += n;
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            input.spaceFreed().notify();
        }
        input.stop();
        QCOMPARE(got, kFrames);
        QCOMPARE(input.overflows(), 0);
        for (qint64 k = 0; k < kFrames; ++k) {
            const qint64 number = frameNumber(planes[0][size_t(k)], planes[1][size_t(k)]);
            if (number != k)
                QFAIL(qPrintable(QStringLiteral("frame %1 holds frame %2").arg(k).arg(number)));
        }
    }
};

QUILTRA_TEST_MAIN(TestRecordingInput)
#include "tst_RecordingInput.moc"
