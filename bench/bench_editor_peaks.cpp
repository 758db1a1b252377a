// Peak reading of the waveforms: a 60-minute 48 kHz stereo 24-bit WAV (made with
// sox, or QUILTRA_HOUR_WAV) read whole into 2400 peaks, cold (empty peak cache)
// and from the cache, beside the same peaks through the decoder's float samples and
// ffmpeg and sox decoding the same samples to nowhere, and a 140-bin strip window.
// Compare in one run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true.
#include "editor/blocks/PeakCache.h"
#include "editor/blocks/StripPeaks.h"
#include "editor/lanes/WaveformPeaks.h"
#include "platform/AudioFileReader.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{

QString hourFile()
{
    static std::unique_ptr<QTemporaryDir> dir;
    static QString path = qEnvironmentVariable("QUILTRA_HOUR_WAV");
    if (!path.isEmpty() && QFileInfo::exists(path))
        return path;
    dir = std::make_unique<QTemporaryDir>();
    path = dir->filePath(QStringLiteral("hour.wav"));
    // Pink noise: every bucket has something to find.
    QProcess::execute(QStringLiteral("sox"),
        { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"), QStringLiteral("-c"),
            QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("24"), path,
            QStringLiteral("synth"), QStringLiteral("3600"), QStringLiteral("pinknoise"),
            QStringLiteral("vol"), QStringLiteral("0.5") });
    return path;
}

void runTool(benchmark::State& state, const QString& program, const QStringList& arguments)
{
    for (auto _ : state) {
        QProcess p;
        p.start(program, arguments);
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("tool failed");
    }
}

void wholeFileCold(benchmark::State& state)
{
    const QString path = hourFile();
    (void)loadPeaks(path, 2400); // the file in the page cache, as for the tools
    for (auto _ : state) {
        PeakCache::shared().clear();
        auto f = cachedPeaks(path, 2400);
        f.waitForFinished();
        if (!f.result() || f.result()->peaks.size() != 2400)
            state.SkipWithError("wrong peaks");
    }
}

// The same peaks through the decoder's float samples (the path of other formats).
void wholeFileDecoded(benchmark::State& state)
{
    const QString path = hourFile();
    for (auto _ : state) {
        AudioFileReader reader(path);
        const qint64 perBucket = reader.frameCount() / 2400;
        const auto peaks = peakreading::decodedBinnedPeaks(reader, 0, reader.frameCount(),
            perBucket, std::max(1, QThread::idealThreadCount()));
        if (peaks.size() != 2400)
            state.SkipWithError("wrong peaks");
    }
}

void wholeFileCached(benchmark::State& state)
{
    const QString path = hourFile();
    cachedPeaks(path, 2400).waitForFinished();
    for (auto _ : state) {
        const auto key = PeakCache::wholeFileKey(path, 2400);
        const auto hit = PeakCache::shared().find(*key);
        benchmark::DoNotOptimize(hit);
        if (!hit)
            state.SkipWithError("no hit");
    }
}

void stripWindowCold(benchmark::State& state)
{
    const QString path = hourFile();
    double start = 1800;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadStripPeaks(path, 140, start, start + 6.0));
        start += 7; // a window not read before
    }
}

void ffmpegDecode(benchmark::State& state)
{
    runTool(state, QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), hourFile(),
            QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-") });
}

void soxDecode(benchmark::State& state)
{
    runTool(state, QStringLiteral("sox"),
        { hourFile(), QStringLiteral("-t"), QStringLiteral("null"), QStringLiteral("/dev/null") });
}

} // namespace

BENCHMARK(wholeFileCold)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(wholeFileDecoded)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(wholeFileCached)->Unit(benchmark::kMicrosecond)->Iterations(1000)->UseRealTime();
BENCHMARK(stripWindowCold)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();
BENCHMARK(ffmpegDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(soxDecode)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
