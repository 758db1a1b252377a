#include "design_editor/VideoDesignView.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "model/QuiltraDocument.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>
#include <QUndoStack>

#include <optional>

namespace
{

TranscriptBlock block(const QString& id, double start, double end, const QString& text = {},
    bool deleted = false, BlockKind kind = BlockKind::Speech)
{
    TranscriptBlock b;
    b.id = id;
    b.start = start;
    b.end = end;
    b.text = text;
    b.isDeleted = deleted;
    b.kind = kind;
    return b;
}

BlockGroup chapter(const QString& title, const QList<QString>& ids)
{
    BlockGroup g;
    g.title = title;
    g.blockIDs = ids;
    return g;
}

VideoTrack track(const QString& id)
{
    VideoTrack t;
    t.id = id;
    t.name = id;
    t.fileName = id + QStringLiteral(".mov");
    return t;
}

// Blocks A [0,2), B [2,4) deleted, C [4,6), D [6,8) silence.
PodProject fourBlocks()
{
    PodProject p;
    p.blocks = { block(QStringLiteral("A"), 0, 2, QStringLiteral(" はじめに \n")),
        block(QStringLiteral("B"), 2, 4, QStringLiteral("消した"), true),
        block(QStringLiteral("C"), 4, 6, QStringLiteral(" \n\t")),
        block(QStringLiteral("D"), 6, 8, QString(), false, BlockKind::Silence) };
    return p;
}

// A screen over a document whose project is the given one.
struct Screen {
    QuiltraDocument document;
    PlaybackEngine player;
    QUndoStack undo;
    VideoDesignView view;

    explicit Screen(const PodProject& project = {}, bool withUndo = true)
        : view(document, player, QString(), withUndo ? &undo : nullptr)
    {
        document.replaceProject(project, nullptr);
    }
};

} // namespace

class TestVideoDesignView final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void enumerationsKeepTheirOrderAndTexts();
    void stateStartsOverEachTime();
    void settersSignalOnlyRealChanges();

    void videoTracks_data();
    void videoTracks();
    void overlayLayerNeedsItsTrack();

    void speakerNamesKeepFirstAppearance();

    void currentBlock_data();
    void currentBlock();
    void previewCaptionText_data();
    void previewCaptionText();
    void speechTextInDeletedBlocksCounts();

    void currentTopicTitle_data();
    void currentTopicTitle();

    void aspectIsOneUndoStepWhenItChanges();
    void aspectWithoutUndoStackStillChanges();
    void exportSizeCaption_data();
    void exportSizeCaption();

    void resetTouchesOnlyTheEditedRect_data();
    void resetTouchesOnlyTheEditedRect();
    void fitPickerIsOneStepForItsLayerOnly();
    void liveGestureIsOneStepAtItsEnd();
    void liveGestureUndoKeepsAnEditMadeMeanwhile();
    void undoAfterALiveEditTakesItBackWithTheStep();
    void sectionsCollapseByKey();
};

void TestVideoDesignView::enumerationsKeepTheirOrderAndTexts()
{
    using V = VideoDesignView;
    QStringList layers;
    for (V::DesignLayer l : V::allDesignLayers)
        layers << V::rawValue(l) + QLatin1Char('=') + V::title(l);
    QCOMPARE(layers,
        QStringList({ QStringLiteral("video=映像"), QStringLiteral("background=背景"),
            QStringLiteral("frame=前景") }));
    QStringList tabs;
    for (V::ControlTab t : V::allControlTabs)
        tabs << V::rawValue(t) + QLatin1Char('=') + V::title(t) + QLatin1Char('=') + V::icon(t);
    QCOMPARE(tabs,
        QStringList({ QStringLiteral("layout=レイアウト=square.resize"),
            QStringLiteral("decor=装飾=sparkles"), QStringLiteral("text=テキスト=textformat"),
            QStringLiteral("focus=フォーカス=person.crop.rectangle"),
            QStringLiteral("template=テンプレ=square.stack.3d.up") }));
}

void TestVideoDesignView::stateStartsOverEachTime()
{
    Screen s;
    s.view.setControlTab(VideoDesignView::ControlTab::Focus);
    s.view.setLayer(VideoDesignView::DesignLayer::Frame);
    s.view.setEditingItemID(QStringLiteral("X"));
    s.view.toggleSection(QStringLiteral("書き出しサイズ"));

    VideoDesignView again(s.document, s.player, QString(), &s.undo);
    QCOMPARE(again.controlTab(), VideoDesignView::ControlTab::Layout);
    QCOMPARE(again.layer(), VideoDesignView::DesignLayer::Video);
    QVERIFY(!again.cropping());
    QVERIFY(!again.editingItemID());
    QVERIFY(!again.editingFocusID());
    QVERIFY(!again.editingOverlayID());
    QVERIFY(!again.editingTextTarget());
    QVERIFY(!again.importError());
    QVERIFY(again.collapsedSections().isEmpty());
    QVERIFY(again.templates().isEmpty());
    QVERIFY(!again.cloudBusy());
    QVERIFY(!again.selectedShowSlug());
    QCOMPARE(again.trackingProgress(), 0.0);
}

void TestVideoDesignView::settersSignalOnlyRealChanges()
{
    Screen s;
    QSignalSpy spy(&s.view, &VideoDesignView::editingOverlayIDChanged);
    s.view.setEditingOverlayID(QStringLiteral("W"));
    s.view.setEditingOverlayID(QStringLiteral("W"));
    s.view.setEditingOverlayID(std::nullopt);
    QCOMPARE(spy.count(), 2);
}

void TestVideoDesignView::videoTracks_data()
{
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<QString>("main");
    QTest::addColumn<QStringList>("overlays");
    QTest::newRow("none") << QStringList() << QString() << QStringList();
    QTest::newRow("one") << QStringList { "V1" } << "V1" << QStringList();
    QTest::newRow("three") << QStringList { "V1", "V2", "V3" } << "V1"
                           << QStringList { "V2", "V3" };
}

void TestVideoDesignView::videoTracks()
{
    QFETCH(QStringList, tracks);
    QFETCH(QString, main);
    QFETCH(QStringList, overlays);
    PodProject p;
    for (const QString& id : tracks)
        p.videoTracks.append(track(id));
    Screen s(p);
    QCOMPARE(s.view.mainVideoTrack() ? s.view.mainVideoTrack()->id : QString(), main);
    QStringList got;
    for (const VideoTrack& t : s.view.overlayVideoTracks())
        got << t.id;
    QCOMPARE(got, overlays);
}

void TestVideoDesignView::overlayLayerNeedsItsTrack()
{
    PodProject p;
    p.videoTracks = { track(QStringLiteral("V1")), track(QStringLiteral("V2")) };
    VideoOverlay shown;
    shown.videoTrackID = QStringLiteral("V2");
    shown.opacity = 0.5;
    shown.rotation = 12;
    VideoOverlay orphan;
    orphan.videoTrackID = QStringLiteral("GONE");
    p.videoDesign.videoOverlays = { shown, orphan };
    Screen s(p);

    const std::optional<DesignVideoOverlayLayer> layer = s.view.overlayLayer(shown);
    QVERIFY(layer);
    QCOMPARE(layer->id, shown.id);
    QCOMPARE(layer->placement, shown.placement);
    QCOMPARE(layer->opacity, 0.5);
    QCOMPARE(layer->rotation, 12.0);
    QCOMPARE(layer->track.fileName, QStringLiteral("V2.mov"));
    QVERIFY(!s.view.overlayLayer(orphan));
    // The wipe itself stays in the design.
    QCOMPARE(s.document.project().videoDesign.videoOverlays.size(), 2);
}

void TestVideoDesignView::speakerNamesKeepFirstAppearance()
{
    PodProject p;
    const QList<std::optional<QString>> speakers { QStringLiteral("B"), std::nullopt, QString(),
        QStringLiteral(" "), QStringLiteral("A"), QStringLiteral("B") };
    for (int i = 0; i < speakers.size(); ++i) {
        TranscriptBlock b = block(QString::number(i), i, i + 1, QStringLiteral("x"), i == 4);
        b.speaker = speakers[i];
        p.blocks.append(b);
    }
    QCOMPARE(VideoDesignView::speakerNames(p),
        QStringList({ QStringLiteral("B"), QStringLiteral(" "), QStringLiteral("A") }));
}

void TestVideoDesignView::currentBlock_data()
{
    QTest::addColumn<QString>("currentID");
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("id wins over time") << "C" << 1.0 << "C";
    QTest::newRow("id of a deleted block") << "B" << 1.0 << "B";
    QTest::newRow("unknown id falls to time") << "GONE" << 1.0 << "A";
    QTest::newRow("end belongs to the next") << QString() << 6.0 << "D";
    QTest::newRow("deleted skipped by time") << QString() << 3.0 << QString();
    QTest::newRow("after the last") << QString() << 8.0 << QString();
    QTest::newRow("start included") << QString() << 4.0 << "C";
}

void TestVideoDesignView::currentBlock()
{
    QFETCH(QString, currentID);
    QFETCH(double, time);
    QFETCH(QString, expected);
    Screen s(fourBlocks());
    if (!currentID.isEmpty())
        s.player.setCurrentBlockID(currentID);
    s.player.clock().setTimes(time, time);
    const std::optional<TranscriptBlock> got = s.view.currentBlock();
    QCOMPARE(got ? got->id : QString(), expected);
}

void TestVideoDesignView::previewCaptionText_data()
{
    QTest::addColumn<bool>("transcribed");
    QTest::addColumn<double>("time");
    QTest::addColumn<std::optional<QString>>("expected");
    QTest::newRow("speech trimmed") << true << 1.0 << std::optional(QStringLiteral("はじめに"));
    QTest::newRow("blank speech") << true << 5.0 << std::optional(QString());
    QTest::newRow("silence") << true << 7.0 << std::optional(QString());
    QTest::newRow("between blocks") << true << 9.0 << std::optional(QString());
    QTest::newRow("no transcript: sample") << false << 7.0 << std::optional<QString>();
}

void TestVideoDesignView::previewCaptionText()
{
    QFETCH(bool, transcribed);
    QFETCH(double, time);
    QFETCH(std::optional<QString>, expected);
    PodProject p = fourBlocks();
    if (!transcribed) {
        for (qsizetype i = 0; i < p.blocks.size(); ++i)
            p.blocks[i].text = QStringLiteral(" \n");
    }
    QCOMPARE(VideoDesignView::previewCaptionText(p, std::nullopt, time), expected);
}

void TestVideoDesignView::speechTextInDeletedBlocksCounts()
{
    PodProject p;
    p.blocks = { block(QStringLiteral("A"), 0, 1, QStringLiteral("消した"), true),
        block(QStringLiteral("B"), 1, 2, QStringLiteral("音"), false, BlockKind::Sound) };
    QVERIFY(VideoDesignView::hasSpeechText(p));
    QCOMPARE(VideoDesignView::previewCaptionText(p, std::nullopt, 1.5), std::optional(QString()));
    p.blocks.removeFirst();
    QVERIFY(!VideoDesignView::hasSpeechText(p));
}

void TestVideoDesignView::currentTopicTitle_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("alwaysOn");
    QTest::addColumn<double>("time");
    QTest::addColumn<std::optional<QString>>("expected");
    const auto none = std::optional<QString>();
    const auto first = std::optional(QStringLiteral("一章"));
    const auto twin = std::optional(QStringLiteral("同時の一"));
    // Edited show: A (10–15) at 0, A2 (5–10) at 5, B (20–25) at 10; C (20–30) is deleted.
    // "一章" starts with A, "同時の一" with B; "同時の二" has no kept block.
    QTest::newRow("disabled") << false << false << 11.0 << none;
    QTest::newRow("held out before the next chapter") << true << false << 9.0 << none;
    QTest::newRow("at its first block") << true << false << 10.0 << first;
    QTest::newRow("0.0005 s early counts") << true << false << 9.9995 << first;
    QTest::newRow("just held") << true << false << 13.49 << first;
    QTest::newRow("at the hold end") << true << false << 13.5 << none;
    QTest::newRow("always on between blocks keeps it") << true << true << 19.0 << first;
    QTest::newRow("a chapter of deleted blocks gives way") << true << false << 20.0 << twin;
    QTest::newRow("always on to the show's end") << true << true << 24.9 << twin;
    QTest::newRow("past the show's end") << true << true << 99.0 << none;
}

void TestVideoDesignView::currentTopicTitle()
{
    QFETCH(bool, enabled);
    QFETCH(bool, alwaysOn);
    QFETCH(double, time);
    QFETCH(std::optional<QString>, expected);
    PodProject p;
    p.blocks = { block(QStringLiteral("A"), 10, 15), block(QStringLiteral("A2"), 5, 10),
        block(QStringLiteral("B"), 20, 25), block(QStringLiteral("C"), 20, 30, {}, true) };
    p.groups = { chapter(QStringLiteral("空"), {}),
        // Its first listed block starts at 10 although a later one starts at 5.
        chapter(QStringLiteral("一章"), { QStringLiteral("A"), QStringLiteral("A2") }),
        chapter(QStringLiteral("消えた"), { QStringLiteral("GONE") }),
        chapter(QStringLiteral("同時の一"), { QStringLiteral("B") }),
        chapter(QStringLiteral("同時の二"), { QStringLiteral("C") }) };
    p.videoDesign.topicTitle.enabled = enabled;
    p.videoDesign.topicTitle.alwaysOn = alwaysOn;
    p.videoDesign.topicTitle.holdSeconds = 3.5;
    QCOMPARE(VideoDesignView::currentTopicTitle(p, time), expected);
}

void TestVideoDesignView::aspectIsOneUndoStepWhenItChanges()
{
    PodProject p;
    p.name = QStringLiteral("回");
    Screen s(p);
    s.view.setAspect(VideoExportOptions::Aspect::Landscape);
    QCOMPARE(s.undo.count(), 0);
    s.view.setAspect(VideoExportOptions::Aspect::Portrait);
    QCOMPARE(s.undo.count(), 1);
    QCOMPARE(s.document.project().videoExport.aspect, VideoExportOptions::Aspect::Portrait);
    s.undo.undo();
    QCOMPARE(s.document.project(), p);
}

void TestVideoDesignView::aspectWithoutUndoStackStillChanges()
{
    Screen s({}, false);
    s.view.setAspect(VideoExportOptions::Aspect::Square);
    QCOMPARE(s.document.project().videoExport.aspect, VideoExportOptions::Aspect::Square);
    QCOMPARE(s.undo.count(), 0);
}

void TestVideoDesignView::exportSizeCaption_data()
{
    QTest::addColumn<VideoExportOptions::Aspect>("aspect");
    QTest::addColumn<QString>("caption");
    QTest::newRow("landscape") << VideoExportOptions::Aspect::Landscape
                               << QStringLiteral("16:9 · 横向き(YouTube)");
    QTest::newRow("portrait") << VideoExportOptions::Aspect::Portrait
                              << QStringLiteral("9:16 · 縦向き(Shorts / Reels / TikTok)");
    QTest::newRow("square") << VideoExportOptions::Aspect::Square
                            << QStringLiteral("1:1 · 正方形(Instagram)");
}

void TestVideoDesignView::exportSizeCaption()
{
    QFETCH(VideoExportOptions::Aspect, aspect);
    QFETCH(QString, caption);
    QCOMPARE(VideoDesignView::exportSizeCaption(aspect), caption);
}

void TestVideoDesignView::resetTouchesOnlyTheEditedRect_data()
{
    QTest::addColumn<bool>("cropping");
    QTest::newRow("placement") << false;
    QTest::newRow("crop") << true;
}

void TestVideoDesignView::resetTouchesOnlyTheEditedRect()
{
    QFETCH(bool, cropping);
    PodProject p;
    const LayerPlacement moved { { 0.1, 0.1, 0.5, 0.5 }, { 0.2, 0.3, 0.4, 0.4 }, 0.2, true };
    p.videoDesign.background = moved;
    p.videoDesign.video = moved;
    Screen s(p);
    s.view.setLayer(VideoDesignView::DesignLayer::Background);
    s.view.setCropping(cropping);
    s.view.resetEditedRect();

    LayerPlacement expected = moved;
    (cropping ? expected.crop : expected.dest) = NormRect();
    QCOMPARE(s.document.project().videoDesign.background, expected);
    QCOMPARE(s.document.project().videoDesign.video, moved);
    // One step per reset, taking back exactly the reset.
    QCOMPARE(s.undo.count(), 1);
    s.undo.undo();
    QCOMPARE(s.document.project(), p);
}

void TestVideoDesignView::fitPickerIsOneStepForItsLayerOnly()
{
    Screen s;
    s.view.setLayer(VideoDesignView::DesignLayer::Frame);
    s.view.setSelectedLayerContain(true);
    QVERIFY(s.view.selectedLayerContain());
    QVERIFY(!s.document.project().videoDesign.video.contain);
    QCOMPARE(s.undo.count(), 1);
    s.undo.undo();
    QVERIFY(!s.document.project().videoDesign.frame.contain);
}

void TestVideoDesignView::liveGestureIsOneStepAtItsEnd()
{
    Screen s;
    s.view.beginLiveEdit();
    for (double r = 0.05; r <= 0.5; r += 0.05)
        s.view.setSelectedLayerCornerRadius(r);
    QCOMPARE(s.undo.count(), 0);
    s.view.endLiveEdit();
    QCOMPARE(s.undo.count(), 1);
    s.undo.undo();
    QCOMPARE(s.view.selectedLayerCornerRadius(), 0.0);
    s.undo.redo();
    QVERIFY(s.view.selectedLayerCornerRadius() > 0.45);

    // A gesture that wrote nothing leaves no step.
    s.view.beginLiveEdit();
    s.view.endLiveEdit();
    QCOMPARE(s.undo.count(), 1);
}

void TestVideoDesignView::liveGestureUndoKeepsAnEditMadeMeanwhile()
{
    Screen s;
    s.view.beginLiveEdit();
    s.view.setSelectedLayerCornerRadius(0.2);
    // A model's answer lands mid-drag.
    s.document.updateProject(
        nullptr, [](PodProject& p) { p.showTheme = QStringLiteral("届いた答え"); });
    s.view.setSelectedLayerCornerRadius(0.4);
    s.view.endLiveEdit();
    s.undo.undo();
    QCOMPARE(s.view.selectedLayerCornerRadius(), 0.0);
    QCOMPARE(s.document.project().showTheme, QStringLiteral("届いた答え"));
    s.undo.redo();
    QCOMPARE(s.view.selectedLayerCornerRadius(), 0.4);
    QCOMPARE(s.document.project().showTheme, QStringLiteral("届いた答え"));
}

void TestVideoDesignView::undoAfterALiveEditTakesItBackWithTheStep()
{
    Screen s;
    s.view.setAspect(VideoExportOptions::Aspect::Portrait);
    // A live write outside a gesture (as another panel might make) is taken back with the
    // step before it.
    s.view.setSelectedLayerCornerRadius(0.3);
    s.undo.undo();
    QCOMPARE(s.document.project().videoExport.aspect, VideoExportOptions::Aspect::Landscape);
    QCOMPARE(s.view.selectedLayerCornerRadius(), 0.0);
    s.undo.redo();
    QCOMPARE(s.view.selectedLayerCornerRadius(), 0.3);
}

void TestVideoDesignView::sectionsCollapseByKey()
{
    Screen s;
    QSignalSpy spy(&s.view, &VideoDesignView::collapsedSectionsChanged);
    s.view.toggleSection(QStringLiteral("映像の表示"));
    QVERIFY(s.view.isCollapsed(QStringLiteral("映像の表示")));
    QVERIFY(!s.view.isCollapsed(QStringLiteral("背景の表示")));
    s.view.toggleSection(QStringLiteral("映像の表示"));
    QVERIFY(!s.view.isCollapsed(QStringLiteral("映像の表示")));
    QCOMPARE(spy.count(), 2);
}

QUILTRA_TEST_MAIN(TestVideoDesignView)
#include "tst_VideoDesignView.moc"
