/*
 * Runs the design canvas as a real widget over a package with generated images and movies, and
 * checks it from pointer drag to project and back. A project edit reaches the canvas through
 * VideoDesignView: the composite gets new inputs, and the rect handle gets a new value. Editing a
 * person frame swaps the composite for a stage showing that frame's camera. Images and video load
 * asynchronously, so the tests wait for them where the result depends on them. The package is made
 * once in initTestCase and shared by the tests.
 */
#include "audio/PlaybackEngine.h"
#include "design_editor/CanvasBox.h"
#include "design_editor/DesignCanvasView.h"
#include "design_editor/DesignCompositeView.h"
#include "design_editor/FocusReferenceOverlay.h"
#include "design_editor/RectHandleOverlay.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "render/CaptionRenderer.h"
#include "support/MediaFixtures.h"
#include "support/PointerDrags.h"
#include "support/TestMain.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QUndoStack>

namespace
{

// Starts from a transparent image, so whatever draw leaves untouched lets the layers below show
// through.
bool picture(const QString& path, const QSize& size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    // Ended before saving, so that all drawing has reached the image.
    painter.end();
    return image.save(path);
}

// Generates a clip from an ffmpeg test source, so an ffmpeg with libx264 must be installed.
// Returns false when the run fails, which ends initTestCase.
bool movie(const QString& path, const QString& source)
{
    return fixtures::run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
            QStringLiteral("yuv420p"), path });
}

VideoTrack track(const QString& id, const QString& file)
{
    VideoTrack t;
    t.id = id;
    t.name = id;
    t.fileName = file;
    return t;
}

} // namespace

class TestDesignCanvasView : public QObject
{
    Q_OBJECT

private:
    // Removed from disk together with the test object, so no package is left behind.
    QTemporaryDir m_dir;
    QString m_package;

    // Takes pictures only when QUILTRA_SCREENSHOT_DIR is set, and keeps the widget's size, since
    // the drag tests depend on it.
    void shoot(QWidget& widget, const QString& name)
    {
        const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        widget.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    // A project using every layer kind: background, main video, a wipe, a frame
    // image, three rotated items, the caption and a chapter title.
    PodProject fullProject()
    {
        // The file names used here must match the ones initTestCase writes into the package.
        PodProject p;
        TranscriptBlock block;
        block.id = QStringLiteral("B1");
        block.start = 0;
        block.end = 8;
        block.text = QStringLiteral("今日は番組の新しい企画についてお話しします");
        block.speaker = QStringLiteral("Aさん");
        p.blocks = { block };
        BlockGroup chapter;
        chapter.title = QStringLiteral("オープニング");
        chapter.blockIDs = { block.id };
        p.groups = { chapter };
        p.videoTracks = { track(QStringLiteral("MAIN"), QStringLiteral("main.mp4")),
            track(QStringLiteral("CAM2"), QStringLiteral("cam2.mp4")) };
        VideoDesign& d = p.videoDesign;
        d.backgroundImageName = QStringLiteral("bg.png");
        d.frameImageName = QStringLiteral("frame.png");
        // Round numbers chosen to be traced: on a 640 × 360 canvas this layer spans from (64, 36)
        // to (448, 252), which is where the corner drag starts.
        d.video.dest = NormRect { 0.1, 0.1, 0.6, 0.6 };
        d.video.cornerRadius = 0.06;
        VideoOverlay wipe;
        wipe.id = QStringLiteral("WIPE");
        wipe.videoTrackID = QStringLiteral("CAM2");
        p.videoDesign.videoOverlays = { wipe };
        // Three items from one image, stacked at y = 0.45, 0.59 and 0.73 and turned by 15, 30 and
        // 45 degrees.
        for (int i = 0; i < 3; ++i) {
            OverlayItem item;
            item.id = QStringLiteral("ITEM%1").arg(i);
            item.imageName = QStringLiteral("item.png");
            item.placement.dest = NormRect { 0.72 + 0.0 * i, 0.45 + 0.14 * i, 0.1, 0.12 };
            item.rotation = 15.0 * (i + 1);
            d.foregroundItems.append(item);
        }
        d.topicTitle.enabled = true;
        d.topicTitle.alwaysOn = true;
        // Frames A and B are on the second camera and C names none. While A is edited, B is
        // therefore the only other frame to show on its stage.
        FocusRegion a;
        a.id = QStringLiteral("FA");
        a.name = QStringLiteral("Aさん");
        a.speaker = QStringLiteral("Aさん");
        a.videoTrackID = QStringLiteral("CAM2");
        a.rect = NormRect { 0.1, 0.2, 0.35, 0.45 };
        FocusRegion b;
        b.id = QStringLiteral("FB");
        b.name = QStringLiteral("Bさん");
        b.videoTrackID = QStringLiteral("CAM2");
        b.rect = NormRect { 0.55, 0.25, 0.35, 0.45 };
        FocusRegion c;
        c.id = QStringLiteral("FC");
        c.name = QStringLiteral("メイン");
        d.focusRegions = { a, b, c };
        return p;
    }

private Q_SLOTS:
    // Qt Test runs this once, before the other slots; if a check fails here, they do not run.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_package = m_dir.filePath(QStringLiteral("show.quiltra"));
        QVERIFY(QDir().mkpath(m_package + QStringLiteral("/Design")));
        QVERIFY(QDir().mkpath(m_package + QStringLiteral("/Video")));
        const QString design = m_package + QStringLiteral("/Design/");
        QVERIFY(picture(design + QStringLiteral("bg.png"), QSize(640, 360), [](QPainter& p) {
            QLinearGradient g(0, 0, 640, 360);
            g.setColorAt(0, QColor(40, 60, 120));
            g.setColorAt(1, QColor(200, 120, 60));
            p.fillRect(0, 0, 640, 360, g);
        }));
        QVERIFY(picture(design + QStringLiteral("frame.png"), QSize(640, 360), [](QPainter& p) {
            // The pen is 14 wide and centred on the line, so an inset of 7 makes the border reach
            // exactly to the image's edges.
            p.setPen(QPen(QColor(255, 220, 80), 14));
            p.drawRect(7, 7, 626, 346);
        }));
        QVERIFY(picture(design + QStringLiteral("item.png"), QSize(120, 120), [](QPainter& p) {
            p.setBrush(QColor(240, 80, 120));
            p.setPen(Qt::NoPen);
            p.drawEllipse(10, 10, 100, 100);
            p.setBrush(Qt::white);
            p.drawRect(45, 30, 30, 60);
        }));
        // The two movies differ in shape on purpose: 640 × 360 is 16:9 and 320 × 240 is 4:3, so
        // the stage test can tell which camera's ratio was read.
        QVERIFY(movie(m_package + QStringLiteral("/Video/main.mp4"),
            QStringLiteral("testsrc2=s=640x360:r=30:d=2")));
        QVERIFY(movie(m_package + QStringLiteral("/Video/cam2.mp4"),
            QStringLiteral("smptebars=s=320x240:r=30:d=2")));
    }

    // Drags one corner in eight moves and expects a single undo step. It then checks that undo
    // reaches both the project and the handle on the canvas.
    void cornerDragIsOneUndoStep()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        QUndoStack undo;
        document.updateProject(nullptr, [&](PodProject& p) { p = fullProject(); });
        VideoDesignView screen(document, engine, m_package, &undo);
        DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
        canvas.resize(640, 360);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        // Time for the images and the video to appear in the picture; the checks on the numbers do
        // not need it.
        QTest::qWait(600);
        shoot(canvas, QStringLiteral("canvas-before-drag"));

        // The video layer's bottom-right corner at (448, 252), dragged 64 right, 36 down.
        fixtures::dragPointer(canvas.rectHandle(), QPoint(448, 252), QPoint(512, 288), 8);
        // 64 of 640 pixels and 36 of 360 are each 0.1, so width and height go from 0.6 to 0.7
        // while the opposite corner stays at 0.1, 0.1.
        QCOMPARE(document.project().videoDesign.video.dest, (NormRect { 0.1, 0.1, 0.7, 0.7 }));
        QCOMPARE(undo.count(), 1);
        QTest::qWait(100);
        shoot(canvas, QStringLiteral("canvas-corner-dragged"));
        undo.undo();
        QCOMPARE(document.project().videoDesign.video.dest, (NormRect { 0.1, 0.1, 0.6, 0.6 }));
        // The handle must follow an undo that did not come from it, or the next drag would start
        // from an outdated rectangle.
        QCOMPARE(canvas.rectHandle()->value(), (NormRect { 0.1, 0.1, 0.6, 0.6 }));
        QTest::qWait(100);
        shoot(canvas, QStringLiteral("canvas-after-undo"));
    }

    // Uses an empty project, where the caption still sits at its standard bottom position of 0.5,
    // 0.88: 320 across and 0.88 × 360 = 316.8, rounded to 317, down.
    void textDragWritesTheAnchor()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        QUndoStack undo;
        VideoDesignView screen(document, engine, m_package, &undo);
        DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
        canvas.resize(640, 360);
        screen.setEditingTextTarget(VideoDesignView::TextTarget::Telop);
        canvas.show();
        // The anchor sits at (320, 317); dragged 64 left and 36 up.
        const TelopStyle before = document.project().videoDesign.telop;
        QVERIFY(!before.customPos);
        // Finds the handle by asking which child lies under the anchor, so this also checks that
        // nothing else covers it there.
        QWidget* handle = canvas.childAt(QPoint(320, 317));
        QVERIFY(handle);
        fixtures::dragPointer(handle, QPoint(320, 317), QPoint(256, 281), 6);
        const TelopStyle& after = document.project().videoDesign.telop;
        QVERIFY(after.customPos);
        // The anchor moves by the distance dragged: 0.5 - 64/640 = 0.4 and 0.88 - 36/360 = 0.78.
        // Taking the pointer's own position would give 281/360, about 0.781, which the tight
        // tolerance rejects.
        QVERIFY(qAbs(after.posX - 0.4) < 1e-9);
        QVERIFY(qAbs(after.posY - 0.78) < 1e-9);
        QCOMPARE(undo.count(), 1);
    }

    void canvasInEveryAspect_data()
    {
        QTest::addColumn<int>("aspect");
        QTest::addColumn<QString>("name");
        QTest::newRow("16:9") << int(VideoExportOptions::Aspect::Landscape)
                              << QStringLiteral("canvas-16x9");
        QTest::newRow("9:16") << int(VideoExportOptions::Aspect::Portrait)
                              << QStringLiteral("canvas-9x16");
        QTest::newRow("1:1") << int(VideoExportOptions::Aspect::Square)
                             << QStringLiteral("canvas-1x1");
    }

    // The canvas is 640 × 480, a shape that equals none of the three aspects, so the design has to
    // be fitted into a smaller box each time.
    void canvasInEveryAspect()
    {
        QFETCH(int, aspect);
        QFETCH(QString, name);
        QuiltraDocument document;
        PlaybackEngine engine;
        QUndoStack undo;
        document.updateProject(nullptr, [&](PodProject& p) {
            p = fullProject();
            p.videoExport.aspect = VideoExportOptions::Aspect(aspect);
        });
        VideoDesignView screen(document, engine, m_package, &undo);
        DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
        canvas.resize(640, 480);
        canvas.show();
        // Image loading reports when it is done, so this waits for that; the fixed wait after it
        // is for the video.
        QTRY_VERIFY(!canvas.composite()->isLoadingImages());
        QTest::qWait(600);
        const QRectF box = canvas.composite()->boxRect();
        // Compared as a ratio with some tolerance, because a box on whole pixels cannot match 9:16
        // exactly.
        QVERIFY(qAbs(box.width() / box.height()
                    - canvasbox::ratio(VideoExportOptions::Aspect(aspect)))
            < 0.01);
        // Both texts are drawn as views of their own: the caption comes from the block starting at
        // 0, the title from the chapter that is set to be always on.
        QVERIFY(canvas.composite()->telopView());
        QVERIFY(canvas.composite()->topicView());
        shoot(canvas, name);
    }

    // Cropping splits what is drawn from what is edited: the composite receives the background
    // with a plain placement, while the handle carries the stored crop. The project itself keeps
    // its crop throughout.
    void cropModeShowsTheLayerWhole()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        QUndoStack undo;
        document.updateProject(nullptr, [&](PodProject& p) {
            p = fullProject();
            p.videoDesign.background.crop = NormRect { 0.25, 0.2, 0.5, 0.5 };
        });
        VideoDesignView screen(document, engine, m_package, &undo);
        DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
        canvas.resize(640, 360);
        screen.setLayer(VideoDesignView::DesignLayer::Background);
        screen.setCropping(true);
        canvas.show();
        QTRY_VERIFY(!canvas.composite()->isLoadingImages());
        QTest::qWait(400);
        QCOMPARE(canvas.composite()->inputs().design.background,
            (LayerPlacement { {}, {}, 0, false }));
        QCOMPARE(canvas.rectHandle()->value(), (NormRect { 0.25, 0.2, 0.5, 0.5 }));
        shoot(canvas, QStringLiteral("canvas-crop-mode"));
    }

    // Starting to edit a person frame shows the stage at once, but its shape is known only after
    // the camera's movie has been read, hence the retrying comparison.
    void personFrameOnItsCamerasStage()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        QUndoStack undo;
        document.updateProject(nullptr, [&](PodProject& p) { p = fullProject(); });
        VideoDesignView screen(document, engine, m_package, &undo);
        DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
        canvas.resize(640, 360);
        canvas.show();
        screen.setEditingFocusID(QStringLiteral("FA"));
        QVERIFY(canvas.isShowingStage());
        // The camera is 4:3; the stage takes its ratio once read.
        QTRY_COMPARE(screen.videoNaturalRatio(), std::optional(4.0 / 3.0));
        // A 4:3 picture at the full height of 360 is 480 wide, which leaves (640 - 480) / 2 = 80
        // on each side.
        QCOMPARE(canvas.stageBox(), QRectF(80, 0, 480, 360));
        // The frame being edited is shown by the handle and not as a reference, and FC is not on
        // this camera, so FB alone remains.
        QCOMPARE(canvas.references()->regions().size(), 1);
        QCOMPARE(canvas.references()->regions().first().id, QStringLiteral("FB"));
        QCOMPARE(canvas.rectHandle()->value(), (NormRect { 0.1, 0.2, 0.35, 0.45 }));
        QTest::qWait(600);
        shoot(canvas, QStringLiteral("canvas-person-frame-stage"));
        // Ending the edit brings the composite back without any further call.
        screen.setEditingFocusID(std::nullopt);
        QVERIFY(!canvas.isShowingStage());
    }

    // A project that has no package yet can still name images and movies, but there is no folder
    // to find them in. The canvas then has to work with no paths at all, and here also without an
    // undo stack.
    void unsavedPackageShowsNoImagesOrVideo()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        document.updateProject(nullptr, [&](PodProject& p) { p = fullProject(); });
        VideoDesignView screen(document, engine, QString(), nullptr);
        DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
        canvas.resize(640, 360);
        canvas.show();
        const DesignCompositeView::Inputs& inputs = canvas.composite()->inputs();
        QVERIFY(!inputs.backgroundPath);
        QVERIFY(!inputs.framePath);
        for (const auto& item : inputs.foregroundItems)
            QVERIFY(!item.path);
        // The camera ratio would arrive late if it came at all, so the check waits before
        // expecting none.
        QTest::qWait(300);
        QVERIFY(!screen.videoNaturalRatio());
    }

    // Stored names are plain file names inside the package, so one containing a slash gets no path
    // and its layer is left empty. Each name is judged alone: the second item, with a plain name,
    // keeps its path.
    void storedNameWithASlashIsLeftOut()
    {
        QuiltraDocument document;
        PlaybackEngine engine;
        document.updateProject(nullptr, [&](PodProject& p) {
            p = fullProject();
            p.videoDesign.backgroundImageName = QStringLiteral("../bg.png");
            p.videoDesign.foregroundItems[0].imageName = QStringLiteral("a/item.png");
        });
        VideoDesignView screen(document, engine, m_package, nullptr);
        DesignCanvasView canvas(screen, CaptionRenderer::rasterizer());
        // The inputs are filled when the canvas is constructed, so they can be read without
        // showing it.
        const DesignCompositeView::Inputs& inputs = canvas.composite()->inputs();
        QVERIFY(!inputs.backgroundPath);
        QVERIFY(!inputs.foregroundItems[0].path);
        QVERIFY(inputs.foregroundItems[1].path);
    }
};

QUILTRA_TEST_MAIN(TestDesignCanvasView)
#include "tst_DesignCanvasView.moc"
