// Denoising one hour of mono 48 kHz audio, beside ffmpeg's afftdn on the same file.
#include "audio/Denoiser.h"
#include "platform/AudioFileFormat.h"
#include "platform/AudioFileWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{

// Times a denoiser and ffmpeg on one shared hour of generated sound and reports how many seconds
// of audio each handles per second. Both benchmarks take the file from input() before their timed
// loop, so making it is not measured. The denoiser's time stays in g_ours, which the ffmpeg
// benchmark reads for the ratio, so the denoiser has to run first.
constexpr double kRate = 48000;
constexpr qint64 kFrames = qint64(kRate) * 3600;

// A tone under steady noise, written once per process.
const QString& input()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty())
        return path;
    // A non-empty path marks the file as made: later calls return above, and the static folder
    // keeps it until the process exits.
    path = dir.filePath(QStringLiteral("hour.wav"));
    AudioFileWriter writer(path, AudioFileFormat::wav24(kRate, 1));
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> chunk(65536);
    for (qint64 done = 0; done < kFrames;) {
        // The last chunk is shorter: 172,800,000 frames are 2,636 full chunks and one of 47,104.
        const qint64 n = std::min<qint64>(qint64(chunk.size()), kFrames - done);
        // The phase follows the absolute frame, done + i, so the tone runs on unbroken from chunk
        // to chunk.
        for (qint64 i = 0; i < n; ++i)
            chunk[size_t(i)]
                = float(0.3 * std::sin(2 * M_PI * 440 * double(done + i) / kRate)) + noise(gen);
        const float* channels[] = { chunk.data() };
        writer.write(channels, n);
        done += n;
    }
    writer.close();
    return path;
}

double g_ours = 0;

void BM_DenoiseOneHour(benchmark::State& state)
{
    const QString in = input();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        denoiseFile(in, out, { { 0.0, 2.0 } }, std::nullopt, std::nullopt, {}, 0.55, 0);
        g_ours = double(t.nsecsElapsed()) / 1e9;
    }
    state.counters["audio_seconds_per_second"] = 3600.0 / g_ours;
}
BENCHMARK(BM_DenoiseOneHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_FfmpegAfftdnOneHour(benchmark::State& state)
{
    const QString in = input();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.wav"));
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
            { QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-y"), QStringLiteral("-i"), in, QStringLiteral("-af"),
                QStringLiteral("afftdn"), QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"),
                out });
        // -1 lifts QProcess's default limit of 30 seconds, which a long run could pass.
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        seconds = double(t.nsecsElapsed()) / 1e9;
    }
    state.counters["audio_seconds_per_second"] = 3600.0 / seconds;
    // Left out when a filter skipped the denoiser and g_ours is still 0. 10 s against ffmpeg's 20
    // s gives 0.5.
    if (g_ours > 0)
        state.counters["ours_to_ffmpeg_time_ratio"] = g_ours / seconds;
}
BENCHMARK(BM_FfmpegAfftdnOneHour)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
