// The designed-video export at 1080p H.264 against ffmpeg transcoding the same camera
// and mix (libx264 veryfast, 5 Mb/s, GOP 60, AAC), on the same machine: frames per
// second of each, their ratio, the compositor's time per frame and the peak RSS of a
// 1-minute and a 10-minute export. QUILTRA_BENCH_SECONDS shortens the long export.
#include "platform/media/FFmpegScaler.h"
#include "platform/media/VideoPicture.h"
#include "render/DesignVideoCompositor.h"
#include "render/VideoExportCues.h"
#include "render/VideoExportEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace
{

QString workFolder()
{
    static const QString folder = [] {
        const QString path = QDir::temp().filePath(QStringLiteral("orvanta-bench-video"));
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

bool run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), args);
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// A moving 1080p camera and a stereo mix, made once and kept for later runs.
QString camera(int seconds)
{
    const QString path = QDir(workFolder()).filePath(QStringLiteral("cam-%1.mp4").arg(seconds));
    if (!QFile::exists(path))
        run({ "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc2=s=1920x1080:r=30:d=%1").arg(seconds), "-c:v", "libx264",
            "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p", path });
    return path;
}

QString mix(int seconds)
{
    const QString path = QDir(workFolder()).filePath(QStringLiteral("mix-%1.wav").arg(seconds));
    if (!QFile::exists(path))
        run({ "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("anoisesrc=d=%1:c=pink:r=48000:a=0.2").arg(seconds), "-ac", "2", "-c:a",
            "pcm_s16le", path });
    return path;
}

int longSeconds()
{
    const int asked = qEnvironmentVariableIntValue("QUILTRA_BENCH_SECONDS");
    return asked > 0 ? asked : 600;
}

double peakRssMiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Blocks of 6 s with a caption each, the whole camera kept.
VideoExportEngine::ExportRequest request(int seconds)
{
    VideoExportEngine::ExportRequest r;
    r.videoPath = camera(seconds);
    r.mixedAudioPath = mix(seconds);
    r.to = QDir(workFolder()).filePath(QStringLiteral("ours-%1.mp4").arg(seconds));
    for (int s = 0; s < seconds; s += 6) {
        TranscriptBlock b;
        b.start = s;
        b.end = std::min(s + 6, seconds);
        b.text = QStringLiteral("この番組では毎週新しい話題をお届けしています。第%1回").arg(s / 6);
        r.blocks.append(b);
    }
    return r;
}

double g_ffmpegFps = 0;

void ffmpegTranscode(benchmark::State& state)
{
    const int seconds = longSeconds();
    const QString cam = camera(seconds);
    const QString sound = mix(seconds);
    const QString out = QDir(workFolder()).filePath(QStringLiteral("ffmpeg.mp4"));
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        run({ "-v", "error", "-y", "-i", cam, "-i", sound, "-c:v", "libx264", "-preset", "veryfast",
            "-b:v", "5M", "-g", "60", "-c:a", "aac", out });
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        g_ffmpegFps = seconds * 30.0 / elapsed;
    }
    state.counters["fps"] = g_ffmpegFps;
}
BENCHMARK(ffmpegTranscode)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void exportOneMinute(benchmark::State& state)
{
    const auto r = request(60);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        VideoExportEngine::exportVideo(r);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["peakRssMiB"] = peakRssMiB();
}
BENCHMARK(exportOneMinute)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void exportLong(benchmark::State& state)
{
    const int seconds = longSeconds();
    const auto r = request(seconds);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        VideoExportEngine::exportVideo(r);
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["fps"] = seconds * 30.0 / elapsed;
        if (g_ffmpegFps > 0)
            state.counters["vsFfmpeg"] = seconds * 30.0 / elapsed / g_ffmpegFps;
    }
    state.counters["peakRssMiB"] = peakRssMiB();
}
BENCHMARK(exportLong)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// One 1080p frame: the camera copied whole and a caption drawn over it.
void composeFrame(benchmark::State& state)
{
    DesignCompositionInstruction instruction;
    instruction.videoTrackID = 1;
    QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(40, 90, 160));
    VideoExportEngine::CaptionPlan plan;
    plan.text = QStringLiteral("この番組では毎週新しい話題をお届けしています。");
    plan.end = 10;
    plan.boxWidth = 1920 * 0.92;
    plan.width = 1920;
    plan.height = 1080;
    auto caption = std::make_shared<const DesignCompositionCaption>(
        *VideoExportEngine::makeCaptionLayer(plan));
    CompositionRequest request;
    request.time = 1;
    request.sources.insert(1, picture);
    request.captions = { caption };
    for (auto _ : state) {
        QImage frame = DesignVideoCompositor::composeFrame(request, 1920, 1080, instruction);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(composeFrame)->Unit(benchmark::kMillisecond);

// The same frame as the export makes it when the camera fills the frame: the caption laid
// over the decoded 4:2:0 picture (one private copy of it, as from the decoder).
void captionsOverDecodedPicture(benchmark::State& state)
{
    media::FFmpegScaler scaler;
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    const media::VideoPicture decoded
        = media::VideoPicture::fromImage(picture, QSize(1920, 1080), scaler);
    VideoExportEngine::CaptionPlan plan;
    plan.text = QStringLiteral("この番組では毎週新しい話題をお届けしています。");
    plan.end = 10;
    plan.boxWidth = 1920 * 0.92;
    plan.width = 1920;
    plan.height = 1080;
    auto caption = std::make_shared<const DesignCompositionCaption>(
        *VideoExportEngine::makeCaptionLayer(plan));
    const QList<std::shared_ptr<const DesignCompositionCaption>> captions { caption };
    for (auto _ : state) {
        media::VideoPicture frame = decoded;
        DesignVideoCompositor::drawCaptions(frame, captions, 1);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(captionsOverDecodedPicture)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
