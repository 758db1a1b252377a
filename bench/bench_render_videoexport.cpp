// The designed-video export at 1080p H.264 against ffmpeg doing the same work on the
// same machine (libx264 veryfast, 5 Mb/s, GOP 60, AAC): frames per second of each,
// their ratio (vsFfmpeg; above 1 is faster), the ratio of their CPU time (cpuVsFfmpeg;
// above 1 spends less) and both peak RSS.
//  - camera + captions: ffmpeg transcodes the camera with the same captions burned in
//    by its subtitles filter; ours keeps the picture in 4:2:0 and lays the captions on.
//  - designed layers: a background image, the camera cropped into an inset, a second
//    camera as picture-in-picture at 80 % opacity, a logo with alpha and the captions,
//    against ffmpeg's overlay filter graph of the same layers (ours composes in RGB).
// Also the compositor's time per frame. QUILTRA_BENCH_SECONDS shortens the long export,
// QUILTRA_BENCH_DESIGN_SECONDS the designed one (60 s).
#include "platform/media/FFmpegScaler.h"
#include "platform/media/VideoPicture.h"
#include "render/DesignVideoCompositor.h"
#include "render/VideoExportCues.h"
#include "render/VideoExportEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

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

struct Measured {
    bool ok = false;
    double seconds = 0;
    double cpuSeconds = 0;
    double peakRssMiB = 0;
};

double cpuSecondsOf(const rusage& usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of this process so far, every thread.
double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSecondsOf(usage);
}

// ffmpeg run to its end, with its own wall time and peak RSS (wait4 reports the
// child's alone, not the largest of every child so far).
Measured measureFfmpeg(const QStringList& args)
{
    std::vector<QByteArray> storage { QByteArrayLiteral("ffmpeg") };
    for (const QString& a : args)
        storage.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Measured m;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        return m;
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return m;
    m.seconds = double(timer.nsecsElapsed()) / 1e9;
    m.peakRssMiB = double(usage.ru_maxrss) / 1024.0;
    m.cpuSeconds = cpuSecondsOf(usage);
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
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

// The peak RSS since the last resetPeakRss() (VmHWM; Linux resets it on "5" written to
// clear_refs), so each export reports its own.
double peakRssMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void resetPeakRss()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

QString captionText(int block)
{
    return QStringLiteral("この番組では毎週新しい話題をお届けしています。第%1回").arg(block);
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
        b.text = captionText(s / 6);
        r.blocks.append(b);
    }
    return r;
}

QString srtTime(int seconds)
{
    return QStringLiteral("%1:%2:%3,000")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The same captions as an SRT file for ffmpeg's subtitles filter.
QString captionFile(int seconds)
{
    const QString path
        = QDir(workFolder()).filePath(QStringLiteral("captions-%1.srt").arg(seconds));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QString text;
        for (int s = 0; s < seconds; s += 6)
            text += QStringLiteral("%1\n%2 --> %3\n%4\n\n")
                        .arg(s / 6 + 1)
                        .arg(srtTime(s), srtTime(std::min(s + 6, seconds)), captionText(s / 6));
        file.write(text.toUtf8());
    }
    return path;
}

// Burns the captions about where and how large ours are: outlined Noto Sans CJK near
// the bottom, at about the same size.
QString subtitlesFilter(int seconds)
{
    return QStringLiteral("subtitles=%1:force_style='FontName=Noto Sans CJK JP,FontSize=19,"
                          "BorderStyle=1,Outline=1,Shadow=0,MarginV=18'")
        .arg(captionFile(seconds));
}

double g_ffmpegFps = 0;
double g_ffmpegDesignFps = 0;
double g_ffmpegCpu = 0;
double g_ffmpegDesignCpu = 0;

// Times ffmpeg making a movie of the given seconds at 30 frames a second; its frame rate
// and CPU seconds go to fps and cpu for the export timed after it.
void timeFfmpeg(
    benchmark::State& state, const QStringList& args, int seconds, double& fps, double& cpu)
{
    Measured m;
    for (auto _ : state) {
        m = measureFfmpeg(args);
        if (!m.ok) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(m.seconds);
        fps = seconds * 30.0 / m.seconds;
        cpu = m.cpuSeconds;
    }
    state.counters["fps"] = fps;
    state.counters["cpuS"] = m.cpuSeconds;
    state.counters["peakRssMiB"] = m.peakRssMiB;
}

void ffmpegTranscode(benchmark::State& state)
{
    const int seconds = longSeconds();
    const QString cam = camera(seconds);
    const QString sound = mix(seconds);
    const QString out = QDir(workFolder()).filePath(QStringLiteral("ffmpeg.mp4"));
    timeFfmpeg(state,
        { "-v", "error", "-y", "-i", cam, "-i", sound, "-vf", subtitlesFilter(seconds), "-c:v",
            "libx264", "-preset", "veryfast", "-b:v", "5M", "-g", "60", "-c:a", "aac", out },
        seconds, g_ffmpegFps, g_ffmpegCpu);
}
BENCHMARK(ffmpegTranscode)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void exportOneMinute(benchmark::State& state)
{
    const auto r = request(60);
    resetPeakRss();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        VideoExportEngine::exportVideo(r);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["peakRssMiB"] = peakRssMiB();
}
BENCHMARK(exportOneMinute)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Times one export of `seconds` of 30 fps video against the peer's figures of the same run.
template <typename Request>
void timeExport(
    benchmark::State& state, const Request& r, int seconds, double peerFps, double peerCpu)
{
    resetPeakRss();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuSeconds();
        VideoExportEngine::exportVideo(r);
        const double cpu = processCpuSeconds() - cpuBefore;
        const double elapsed = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["fps"] = seconds * 30.0 / elapsed;
        state.counters["cpuS"] = cpu;
        if (peerFps > 0)
            state.counters["vsFfmpeg"] = seconds * 30.0 / elapsed / peerFps;
        if (peerCpu > 0)
            state.counters["cpuVsFfmpeg"] = peerCpu / cpu;
    }
    state.counters["peakRssMiB"] = peakRssMiB();
}

void exportLong(benchmark::State& state)
{
    const int seconds = longSeconds();
    timeExport(state, request(seconds), seconds, g_ffmpegFps, g_ffmpegCpu);
}
BENCHMARK(exportLong)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int designSeconds()
{
    const int asked = qEnvironmentVariableIntValue("QUILTRA_BENCH_DESIGN_SECONDS");
    return asked > 0 ? asked : 60;
}

// A second, smaller camera for the picture-in-picture.
QString insetCamera(int seconds)
{
    const QString path = QDir(workFolder()).filePath(QStringLiteral("pip-%1.mp4").arg(seconds));
    if (!QFile::exists(path))
        run({ "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("testsrc=s=1280x720:r=30:d=%1").arg(seconds), "-c:v", "libx264",
            "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p", path });
    return path;
}

// A 1280 × 720 gradient, scaled to the frame by both sides.
QString backgroundImage()
{
    const QString path = QDir(workFolder()).filePath(QStringLiteral("background.png"));
    if (!QFile::exists(path)) {
        QImage image(1280, 720, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, 1280, 720);
        gradient.setColorAt(0, QColor(20, 40, 90));
        gradient.setColorAt(1, QColor(200, 120, 60));
        painter.fillRect(image.rect(), gradient);
        painter.end();
        image.save(path);
    }
    return path;
}

// A 300 × 300 disc with soft transparency around it.
QString logoImage()
{
    const QString path = QDir(workFolder()).filePath(QStringLiteral("logo.png"));
    if (!QFile::exists(path)) {
        QImage image(300, 300, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(255, 220, 60, 230));
        painter.setPen(QPen(QColor(255, 255, 255), 12));
        painter.drawEllipse(QRectF(10, 10, 280, 280));
        painter.end();
        image.save(path);
    }
    return path;
}

// The layers both sides draw, in 1080p pixels: the camera's centre 80 % (1536 × 864 at
// 192, 108) into 1152 × 648 at (96, 54); the inset camera into 576 × 324 at (1296, 648)
// at 80 % opacity; the logo into 270 × 270 at (1536, 108); the captions over all.
VideoExportEngine::ExportRequest designedRequest(int seconds)
{
    VideoExportEngine::ExportRequest r = request(seconds);
    r.to = QDir(workFolder()).filePath(QStringLiteral("ours-designed-%1.mp4").arg(seconds));
    r.design.backgroundImageName = QStringLiteral("background.png");
    r.assets.backgroundImagePath = backgroundImage();
    r.design.video.crop = NormRect { 0.1, 0.1, 0.8, 0.8 };
    r.design.video.dest = NormRect { 0.05, 0.05, 0.6, 0.6 };
    VideoExportAssets::OverlaySource inset;
    inset.path = insetCamera(seconds);
    inset.placement.dest = NormRect { 0.675, 0.6, 0.3, 0.3 };
    inset.opacity = 0.8;
    r.assets.videoOverlaySources.append(inset);
    VideoExportAssets::ImageItem logo;
    logo.path = logoImage();
    logo.placement.dest = NormRect { 0.8, 0.1, 0.140625, 0.25 };
    r.assets.foregroundItems.append(logo);
    return r;
}

void ffmpegOverlayGraph(benchmark::State& state)
{
    const int seconds = designSeconds();
    const QString graph
        = QStringLiteral("[0:v]scale=1920:1080[bg];"
                         "[1:v]crop=1536:864:192:108,scale=1152:648[main];"
                         "[bg][main]overlay=96:54[a];"
                         "[2:v]scale=576:324,format=yuva420p,colorchannelmixer=aa=0.8[inset];"
                         "[a][inset]overlay=1296:648[b];"
                         "[3:v]scale=270:270[logo];"
                         "[b][logo]overlay=1536:108,%1,format=yuv420p[v]")
              .arg(subtitlesFilter(seconds));
    const QStringList args { "-v", "error", "-y", "-loop", "1", "-framerate", "30", "-i",
        backgroundImage(), "-i", camera(seconds), "-i", insetCamera(seconds), "-loop", "1",
        "-framerate", "30", "-i", logoImage(), "-i", mix(seconds), "-filter_complex", graph, "-map",
        "[v]", "-map", "4:a", "-t", QString::number(seconds), "-r", "30", "-c:v", "libx264",
        "-preset", "veryfast", "-b:v", "5M", "-g", "60", "-c:a", "aac",
        QDir(workFolder()).filePath(QStringLiteral("ffmpeg-designed.mp4")) };
    timeFfmpeg(state, args, seconds, g_ffmpegDesignFps, g_ffmpegDesignCpu);
}
BENCHMARK(ffmpegOverlayGraph)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void exportDesigned(benchmark::State& state)
{
    const int seconds = designSeconds();
    timeExport(state, designedRequest(seconds), seconds, g_ffmpegDesignFps, g_ffmpegDesignCpu);
}
BENCHMARK(exportDesigned)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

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
