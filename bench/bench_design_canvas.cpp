// One drag step on the design canvas at 1920 × 1080: the live project write and the
// window's repaint of what the step left dirty, on a design with every layer kind
// (background, main video, a wipe, frame image, three rotated items, an animated caption
// and a chapter title). Under 16 ms keeps dragging at 60 frames a second. Also one full
// repaint during the layers' glide after a caption change.
#include "audio/PlaybackEngine.h"
#include "design_editor/DesignCanvasRules.h"
#include "design_editor/DesignCanvasView.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "render/CaptionRenderer.h"

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QVariantAnimation>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

namespace
{

// CPU time of the calling thread in milliseconds: what the frame costs the main thread,
// apart from the pool's workers and from waiting for a core on a busy machine.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// With BENCH_FRAMES set to a folder, saves the composed picture (without the animated
// captions, whose motion follows the clock) of some steps there, to compare two builds.
void saveFrame(DesignCanvasView& canvas, const char* name, int step)
{
    const QString folder = qEnvironmentVariable("BENCH_FRAMES");
    if (folder.isEmpty() || step % 25 != 0)
        return;
    QImage picture(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    canvas.composite()->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    picture.save(QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(name)).arg(step));
}

// With BENCH_FRAMES set, saves what the window holds after the step's repaint (the
// animated captions as they were last painted), to compare with a full repaint.
void saveWindow(DesignCanvasView& canvas, const char* name, int step)
{
    const QString folder = qEnvironmentVariable("BENCH_FRAMES");
    if (folder.isEmpty() || step % 25 != 0)
        return;
    const auto* shown = dynamic_cast<const QImage*>(canvas.backingStore()->paintDevice());
    if (shown)
        shown->save(QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(name)).arg(step));
}

bool makeMovie(const QString& path, const QString& source)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path });
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

void makePicture(const QString& path, QSize size, const QColor& a, const QColor& b)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Cleared first: a see-through gradient painted over fresh memory would keep some of it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    painter.fillRect(image.rect(), g);
    painter.end();
    image.save(path);
}

PodProject design()
{
    PodProject p;
    TranscriptBlock block;
    block.id = QStringLiteral("B1");
    block.end = 8;
    block.text = QStringLiteral("今日は番組の新しい企画についてお話しします");
    p.blocks = { block };
    BlockGroup chapter;
    chapter.title = QStringLiteral("オープニング");
    chapter.blockIDs = { block.id };
    p.groups = { chapter };
    VideoTrack main;
    main.id = QStringLiteral("MAIN");
    main.fileName = QStringLiteral("main.mp4");
    VideoTrack cam;
    cam.id = QStringLiteral("CAM2");
    cam.fileName = QStringLiteral("cam2.mp4");
    p.videoTracks = { main, cam };
    VideoDesign& d = p.videoDesign;
    d.backgroundImageName = QStringLiteral("bg.png");
    d.frameImageName = QStringLiteral("frame.png");
    d.video.dest = NormRect { 0.05, 0.05, 0.7, 0.7 };
    d.video.cornerRadius = 0.05;
    VideoOverlay wipe;
    wipe.videoTrackID = cam.id;
    wipe.rotation = 5;
    d.videoOverlays = { wipe };
    for (int i = 0; i < 3; ++i) {
        OverlayItem item;
        item.id = QStringLiteral("ITEM%1").arg(i);
        item.imageName = QStringLiteral("item.png");
        item.placement.dest = NormRect { 0.75, 0.4 + 0.15 * i, 0.12, 0.12 };
        item.rotation = 20.0 * (i + 1);
        d.foregroundItems.append(item);
    }
    d.telop.textReveal = TextReveal::Wave;
    d.telop.band = TelopStyle::Band::Solid;
    d.telop.idleWiggle = true;
    d.topicTitle.enabled = true;
    d.topicTitle.alwaysOn = true;
    return p;
}

// The design above on a 1920 × 1080 canvas, its files written and both movies' first
// frames shown.
struct Scene {
    QTemporaryDir dir;
    QuiltraDocument document;
    PlaybackEngine engine;
    QUndoStack undo;
    std::unique_ptr<VideoDesignView> screen;
    std::unique_ptr<DesignCanvasView> canvas;

    // Empty when ready, else why not.
    const char* prepare()
    {
        const QString package = dir.filePath(QStringLiteral("show.quiltra"));
        QDir().mkpath(package + QStringLiteral("/Design"));
        QDir().mkpath(package + QStringLiteral("/Video"));
        makePicture(package + QStringLiteral("/Design/bg.png"), QSize(1920, 1080), Qt::darkBlue,
            Qt::darkYellow);
        makePicture(package + QStringLiteral("/Design/frame.png"), QSize(1920, 1080),
            QColor(255, 255, 255, 40), QColor(255, 200, 0, 60));
        makePicture(
            package + QStringLiteral("/Design/item.png"), QSize(512, 512), Qt::red, Qt::magenta);
        if (!makeMovie(package + QStringLiteral("/Video/main.mp4"),
                QStringLiteral("testsrc2=s=1920x1080:r=30:d=2"))
            || !makeMovie(package + QStringLiteral("/Video/cam2.mp4"),
                QStringLiteral("smptebars=s=1920x1080:r=30:d=2")))
            return "ffmpeg could not make the movies";

        document.updateProject(nullptr, [](PodProject& p) { p = design(); });
        screen = std::make_unique<VideoDesignView>(document, engine, package, &undo);
        screen->setEditingItemID(QStringLiteral("ITEM1"));
        canvas = std::make_unique<DesignCanvasView>(*screen, CaptionRenderer::rasterizer());
        canvas->resize(1920, 1080);
        canvas->show();
        if (!QTest::qWaitFor([&] { return !canvas->composite()->isLoadingImages(); }, 10000))
            return "design images did not load";
        QTest::qWait(1500); // first frames of both movies
        return nullptr;
    }
};

void dragStep(benchmark::State& state)
{
    Scene scene;
    if (const char* error = scene.prepare()) {
        state.SkipWithError(error);
        return;
    }

    int step = 0;
    double worstMs = 0;
    double writeMs = 0;
    double paintMs = 0;
    double cpuMs = 0;
    double worstCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        const double x = 0.5 + 0.002 * (step++ % 100);
        scene.document.updateProject(nullptr, [x](PodProject& p) {
            canvasrules::setItemDest(p, QStringLiteral("ITEM1"), NormRect { x, 0.55, 0.12, 0.12 });
        });
        writeMs += timer.nsecsElapsed() / 1e6;
        QElapsedTimer paint;
        paint.start();
        // The window repaints what the step left dirty, as it does on screen.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        paintMs += paint.nsecsElapsed() / 1e6;
        worstMs = std::max(worstMs, timer.nsecsElapsed() / 1e6);
        const double cpu = threadCpuMs() - cpuStart;
        cpuMs += cpu;
        worstCpuMs = std::max(worstCpuMs, cpu);
        saveFrame(*scene.canvas, "drag", step);
        saveWindow(*scene.canvas, "drag-window", step);
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["write_ms"] = writeMs / double(state.iterations());
    state.counters["paint_ms"] = paintMs / double(state.iterations());
    state.counters["main_cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["worst_cpu_ms"] = worstCpuMs;
}
BENCHMARK(dragStep)->Unit(benchmark::kMillisecond)->Iterations(200);

// One frame of the glide after a caption change that moves the main video and the wipe
// and shrinks the background and an item: the layers under the items are composed again
// at every frame, the costliest glide.
void glideFrame(benchmark::State& state)
{
    Scene scene;
    if (const char* error = scene.prepare()) {
        state.SkipWithError(error);
        return;
    }
    DesignCompositeView& composite = *scene.canvas->composite();
    composite.setComposeInBands(!qEnvironmentVariableIsSet("BENCH_ONE_PAINTER"));
    DesignCompositeView::Inputs inputs = composite.inputs();
    inputs.telopText = QStringLiteral("次の話題に移ります");
    inputs.design.video.dest = NormRect { 0.2, 0.2, 0.75, 0.75 };
    for (DesignCompositeView::OverlayVideo& overlay : inputs.videoOverlays)
        overlay.placement.dest = NormRect { 0.02, 0.6, 0.3, 0.3 };
    inputs.design.background.dest = NormRect { 0.05, 0.05, 0.9, 0.9 };
    inputs.foregroundItems[0].placement.dest = NormRect { 0.6, 0.1, 0.3, 0.3 };
    composite.setInputs(inputs);
    QVariantAnimation& glide = composite.layoutGlide();
    glide.pause();
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);

    int step = 0;
    double bands = 0;
    std::vector<double> frameMs;
    double worstMs = 0;
    double cpuMs = 0;
    double worstCpuMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = threadCpuMs();
        glide.setCurrentTime(1 + step++ % (LayerGlide::kDurationMs - 1));
        // No clearing first: render() paints the window's background over the whole
        // target, as the window does on screen.
        scene.canvas->render(&target);
        frameMs.push_back(timer.nsecsElapsed() / 1e6);
        worstMs = std::max(worstMs, frameMs.back());
        const double cpu = threadCpuMs() - cpuStart;
        cpuMs += cpu;
        worstCpuMs = std::max(worstCpuMs, cpu);
        bands += composite.composedBands();
        saveFrame(*scene.canvas, "glide", step);
    }
    state.counters["bands"] = bands / double(state.iterations());
    // The first frame also renders the new caption; the spread of the others shows
    // whether a slow frame is that one or recurs.
    if (!frameMs.empty()) {
        state.counters["first_ms"] = frameMs.front();
        std::sort(frameMs.begin(), frameMs.end());
        state.counters["median_ms"] = frameMs[frameMs.size() / 2];
        state.counters["p90_ms"] = frameMs[frameMs.size() * 9 / 10];
    }
    state.counters["worst_ms"] = worstMs;
    state.counters["main_cpu_ms"] = cpuMs / double(state.iterations());
    state.counters["worst_cpu_ms"] = worstCpuMs;
}
BENCHMARK(glideFrame)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
