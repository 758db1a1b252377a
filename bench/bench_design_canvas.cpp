// One drag step on the design canvas at 1920 × 1080: the live project write and a full
// offscreen repaint of a design with every layer kind (background, main video, a wipe,
// frame image, three rotated items, an animated caption and a chapter title). Under
// 16 ms keeps dragging at 60 frames a second.
#include "audio/PlaybackEngine.h"
#include "design_editor/DesignCanvasRules.h"
#include "design_editor/DesignCanvasView.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "render/CaptionRenderer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace
{

bool makeMovie(const QString& path, const QString& source)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            path });
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

void makePicture(const QString& path, QSize size, const QColor& a, const QColor& b)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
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

void dragStep(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("show.quiltra"));
    QDir().mkpath(package + QStringLiteral("/Design"));
    QDir().mkpath(package + QStringLiteral("/Video"));
    makePicture(package + QStringLiteral("/Design/bg.png"), QSize(1920, 1080), Qt::darkBlue,
        Qt::darkYellow);
    makePicture(package + QStringLiteral("/Design/frame.png"), QSize(1920, 1080),
        QColor(255, 255, 255, 40), QColor(255, 200, 0, 60));
    makePicture(package + QStringLiteral("/Design/item.png"), QSize(512, 512), Qt::red,
        Qt::magenta);
    if (!makeMovie(package + QStringLiteral("/Video/main.mp4"),
            QStringLiteral("testsrc2=s=1920x1080:r=30:d=2"))
        || !makeMovie(package + QStringLiteral("/Video/cam2.mp4"),
            QStringLiteral("smptebars=s=1920x1080:r=30:d=2"))) {
        state.SkipWithError("ffmpeg could not make the movies");
        return;
    }

    QuiltraDocument document;
    PlaybackEngine engine;
    QUndoStack undo;
    document.updateProject(nullptr, [](PodProject& p) { p = design(); });
    VideoDesignView screen(document, engine, package, &undo);
    screen.setEditingItemID(QStringLiteral("ITEM1"));
    DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
    canvas.resize(1920, 1080);
    canvas.show();
    QTest::qWaitFor([&] { return !canvas.composite()->isLoadingImages(); }, 10000);
    QTest::qWait(1500); // first frames of both movies
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);

    int step = 0;
    double worstMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double x = 0.5 + 0.002 * (step++ % 100);
        document.updateProject(nullptr, [x](PodProject& p) {
            canvasrules::setItemDest(p, QStringLiteral("ITEM1"), NormRect { x, 0.55, 0.12, 0.12 });
        });
        target.fill(Qt::transparent);
        canvas.render(&target);
        worstMs = std::max(worstMs, timer.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(dragStep)->Unit(benchmark::kMillisecond)->Iterations(200);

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
