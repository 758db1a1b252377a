// Two 1280×720 30 fps test cameras recorded for 60 s, previews live, beside the ffmpeg
// command encoding the same two sources with the same x264 settings. Reports the
// process CPU time of each, the frames written against the frames due, and the ratio
// (the target is no more than 1.2× ffmpeg's CPU time, with no frame dropped).
#include "camera/CameraCaptureEngine.h"
#include "platform/CameraDevices.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace
{

// Compares the CPU time of recording two test cameras in this process with that of an ffmpeg child
// encoding two such sources. The engine benchmark records while an event loop runs, then counts
// the frames in each movie with ffprobe; the ffmpeg benchmark counts its own two movies the same
// way. Both set their iteration time by hand, so the counting stays out of it. The engine's CPU
// time passes to the ffmpeg benchmark through a global, so the engine must run first for the ratio
// to appear.
constexpr int kSeconds = 60;
constexpr int kRate = 30;
const QString kSource = QStringLiteral("testsrc2=size=1280x720:rate=30,format=yuv420p");

// RUSAGE_SELF covers all threads of this process; RUSAGE_CHILDREN covers only children that have
// ended and been waited for. Callers take the difference of two readings, as both totals grow over
// the whole process.
double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits with an event loop running, so timers and queued signals of this thread are still
// delivered, which a plain sleep would hold up.
void spin(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Decodes the whole movie to count its frames instead of relying on the container's figure.
// ffprobe writes the count as a JSON string, hence toString() before toInt(); output without it
// gives 0.
int framesIn(const QString& movie)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
            QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"),
            movie });
    ffprobe.waitForFinished(-1);
    const QJsonObject info = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    return info.value(QStringLiteral("streams"))[0]
        .toObject()
        .value(QStringLiteral("nb_read_frames"))
        .toString()
        .toInt();
}

double g_engineCpu = 0;
double g_ffmpegCpu = 0;

void BM_CameraEngineTwoCameras720p60s(benchmark::State& state)
{
    CameraDevices devices;
    CameraCaptureEngine engine(devices);
    engine.refreshCameras();
    // The ids are the ones main() puts first in each entry of QUILTRA_TEST_CAMERAS.
    engine.addCamera(QStringLiteral("a"));
    engine.addCamera(QStringLiteral("b"));
    spin(1000); // the session is up and previews flow
    for (auto _ : state) {
        const double cpuBefore = cpuSeconds(RUSAGE_SELF);
        QElapsedTimer wall;
        wall.start();
        engine.startRecording();
        spin(kSeconds * 1000);
        // Taken before the stop call, so the time spent finishing the movies adds no due frames.
        const QDateTime stopAt = QDateTime::currentDateTimeUtc();
        auto future = engine.stopRecordingAll();
        // Short spins instead of a blocking wait keep this thread's events flowing until the
        // future is done.
        while (!future.isFinished())
            spin(20);
        const double seconds = wall.elapsed() / 1000.0;
        g_engineCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
        state.SetIterationTime(seconds);
        const QList<CameraMovie> movies = future.result();
        int written = 0;
        // Anything but two movies starts the worst case at 60 * 30 = 1800, so a lost movie shows
        // up as a full recording dropped.
        double worst = movies.size() == 2 ? 0 : kSeconds * kRate;
        double due = 0;
        for (const CameraMovie& m : movies) {
            const int frames = framesIn(m.url);
            written += frames;
            // Due: the frames between this camera's first frame and the stop call.
            due = m.startedAt ? std::floor(m.startedAt->msecsTo(stopAt) / 1000.0 * kRate) : 0;
            // With a first frame 59.95 s before the stop, floor(59.95 * 30) = 1798 frames are due,
            // and 1797 written count as 1 dropped. A movie without a start time has 0 due and
            // cannot raise the worst case.
            worst = std::max(worst, due - frames);
            QFile::remove(m.url);
        }
        state.counters["movies"] = movies.size();
        state.counters["frames_written"] = written;
        state.counters["frames_due_each"] = due;
        state.counters["dropped_worst"] = std::max(0.0, worst);
        state.counters["cpu_s"] = g_engineCpu;
    }
}

void BM_FfmpegTwoSources720p60s(benchmark::State& state)
{
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-camera-XXXXXX"));
    const QStringList x264 { QStringLiteral("-c:v"), QStringLiteral("libx264"),
        QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-crf"),
        QStringLiteral("20"), QStringLiteral("-g"), QString::number(2 * kRate) };
    for (auto _ : state) {
        QStringList args { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y") };
        for (int i = 0; i < 2; ++i)
            args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-t")
                 << QString::number(kSeconds) << QStringLiteral("-i") << kSource;
        // ffmpeg applies options to the next output only, so the x264 settings are repeated for
        // each; -map i ties source i to movie i.
        for (int i = 0; i < 2; ++i)
            args << QStringLiteral("-map") << QString::number(i) << x264
                 << dir.filePath(QStringLiteral("ffmpeg-%1.mov").arg(i));
        const double before = cpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer wall;
        wall.start();
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        ffmpeg.waitForFinished(-1);
        state.SetIterationTime(wall.elapsed() / 1000.0);
        // Read after ffmpeg has been waited for, or its time would be missing, and before
        // framesIn(), whose ffprobe children would be added to it.
        g_ffmpegCpu = cpuSeconds(RUSAGE_CHILDREN) - before;
        state.counters["cpu_s"] = g_ffmpegCpu;
        state.counters["frames_written"] = framesIn(dir.filePath(QStringLiteral("ffmpeg-0.mov")))
            + framesIn(dir.filePath(QStringLiteral("ffmpeg-1.mov")));
        if (g_engineCpu > 0)
            state.counters["engine_over_ffmpeg"] = g_engineCpu / g_ffmpegCpu;
    }
}

} // namespace

BENCHMARK(BM_CameraEngineTwoCameras720p60s)
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_FfmpegTwoSources720p60s)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

int main(int argc, char** argv)
{
    // Set before any CameraDevices exists. Size and rate match kSource, so both sides encode the
    // same amount of picture.
    qputenv(
        "QUILTRA_TEST_CAMERAS", "a|Bench A|size=1280x720,rate=30;b|Bench B|size=1280x720,rate=30");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
