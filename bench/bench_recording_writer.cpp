// The recorder's writer thread on a 16-channel, 48 kHz take: a 24-bit WAV of every
// channel plus the stereo backup and the meters, fed through the capture ring.
// Paced: two minutes at real-time pace must drop no frame; the writer's CPU share
// is reported (target under 5 % of a core). Unpaced: as fast as the ring allows,
// beside sox writing the same 16-channel float raw to a 24-bit WAV (target at
// least 0.8× sox's rate).
#include "audio/SampleRing.h"
#include "platform/Defaults.h"
#include "recording/RecordingTake.h"
#include "recording/RecordingTap.h"
#include "recording/TakePlan.h"
#include "recording/WakeSignal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{

constexpr int kChannels = 16;
constexpr double kRate = 48000;
constexpr qint64 kBlock = 1024; // frames per capture read
constexpr double kRawSeconds = 30;

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-recording-XXXXXX"));
    return dir;
}

// Interleaved float audio of the 16 channels: a tone each plus a little noise.
const QString& rawSource()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("16ch.raw"));
        QStringList args { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
            QStringLiteral("-c"), QString::number(kChannels), QStringLiteral("-e"),
            QStringLiteral("floating-point"), QStringLiteral("-b"), QStringLiteral("32"),
            QStringLiteral("-t"), QStringLiteral("raw"), p, QStringLiteral("synth"),
            QString::number(kRawSeconds) };
        for (int c = 0; c < kChannels; ++c)
            args << QStringLiteral("sine") << QString::number(200 + 150 * c);
        args << QStringLiteral("vol") << QStringLiteral("0.4");
        QProcess sox;
        sox.start(QStringLiteral("sox"), args);
        sox.waitForFinished(-1);
        return p;
    }();
    return path;
}

// The raw file as deinterleaved blocks, read once.
std::vector<std::vector<float>> sourceBlocks()
{
    QFile file(rawSource());
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    const qint64 frames = bytes.size() / qint64(sizeof(float) * kChannels);
    std::vector<std::vector<float>> planes(kChannels, std::vector<float>(size_t(frames)));
    for (qint64 i = 0; i < frames; ++i)
        for (int c = 0; c < kChannels; ++c)
            planes[size_t(c)][size_t(i)] = samples[i * kChannels + c];
    return planes;
}

struct TakeRun {
    std::shared_ptr<RecordingTake> take;
    std::unique_ptr<RecordingTap> tap;
    std::atomic<qint64> meterReadings { 0 };
};

void openTake(TakeRun& run, const QString& name)
{
    Defaults defaults(folder().filePath(QStringLiteral("defaults.json")));
    defaults.setString(QStringLiteral("recordingChannelMode"), QStringLiteral("all"));
    defaults.setBool(QStringLiteral("recordingCompressed"), false);
    const TakePlan plan = TakePlan::make(defaults, kChannels, kRate, true, folder().path(), name);
    const auto factory = TakeFileWriter::fileFactory();
    run.take = std::make_shared<RecordingTake>(
        plan, factory(plan.mainPath, plan.mainFormat), factory(plan.backupPath, plan.backupFormat));
    run.tap = std::make_unique<RecordingTap>(kChannels, kRate,
        RecordingTap::Listener { [&run](MeterReading) { run.meterReadings.fetch_add(1); }, {} });
    run.tap->setTake(run.take);
}

// Feeds `seconds` of the source into the ring, paced to real time or as fast as
// the writer takes it; returns the frames that found the ring full.
qint64 feed(SampleRing& ring, WakeSignal& dataReady, WakeSignal& spaceFreed,
    const std::vector<std::vector<float>>& planes, double seconds, bool paced)
{
    const qint64 sourceFrames = qint64(planes.front().size());
    const qint64 total = qint64(seconds * kRate);
    std::vector<const float*> pointers(kChannels);
    qint64 dropped = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (qint64 done = 0; done < total; done += kBlock) {
        const qint64 offset = done % (sourceFrames - kBlock);
        for (int c = 0; c < kChannels; ++c)
            pointers[size_t(c)] = planes[size_t(c)].data() + offset;
        if (paced) {
            std::this_thread::sleep_until(
                begin + std::chrono::duration<double>(double(done + kBlock) / kRate));
            // A real device cannot wait: what does not fit is lost.
            dropped += kBlock - ring.write(pointers.data(), kBlock);
            dataReady.notify();
            continue;
        }
        qint64 put = 0;
        while (put < kBlock) {
            const std::uint32_t ticket = spaceFreed.ticket();
            for (int c = 0; c < kChannels; ++c)
                pointers[size_t(c)] = planes[size_t(c)].data() + offset + put;
            const qint64 n = ring.write(pointers.data(), kBlock - put);
            put += n;
            if (n > 0)
                dataReady.notify();
            else
                spaceFreed.wait(ticket);
        }
    }
    while (ring.readable() >= RecordingTap::kBufferFrames)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return dropped;
}

void runTake(benchmark::State& state, bool paced)
{
    const std::vector<std::vector<float>> planes = sourceBlocks();
    const double seconds = double(state.range(0));
    qint64 dropped = 0;
    double cpu = 0;
    qint64 meters = 0;
    double closing = 0;
    for (auto _ : state) {
        TakeRun run;
        openTake(run, paced ? QStringLiteral("paced.wav") : QStringLiteral("unpaced.wav"));
        SampleRing ring(kChannels, qint64(kRate * 4));
        WakeSignal dataReady;
        WakeSignal spaceFreed;
        QElapsedTimer timer;
        timer.start();
        run.tap->run(ring, dataReady, spaceFreed);
        dropped += feed(ring, dataReady, spaceFreed, planes, seconds, paced);
        run.tap->stop();
        state.SetIterationTime(double(timer.nsecsElapsed()) * 1e-9);
        // Finishing the files syncs them to disk, which sox does not do: timed apart.
        timer.restart();
        run.tap->setTake(nullptr);
        run.take->close();
        closing += double(timer.nsecsElapsed()) * 1e-9;
        cpu += run.tap->writerCpuSeconds();
        meters += run.meterReadings.load();
    }
    const double iterations = double(state.iterations());
    state.counters["audio_s"] = seconds;
    state.counters["dropped_frames"] = double(dropped);
    state.counters["writer_cpu_pct"] = 100.0 * cpu / (seconds * iterations);
    state.counters["cpu_s_per_take"] = cpu / iterations;
    state.counters["close_sync_s"] = closing / iterations;
    state.counters["meter_readings"] = double(meters) / iterations;
    state.counters["audio_x_realtime"]
        = benchmark::Counter(seconds * iterations, benchmark::Counter::kIsRate);
}

void BM_RecordingTake16chRealTime(benchmark::State& state)
{
    runTake(state, true);
}

void BM_RecordingTake16chUnpaced(benchmark::State& state)
{
    runTake(state, false);
}

double childCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

void BM_SoxFloatRawTo24BitWav16ch(benchmark::State& state)
{
    const QString in = rawSource();
    const QString out = folder().filePath(QStringLiteral("sox.wav"));
    const double cpuBefore = childCpuSeconds();
    for (auto _ : state) {
        QProcess sox;
        sox.start(QStringLiteral("sox"),
            { QStringLiteral("-t"), QStringLiteral("raw"), QStringLiteral("-r"),
                QStringLiteral("48000"), QStringLiteral("-e"), QStringLiteral("floating-point"),
                QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-c"),
                QString::number(kChannels), in, QStringLiteral("-b"), QStringLiteral("24"), out });
        sox.waitForFinished(-1);
    }
    state.counters["audio_x_realtime"]
        = benchmark::Counter(kRawSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["cpu_s_per_take"] = (childCpuSeconds() - cpuBefore) / double(state.iterations());
    QFile::remove(out);
}

} // namespace

BENCHMARK(BM_RecordingTake16chRealTime)
    ->Arg(120)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_SoxFloatRawTo24BitWav16ch)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RecordingTake16chUnpaced)
    ->Arg(int(kRawSeconds))
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
