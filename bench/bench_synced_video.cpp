// Three synced videos (the main camera and two wipes, 1080p30 H.264) follow a playing
// clock for 60 s, as the design canvas shows them. Every 1/30 s of wall time each
// picture is checked against the clock: a picture counts as late when the clock has
// passed its frame's own 1/30 s by more than another 1/30 s. The process CPU time of
// the run is reported beside `ffmpeg -benchmark -i clip -f null -` of the same clips.
#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/SyncedVideo.h"
#include "model/VideoTrack.h"
#include "platform/media/FramePlayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <memory>

namespace
{

constexpr double kFrame = 1.0 / 30.0;

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A movie whose colour changes every second, with a running clock drawn on it.
bool makeClip(const QString& path, double seconds, const QString& colour)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-y", "-v", "error", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=s=1920x1080:r=30:d=%1,hue=H=t*%2").arg(seconds).arg(colour),
            "-c:v", "libx264", "-preset", "ultrafast", "-g", "60", "-pix_fmt", "yuv420p", path });
    return ffmpeg.waitForFinished(600000) && ffmpeg.exitCode() == 0;
}

// User plus system seconds ffmpeg reports for decoding the clip to nothing.
double ffmpegDecodeSeconds(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-benchmark", "-i", path, "-f", "null", "-" });
    if (!ffmpeg.waitForFinished(600000))
        return -1;
    const QString out = QString::fromUtf8(ffmpeg.readAllStandardOutput() + ffmpeg.readAllStandardError());
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("utime=([0-9.]+)s stime=([0-9.]+)s")).match(out);
    return m.hasMatch() ? m.captured(1).toDouble() + m.captured(2).toDouble() : -1;
}

void BM_ThreeSyncedVideosFollowPlayingClock(benchmark::State& state)
{
    const double seconds = double(state.range(0));
    QTemporaryDir package;
    QDir().mkpath(package.filePath(QStringLiteral("Video")));
    const QStringList names = { "main.mp4", "wipe1.mp4", "wipe2.mp4" };
    // One clip made once, stored under three names: three independent decoders.
    if (!makeClip(package.filePath("Video/" + names[0]), seconds + 2, QStringLiteral("30"))
        || !QFile::copy(package.filePath("Video/" + names[0]), package.filePath("Video/" + names[1]))
        || !QFile::copy(package.filePath("Video/" + names[0]), package.filePath("Video/" + names[2]))) {
        state.SkipWithError("ffmpeg could not make the clips");
        return;
    }

    for (auto _ : state) {
        PlaybackEngine engine;
        PlaybackClock& clock = engine.clock();
        const QList<QSize> sizes = { QSize(1280, 720), QSize(640, 360), QSize(640, 360) };
        const QList<double> offsets = { 0.0, 0.5, 1.0 };
        std::vector<std::unique_ptr<SyncedVideo>> videos;
        for (int i = 0; i < 3; ++i) {
            auto video = std::make_unique<SyncedVideo>(engine, clock);
            video->setDocumentPath(package.path());
            VideoTrack track;
            track.fileName = names[i];
            track.offset = offsets[i];
            video->setVideo(track);
            video->setActive(true);
            video->frames()->setFrameSize(sizes[i]);
            videos.push_back(std::move(video));
        }
        for (auto& video : videos)
            static_cast<media::FramePlayer*>(video->frames())->waitForFrame();

        const double cpuStart = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Q_EMIT engine.isPlayingChanged(true);
        // The engine publishes the clock every 0.1 s while it plays.
        QTimer tick;
        tick.setInterval(100);
        QObject::connect(&tick, &QTimer::timeout, &tick,
            [&] { clock.setTimes(wall.elapsed() / 1000.0, wall.elapsed() / 1000.0); });
        tick.start();

        double worst = 0;
        qint64 samples = 0;
        qint64 late = 0;
        QTimer check;
        check.setTimerType(Qt::PreciseTimer);
        check.setInterval(33);
        QObject::connect(&check, &QTimer::timeout, &check, [&] {
            const double now = wall.elapsed() / 1000.0;
            if (now < 1.0)
                return; // the first second settles the players
            for (size_t i = 0; i < videos.size(); ++i) {
                const auto* player = static_cast<media::FramePlayer*>(videos[i]->frames());
                const double behind = now + offsets[int(i)] - player->frameTime() - kFrame;
                worst = std::max(worst, behind);
                ++samples;
                if (behind > kFrame)
                    ++late;
            }
        });
        check.start();
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        Q_EMIT engine.isPlayingChanged(false);
        const double cpu = cpuSeconds() - cpuStart;

        state.counters["worst_behind_ms"] = worst * 1000;
        state.counters["late_pictures"] = double(late);
        state.counters["checked_pictures"] = double(samples);
        state.counters["cpu_s_three_views"] = cpu;
    }

    double ffmpegTotal = 0;
    for (const QString& name : names)
        ffmpegTotal += ffmpegDecodeSeconds(package.filePath("Video/" + name));
    state.counters["ffmpeg_null_cpu_s_three_clips"] = ffmpegTotal;
}

} // namespace

BENCHMARK(BM_ThreeSyncedVideosFollowPlayingClock)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
