/*
 * Checks the canvas rules, free functions that read a VideoDesignView or a project and decide what
 * the canvas shows and what a drag writes. One group picks the design to draw, the handle and the
 * banner from the current editing state, where the order of precedence matters. Another picks the
 * crop and the camera from the block being played and its person frame. The write functions are
 * checked for changing just their target, and no widget is shown.
 */
#include "audio/PlaybackEngine.h"
#include "design_editor/DesignCanvasRules.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "support/TestMain.h"

#include <QUndoStack>

using Layer = VideoDesignView::DesignLayer;
using Target = VideoDesignView::TextTarget;
using Kind = canvasrules::Handle::Kind;

// Needed so that NormRect can be a column type in the test tables; it has to stand at global
// scope, ahead of the first use.
Q_DECLARE_METATYPE(NormRect)

namespace
{

// The file name follows from the id, and no such file is created: these rules work on the
// project's data alone.
VideoTrack track(const QString& id)
{
    VideoTrack t;
    t.id = id;
    t.fileName = id + QStringLiteral(".mp4");
    return t;
}

// A region without a camera stands for one on the main video, as the tests below expect. An empty
// speaker leaves the field unset, which differs from storing an empty name.
FocusRegion region(const QString& id, const std::optional<QString>& camera,
    const QString& speaker = QString())
{
    FocusRegion r;
    r.id = id;
    r.videoTrackID = camera;
    r.name = id;
    if (!speaker.isEmpty())
        r.speaker = speaker;
    // The same rectangle for every region; the focus crop table expects exactly these numbers
    // whenever a frame is applied.
    r.rect = NormRect { 0.1, 0.1, 0.3, 0.3 };
    return r;
}

} // namespace

class TestDesignCanvasRules : public QObject
{
    Q_OBJECT

private:
    // The view is built from the three members above it, so they must stay declared before it.
    struct Screen {
        QuiltraDocument document;
        PlaybackEngine engine;
        QUndoStack undo;
        VideoDesignView view { document, engine, QStringLiteral("/p/show.quiltra"), &undo };

        // Passes no undo stack, so preparing a project leaves the stack as it was.
        void edit(const QuiltraDocument::Edit& e) { document.updateProject(nullptr, e); }
    };

private Q_SLOTS:
    // While a layer is cropped it is shown whole, so that the parts outside the crop can be seen.
    // A person frame being edited takes precedence: with the frame layer selected, it is still the
    // video layer that is shown whole.
    void canvasDesignShowsTheCroppedLayerWhole_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("cropping");
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("whole"); // the layer shown whole; -1 none
        // Without cropping or a person frame every layer keeps its stored placement, marked by -1,
        // which equals no layer's number.
        QTest::newRow("placement mode") << false << false << int(Layer::Background) << -1;
        QTest::newRow("cropping background") << false << true << int(Layer::Background)
                                             << int(Layer::Background);
        QTest::newRow("cropping frame") << false << true << int(Layer::Frame) << int(Layer::Frame);
        QTest::newRow("person frame wins") << true << true << int(Layer::Frame)
                                           << int(Layer::Video);
    }

    void canvasDesignShowsTheCroppedLayerWhole()
    {
        QFETCH(bool, focus);
        QFETCH(bool, cropping);
        QFETCH(int, layer);
        QFETCH(int, whole);
        VideoDesign design;
        // Every field differs from the plain placement, so a layer that is reset, or only partly
        // reset, shows up in the comparison.
        const LayerPlacement stored { NormRect { 0.1, 0.2, 0.5, 0.5 },
            NormRect { 0.2, 0.2, 0.6, 0.6 }, 0.2, true };
        design.video = design.background = design.frame = stored;
        design.backgroundImageName = QStringLiteral("bg.png");
        const VideoDesign shown = canvasrules::canvasDesign(design,
            focus ? std::optional(QStringLiteral("F")) : std::nullopt, cropping, Layer(layer));
        const LayerPlacement full { {}, {}, 0, false };
        // Goes through all layers and not just the selected one: exactly the one named by whole
        // may change, and the rest must equal what was stored.
        for (Layer l : VideoDesignView::allDesignLayers)
            QCOMPARE(VideoDesignView::placement(shown, l), int(l) == whole ? full : stored);
        // Only placements are adjusted; the rest of the design, such as the image name, passes
        // through.
        QCOMPARE(shown.backgroundImageName, design.backgroundImageName);
    }

    // The first three rows carry 0.1, 0.1 as a custom position to show that it is ignored while
    // the custom flag is off. With the flag on, the named position is ignored instead and each
    // coordinate is held within 0 to 1: 1.3 becomes 1 and -0.2 becomes 0.
    void textAnchor_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("custom");
        QTest::addColumn<double>("posX");
        QTest::addColumn<double>("posY");
        QTest::addColumn<QPointF>("anchor");
        QTest::newRow("bottom") << int(TelopStyle::Position::Bottom) << false << 0.1 << 0.1
                                << QPointF(0.5, 0.88);
        QTest::newRow("top") << int(TelopStyle::Position::Top) << false << 0.1 << 0.1
                             << QPointF(0.5, 0.12);
        QTest::newRow("center") << int(TelopStyle::Position::Center) << false << 0.1 << 0.1
                                << QPointF(0.5, 0.5);
        QTest::newRow("custom beyond the box") << int(TelopStyle::Position::Top) << true << 1.3
                                               << -0.2 << QPointF(1, 0);
    }

    void textAnchor()
    {
        QFETCH(int, position);
        QFETCH(bool, custom);
        QFETCH(double, posX);
        QFETCH(double, posY);
        QFETCH(QPointF, anchor);
        TelopStyle style;
        style.position = TelopStyle::Position(position);
        style.customPos = custom;
        style.posX = posX;
        style.posY = posY;
        QCOMPARE(canvasrules::textPosition(style), anchor);
    }

    // Moves one view through its editing states in sequence and checks the handle after each.
    // State set in an earlier step stays in force unless something ends it, so the steps cannot be
    // reordered freely.
    void handleFollowsTheEditingState()
    {
        Screen s;
        OverlayItem item;
        item.id = QStringLiteral("ITEM");
        FocusRegion frame = region(QStringLiteral("F"), std::nullopt);
        // With the name cleared, the handle has to fall back to the general label "枠", checked
        // further down.
        frame.name.clear();
        frame.shape = FocusShape::Tall;
        s.edit([&](PodProject& p) {
            p.videoDesign.foregroundItems = { item };
            p.videoDesign.focusRegions = { frame };
            // The background's dest and crop differ, so the value of the handle shows which of the
            // two was read.
            p.videoDesign.background.dest = NormRect { 0.1, 0.1, 0.8, 0.8 };
            p.videoDesign.background.crop = NormRect { 0.2, 0.2, 0.5, 0.5 };
        });

        // Nothing is being edited yet, so the handle moves the destination of the layer selected
        // at the start, the main video.
        canvasrules::Handle h = canvasrules::handle(s.view);
        QCOMPARE(h.kind, Kind::Dest);
        QCOMPARE(h.label, QStringLiteral("映像"));

        s.view.setLayer(Layer::Background);
        s.view.setCropping(true);
        h = canvasrules::handle(s.view);
        QCOMPARE(h.kind, Kind::Crop);
        QCOMPARE(h.value, (NormRect { 0.2, 0.2, 0.5, 0.5 }));
        QCOMPARE(h.label, QStringLiteral("クロップ"));

        // Both a frame and an item: the frame's handle, the item's banner, "完了" ends both.
        s.view.setEditingFocusID(QStringLiteral("F"));
        s.view.setEditingItemID(QStringLiteral("ITEM"));
        // The ratio of the camera picture is passed on to the handle as its content ratio, while
        // the lock of 9:16 comes from the frame's tall shape. They are separate numbers: one
        // describes the picture, the other the frame drawn on it.
        s.view.setVideoNaturalRatio(4.0 / 3.0);
        h = canvasrules::handle(s.view);
        QCOMPARE(h.kind, Kind::Focus);
        QCOMPARE(h.label, QStringLiteral("枠"));
        QCOMPARE(h.aspectLock, std::optional(9.0 / 16.0));
        QCOMPARE(h.contentRatio, std::optional(4.0 / 3.0));
        const std::optional<canvasrules::Banner> banner = canvasrules::banner(s.view);
        QVERIFY(banner);
        QCOMPARE(banner->text, QStringLiteral("アイテムをドラッグで移動/リサイズ"));
        // The banner carries what its button ends. Passing that on clears the frame as well as the
        // item, although the text speaks only of the item.
        canvasrules::finish(s.view, banner->ends);
        QVERIFY(!s.view.editingFocusID());
        QVERIFY(!s.view.editingItemID());

        // An id that names nothing falls through to the next row.
        s.view.setEditingOverlayID(QStringLiteral("GONE"));
        // The background is still selected and still being cropped, so the crop handle is next in
        // line. The banner goes by the overlay id being set and does not need the overlay to
        // exist.
        QCOMPARE(canvasrules::handle(s.view).kind, Kind::Crop);
        QCOMPARE(canvasrules::banner(s.view)->text,
            QStringLiteral("ワイプ映像をドラッグで移動/リサイズ"));

        // A text target comes ahead of the cropping that is still on, for both the handle and the
        // banner.
        s.view.setEditingTextTarget(Target::Topic);
        h = canvasrules::handle(s.view);
        QCOMPARE(h.kind, Kind::Text);
        QCOMPARE(h.label, QStringLiteral("トピック"));
        QCOMPARE(canvasrules::banner(s.view)->text, QStringLiteral("トピックをドラッグで配置"));
    }

    // Writes go by id. An id that matches nothing must leave the project equal to the copy taken
    // before, so a drag that outlives its item does no harm to the others.
    void writesTouchOnlyWhatExists()
    {
        PodProject project;
        VideoOverlay wipe;
        wipe.id = QStringLiteral("W");
        project.videoDesign.videoOverlays = { wipe };
        const PodProject before = project;
        canvasrules::setOverlayDest(project, QStringLiteral("X"), NormRect { 0, 0, 0.5, 0.5 });
        canvasrules::setItemDest(project, QStringLiteral("X"), NormRect { 0, 0, 0.5, 0.5 });
        canvasrules::setFocusRegionRect(project, QStringLiteral("X"), NormRect { 0, 0, 0.5, 0.5 });
        QVERIFY(project == before);
        canvasrules::setOverlayDest(project, QStringLiteral("W"), NormRect { 0, 0, 0.5, 0.5 });
        QCOMPARE(project.videoDesign.videoOverlays[0].placement.dest, (NormRect { 0, 0, 0.5, 0.5 }));
        // Placing a text also turns on its custom flag, without which the stored coordinates would
        // be ignored. The chapter title has a style of its own and stays as it was.
        canvasrules::setTextPosition(project, Target::Telop, QPointF(0.3, 0.4));
        QVERIFY(project.videoDesign.telop.customPos);
        QCOMPARE(project.videoDesign.telop.posX, 0.3);
        QCOMPARE(project.videoDesign.telop.posY, 0.4);
        QVERIFY(!project.videoDesign.topicTitle.style.customPos);
    }

    // The frame assigned to the block comes first. If that frame no longer exists, the one whose
    // speaker matches the block's is used, and with neither the layer's own crop and the main
    // camera apply.
    void focusCropAndCamera_data()
    {
        QTest::addColumn<bool>("autoMode");
        QTest::addColumn<QString>("assigned"); // the block's focusRegionID
        QTest::addColumn<QString>("speaker");
        QTest::addColumn<NormRect>("crop");
        QTest::addColumn<QString>("camera");
        const NormRect layerCrop { 0, 0, 1, 1 };
        const NormRect frameCrop { 0.1, 0.1, 0.3, 0.3 };
        // The block has frame B assigned, yet with focus off neither its crop nor its camera is
        // used.
        QTest::newRow("focus off") << false << QStringLiteral("B") << QString() << layerCrop
                                   << QStringLiteral("MAIN");
        QTest::newRow("assigned frame on a second camera")
            << true << QStringLiteral("B") << QString() << frameCrop << QStringLiteral("CAM2");
        // Frame A is found through the speaker. It names no camera, so its crop is applied to the
        // main video.
        QTest::newRow("deleted frame: the speaker's")
            << true << QStringLiteral("GONE") << QStringLiteral("Aさん") << frameCrop
            << QStringLiteral("MAIN");
        QTest::newRow("neither") << true << QString() << QStringLiteral("誰か") << layerCrop
                                 << QStringLiteral("MAIN");
    }

    void focusCropAndCamera()
    {
        QFETCH(bool, autoMode);
        QFETCH(QString, assigned);
        QFETCH(QString, speaker);
        QFETCH(NormRect, crop);
        QFETCH(QString, camera);
        Screen s;
        TranscriptBlock block;
        block.id = QStringLiteral("BLOCK");
        block.start = 0;
        block.end = 10;
        block.text = QStringLiteral("こんにちは");
        // Left unset for an empty column, so that "no frame assigned" is not confused with an id
        // that matches no frame.
        if (!assigned.isEmpty())
            block.focusRegionID = assigned;
        if (!speaker.isEmpty())
            block.speaker = speaker;
        s.edit([&](PodProject& p) {
            p.videoTracks = { track(QStringLiteral("MAIN")), track(QStringLiteral("CAM2")) };
            p.blocks = { block };
            p.videoDesign.focusMode = autoMode ? FocusMode::Auto : FocusMode::Off;
            p.videoDesign.focusRegions = { region(QStringLiteral("A"), std::nullopt,
                                               QStringLiteral("Aさん")),
                region(QStringLiteral("B"), QStringLiteral("CAM2")) };
        });
        // Crop and camera follow the engine's current block; without this line no block would be
        // chosen, and the frame rows would have nothing to go by.
        s.engine.setCurrentBlockID(QStringLiteral("BLOCK"));
        QCOMPARE(canvasrules::canvasVideoCrop(s.view), crop);
        QCOMPARE(canvasrules::canvasVideoTrack(s.view)->id, camera);
        // Cropping any layer shows the main video; cropping the video drops the focus crop.
        s.view.setCropping(true);
        // The selected layer is not the one that decides here: cropping alone is enough to bring
        // back the main camera.
        QCOMPARE(canvasrules::canvasVideoTrack(s.view)->id, QStringLiteral("MAIN"));
        s.view.setLayer(Layer::Video);
        QCOMPARE(canvasrules::canvasVideoCrop(s.view), (NormRect { 0, 0, 1, 1 }));
    }

    // The stage is the plain camera picture on which a person frame is placed. Frame D names a
    // camera that the project does not have, so it gets the main one, and a project without video
    // gives no stage at all.
    void stageCameraAndSharedFrames()
    {
        PodProject project;
        project.videoTracks = { track(QStringLiteral("MAIN")), track(QStringLiteral("CAM2")) };
        const FocusRegion a = region(QStringLiteral("A"), std::nullopt);
        const FocusRegion b = region(QStringLiteral("B"), std::nullopt);
        const FocusRegion c = region(QStringLiteral("C"), QStringLiteral("CAM2"));
        const FocusRegion d = region(QStringLiteral("D"), QStringLiteral("GONE"));
        project.videoDesign.focusRegions = { a, b, c, d };
        QCOMPARE(canvasrules::stageVideoTrack(project, std::nullopt)->id, QStringLiteral("MAIN"));
        QCOMPARE(canvasrules::stageVideoTrack(project, QStringLiteral("C"))->id,
            QStringLiteral("CAM2"));
        QCOMPARE(canvasrules::stageVideoTrack(project, QStringLiteral("D"))->id,
            QStringLiteral("MAIN"));
        QVERIFY(!canvasrules::stageVideoTrack(PodProject(), std::nullopt));
        // Two frames without a camera share the main video; a frame never shares with itself.
        QVERIFY(canvasrules::sharesCamera(b, a.id, a));
        QVERIFY(!canvasrules::sharesCamera(a, a.id, a));
        // C sits on the second camera while A is on the main video, so C must not be drawn as a
        // reference on A's stage.
        QVERIFY(!canvasrules::sharesCamera(c, a.id, a));
    }
};

QUILTRA_TEST_MAIN(TestDesignCanvasRules)
#include "tst_DesignCanvasRules.moc"
