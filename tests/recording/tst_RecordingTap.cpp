#include "RecordingTestSupport.h"

#include "platform/Defaults.h"
#include "recording/RecordingTake.h"
#include "recording/RecordingTap.h"
#include "recording/TakePlan.h"
#include "support/TestMain.h"

#include <QTemporaryDir>

#include <cmath>
#include <numbers>

using recordingtest::rms;

namespace
{

constexpr double kRate = 48000;

// One tap buffer: channel c is a sine of 300 + 200·c Hz at amplitude 0.5.
AudioBuffer toneBuffer(int channels, qint64 frames = RecordingTap::kBufferFrames)
{
    AudioBuffer buffer(channels, frames, kRate);
    for (int c = 0; c < channels; ++c)
        for (qint64 i = 0; i < frames; ++i)
            buffer.channel(c)[i]
                = float(0.5 * std::sin(2 * std::numbers::pi * (300 + 200 * c) * double(i) / kRate));
    buffer.setFrameLength(frames);
    return buffer;
}

double peak(const float* samples, qint64 frames)
{
    double p = 0;
    for (qint64 i = 0; i < frames; ++i)
        p = std::max(p, double(std::fabs(samples[i])));
    return p;
}

} // namespace

class TestRecordingTap : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void metersScaleByTrimAndGainOnly()
    {
        QList<MeterReading> readings;
        RecordingTap tap(4, kRate, { [&](MeterReading r) { readings.append(std::move(r)); }, {} });
        QList<ChannelStrip> strips = ChannelStrip::defaultStrips(3);
        strips[0].isMuted = true; // muted: still shows its level
        strips[1].trim = 2; // 2 × 0.5: the raw level
        strips[1].gain = 0.5;
        strips[2].trim = 0.5; // half
        strips[2].eqBass = 12; // EQ and pan do not reach the meters
        strips[2].pan = 1;
        tap.setProviders([strips] { return std::optional(strips); }, [] { return 0.25; });
        tap.process(toneBuffer(4));

        QCOMPARE(readings.size(), 1);
        const MeterReading& r = readings.first();
        const double raw = 0.5 / std::sqrt(2.0);
        QCOMPARE(r.rms.size(), 4);
        QVERIFY(std::abs(r.rms[0] - raw) < 0.005);
        QVERIFY(std::abs(r.rms[1] - raw) < 0.005);
        QVERIFY(std::abs(r.rms[2] - raw / 2) < 0.005);
        QVERIFY(std::abs(r.rms[3] - raw) < 0.005); // no strip: unscaled
        QVERIFY(std::abs(r.peaks[1] - 0.5) < 0.005);
        QVERIFY(std::abs(r.peaks[2] - 0.25) < 0.005);
        QVERIFY(r.mixRms > 0);
        QVERIFY(r.mixPeak >= r.mixRms);
        QVERIFY(!r.recording);
    }

    // The mix meter follows the master gain; the channel meters do not.
    void mixMeterFollowsMaster()
    {
        QList<MeterReading> readings;
        RecordingTap tap(2, kRate, { [&](MeterReading r) { readings.append(std::move(r)); }, {} });
        double master = 1.0;
        tap.setProviders({}, [&master] { return master; });
        tap.process(toneBuffer(2));
        master = 0.5;
        tap.process(toneBuffer(2));
        QCOMPARE(readings.size(), 2);
        QVERIFY(std::abs(readings[1].mixPeak - readings[0].mixPeak / 2) < 0.002);
        QCOMPARE(readings[1].rms, readings[0].rms);
    }

    void monitorMixHalvesAtHalfMasterAndSingleIgnoresIt_data()
    {
        QTest::addColumn<int>("selection");
        QTest::addColumn<double>("ratio");
        QTest::newRow("mix") << MonitorSelection::mix().code() << 0.5;
        QTest::newRow("single 1") << MonitorSelection::single(1).code() << 1.0;
    }
    void monitorMixHalvesAtHalfMasterAndSingleIgnoresIt()
    {
        QFETCH(int, selection);
        QFETCH(double, ratio);
        const AudioBuffer input = toneBuffer(4);
        const QList<ChannelStrip> strips = ChannelStrip::defaultStrips(4);
        double peaks[2] = { 0, 0 };
        const float masters[2] = { 1.0f, 0.5f };
        for (int m = 0; m < 2; ++m) {
            RecordingTap tap(4, kRate, {});
            const AudioBuffer* out = tap.renderMonitor(
                input, strips, masters[m], MonitorSelection::fromCode(selection));
            QVERIFY(out);
            QCOMPARE(out->channelCount(), 2);
            peaks[m] = std::max(peak(out->channel(0), out->frameLength()),
                peak(out->channel(1), out->frameLength()));
        }
        QVERIFY(peaks[0] > 0.1);
        QVERIFY2(std::abs(peaks[1] / peaks[0] - ratio) < 0.01,
            qPrintable(QString::number(peaks[1] / peaks[0])));
    }

    void singleMonitorIsCentredAndHearsAMutedChannel()
    {
        RecordingTap tap(4, kRate, {});
        QList<ChannelStrip> strips = ChannelStrip::defaultStrips(4);
        strips[2].isMuted = true;
        strips[2].pan = -1;
        const AudioBuffer input = toneBuffer(4);
        const AudioBuffer* out
            = tap.renderMonitor(input, strips, 1.0f, MonitorSelection::single(2));
        QVERIFY(out);
        const double left = rms(out->channel(0), out->frameLength());
        const double right = rms(out->channel(1), out->frameLength());
        QVERIFY(left > 0.1);
        QVERIFY(std::abs(left - right) < 1e-4);
    }

    void monitorOfAMissingChannelOrOffIsSilence()
    {
        RecordingTap tap(4, kRate, {});
        const AudioBuffer input = toneBuffer(4);
        QVERIFY(!tap.renderMonitor(input, {}, 1.0f, MonitorSelection::single(5)));
        QVERIFY(!tap.renderMonitor(input, {}, 1.0f, MonitorSelection::off()));
    }

    // micsOnly copies the chosen channels in candidate order; the callback gets the
    // whole buffer and its start in the take; nothing is written while paused.
    void takeWritesChosenChannelsAndTimesBuffers()
    {
        QTemporaryDir dir;
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        defaults.setBool(recordingsettings::kCompressedKey, false);
        defaults.setArray(recordingsettings::kEnabledMicsKey, QJsonArray { 3, 1 });
        const TakePlan plan
            = TakePlan::make(defaults, 4, kRate, true, dir.path(), QStringLiteral("rec-A.wav"));
        auto factory = TakeFileWriter::fileFactory();
        auto take = std::make_shared<RecordingTake>(plan, factory(plan.mainPath, plan.mainFormat),
            factory(plan.backupPath, plan.backupFormat));

        RecordingTap tap(4, kRate, {});
        QList<double> times;
        QList<int> channelCounts;
        tap.setBufferCallback([&](const float* const*, int channels, qsizetype, double time) {
            times.append(time);
            channelCounts.append(channels);
        });
        tap.setTake(take);
        const AudioBuffer input = toneBuffer(4);
        tap.process(input);
        take->paused.store(true);
        tap.process(input);
        take->paused.store(false);
        tap.process(input);
        tap.setTake(nullptr);
        QVERIFY(take->close());

        QCOMPARE(times, (QList<double> { 0.0, 4096 / kRate }));
        QCOMPARE(channelCounts, (QList<int> { 4, 4 }));
        AudioFileReader main(plan.mainPath);
        QCOMPARE(main.channelCount(), 2);
        QCOMPARE(main.frameCount(), 2 * RecordingTap::kBufferFrames);
        AudioBuffer read(2, main.frameCount());
        main.read(read, main.frameCount());
        QVERIFY(std::abs(recordingtest::toneFrequency(read.channel(0), 4096, kRate) - 500) < 5);
        QVERIFY(std::abs(recordingtest::toneFrequency(read.channel(1), 4096, kRate) - 900) < 5);
        AudioFileReader backup(plan.backupPath);
        QCOMPARE(backup.channelCount(), 2);
        QCOMPARE(backup.frameCount(), 2 * RecordingTap::kBufferFrames);
    }

    // A buffer after close() is written nowhere and does not count as a failure.
    void closedTakeTakesNothing()
    {
        QTemporaryDir dir;
        auto script = std::make_shared<ScriptedWriter::Script>();
        TakePlan plan;
        plan.mainFormat = AudioFileFormat::wav24(kRate, 2);
        auto take = std::make_shared<RecordingTake>(
            plan, std::make_unique<ScriptedWriter>(script), nullptr);
        QVERIFY(take->close());
        RecordingTap tap(2, kRate, {});
        tap.setTake(take);
        tap.process(toneBuffer(2));
        QCOMPARE(script->writes.load(), 0);
        QCOMPARE(take->writeFailures.load(), 0);
    }
};

QUILTRA_TEST_MAIN(TestRecordingTap)
#include "tst_RecordingTap.moc"
