// Face tracking of a 10-minute 720p camera at 0.5 s intervals with the real detector:
// how many times faster than real time it runs (clip length ÷ wall time). The clip, a
// face photo moving over a busy background, is made once and kept.
// QUILTRA_BENCH_SECONDS shortens the clip.
#include "render/FaceTracker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace
{

int clipSeconds()
{
    const int s = qEnvironmentVariableIntValue("QUILTRA_BENCH_SECONDS");
    return s > 0 ? s : 600;
}

QString clip(int seconds)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("orvanta-bench-faces"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("face-720p-%1.mp4").arg(seconds));
    if (QFile::exists(path))
        return path;
    const QString face = QStringLiteral(QUILTRA_SOURCE_DIR "/tests/data/faces/astronaut-face.jpg");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=s=1280x720:r=30:d=%1").arg(seconds), "-loop", "1", "-i", face,
            "-filter_complex",
            "[1]scale=420:-2[f];[0][f]overlay=x='430+380*sin(t/7)':y='150+60*sin(t/5)':shortest=1",
            "-c:v", "libx264", "-preset", "ultrafast", "-crf", "23", "-pix_fmt", "yuv420p", path });
    p.waitForFinished(-1);
    return p.exitCode() == 0 ? path : QString();
}

void BM_TrackTenMinutes(benchmark::State& state)
{
    const int seconds = clipSeconds();
    const QString path = clip(seconds);
    if (path.isEmpty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    double wall = 0;
    qsizetype points = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const QList<FaceTracker::Point> found = FaceTracker::track(path, 0.5, 0.4, 0.5, {});
        wall = double(clock.nsecsElapsed()) / 1e9;
        points = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["clip_s"] = seconds;
    state.counters["wall_s"] = wall;
    state.counters["realtime_ratio"] = seconds / wall;
    state.counters["points"] = double(points);
}

BENCHMARK(BM_TrackTenMinutes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
