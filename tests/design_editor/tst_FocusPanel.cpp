#include "PropertyTabsFixture.h"
#include "design_editor/FaceTrackingRun.h"
#include "design_editor/FocusActions.h"
#include "design_editor/FocusPanel.h"
#include "support/TestMain.h"
#include "ui/SegmentedControl.h"

#include <QAccessible>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QToolButton>
#include <QWheelEvent>

#include <atomic>
#include <memory>

namespace
{

PodProject speakersProject()
{
    PodProject p;
    p.blocks = { speechBlock(0, 5, QStringLiteral("こんにちは、今日はよろしくお願いします。とても楽しみにしていました"),
                     QStringLiteral("A")),
        speechBlock(5, 10, QStringLiteral("こちらこそ"), QStringLiteral("B")),
        speechBlock(10, 15, QStringLiteral("では"), QStringLiteral("A")) };
    return p;
}

QString rectText(const NormRect& r)
{
    return QStringLiteral("%1,%2,%3,%4")
        .arg(r.x, 0, 'g', 12)
        .arg(r.y, 0, 'g', 12)
        .arg(r.w, 0, 'g', 12)
        .arg(r.h, 0, 'g', 12);
}

// A saved project whose main video is a real movie of the given size.
bool addMovie(PropertiesScreen& s, int width, int height, double offset = 0)
{
    QDir().mkpath(s.videoFolder());
    const QString name = QStringLiteral("cam%1x%2.mp4").arg(width).arg(height);
    if (!fixtures::video(s.videoFolder() + QLatin1Char('/') + name, 0.2, width, height, false))
        return false;
    VideoTrack t = namedTrack(QStringLiteral("カメラ"), name);
    t.offset = offset;
    t.width = width;
    t.height = height;
    s.document.updateProject(nullptr, [&](PodProject& p) { p.videoTracks.prepend(t); });
    return true;
}

// A tracker that waits for the test's word before it answers.
struct ScriptedTracker {
    QSemaphore go;
    std::atomic<int> calls { 0 };
    QList<double> reports { 0.427 };
    QList<FocusKeyframe> points;
    QString failure;
    QString moviePath;
    double startX = 0;
    double startY = 0;
    double interval = 0;

    facetracking::Tracker function()
    {
        return [this](const QString& movie, double x, double y, double step,
                   const std::function<void(double)>& onProgress) {
            ++calls;
            moviePath = movie;
            startX = x;
            startY = y;
            interval = step;
            for (double r : reports)
                onProgress(r);
            go.acquire();
            if (!failure.isEmpty())
                throw QuiltraError(QStringLiteral("FaceTracker"), 1, failure);
            return points;
        };
    }
};

// The committed face photo moving from left to right over a plain background.
bool panningFaceMovie(const QString& path, double seconds)
{
    const QString face = qEnvironmentVariable("QUILTRA_TEST_DATA") + QStringLiteral("/faces/astronaut-face.jpg");
    return fixtures::run(QStringLiteral("ffmpeg"),
        { "-v", "error", "-y", "-f", "lavfi", "-i",
            QStringLiteral("color=c=0x303840:s=640x360:r=30:d=%1").arg(seconds), "-loop", "1", "-i",
            face, "-filter_complex", "[1]scale=200:-2[f];[0][f]overlay=x='20+t*90':y=60:shortest=1",
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path });
}

} // namespace

class FocusPanelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { facetracking::setTracker({}); }

    void framesTakeSpeakersInOrder()
    {
        PropertiesScreen s(speakersProject());
        FocusPanel panel(s.screen());
        panel.addButton()->click();
        panel.addButton()->click();
        panel.addButton()->click();
        const QList<FocusRegion>& frames = s.project().videoDesign.focusRegions;
        QCOMPARE(frames.size(), 3);
        QCOMPARE(frames.at(0).name, QStringLiteral("人物1"));
        QCOMPARE(frames.at(0).speaker, std::optional<QString>(QStringLiteral("A")));
        QCOMPARE(frames.at(1).name, QStringLiteral("人物2"));
        QCOMPARE(frames.at(1).speaker, std::optional<QString>(QStringLiteral("B")));
        QVERIFY(!frames.at(2).speaker);
        QCOMPARE(s.screen().editingFocusID(), std::optional<QString>(frames.at(2).id));
        QCOMPARE(panel.rows().at(1)->speakerPicker()->currentText(), QStringLiteral("B"));
        QCOMPARE(panel.rows().at(2)->speakerPicker()->currentText(), QStringLiteral("未割り当て(手動用)"));
        saveScreenshot(&panel, QStringLiteral("focus-two-speakers"), 400);
    }

    void addingWhileFixedMakesTwoSteps()
    {
        PropertiesScreen s(speakersProject());
        FocusPanel panel(s.screen());
        QCOMPARE(panel.modePicker()->currentIndex(), 0);
        QVERIFY(!panel.showsTransition());
        QVERIFY(!panel.showsAssignment());
        panel.addButton()->click();
        QCOMPARE(s.project().videoDesign.focusMode, FocusMode::Auto);
        QVERIFY(panel.showsTransition());
        QVERIFY(panel.showsAssignment());
        QCOMPARE(s.undo.count(), 2);
        s.undo.undo();
        QCOMPARE(s.project().videoDesign.focusMode, FocusMode::Off);
        QCOMPARE(s.project().videoDesign.focusRegions.size(), 1);
        s.undo.undo();
        QVERIFY(s.project().videoDesign.focusRegions.isEmpty());
        // A second addition in auto mode is one step.
        s.document.updateProject(nullptr, [](PodProject& p) { p.videoDesign.focusMode = FocusMode::Auto; });
        panel.addButton()->click();
        QCOMPARE(s.undo.count(), 1);
    }

    void fitFollowsTheCameraPicture()
    {
        PropertiesScreen s(speakersProject());
        QVERIFY(addMovie(s, 1920, 1080));
        FocusPanel panel(s.screen());
        panel.addButton()->click();
        const QString id = s.project().videoDesign.focusRegions.first().id;
        QTRY_COMPARE_WITH_TIMEOUT(rectText(s.project().videoDesign.focusRegions.first().rect),
            QStringLiteral("0.28,0.28,0.44,0.44"), 20000);
        QCOMPARE(s.undo.count(), 2); // the fit adds none
        panel.rows().first()->shapePicker()->segment(1)->click();
        QCOMPARE(s.project().videoDesign.focusRegions.first().shape, FocusShape::Tall);
        QTRY_COMPARE_WITH_TIMEOUT(rectText(s.project().videoDesign.focusRegions.first().rect),
            QStringLiteral("0.341796875,0,0.31640625,1"), 20000);
        QCOMPARE(s.undo.count(), 3);
        Q_UNUSED(id);
    }

    void unsavedProjectKeepsTheNewRect()
    {
        PropertiesScreen s(speakersProject(), false);
        s.document.updateProject(nullptr, [](PodProject& p) { p.videoTracks = { namedTrack(QStringLiteral("cam")) }; });
        focusactions::addFocusRegion(s.screen());
        QTest::qWait(200);
        QCOMPARE(rectText(s.project().videoDesign.focusRegions.first().rect),
            QStringLiteral("0.28,0.24,0.44,0.52"));
    }

    void fitOfADeletedFrameChangesNothing()
    {
        PropertiesScreen s(speakersProject());
        QVERIFY(addMovie(s, 1920, 1080));
        focusactions::addFocusRegion(s.screen());
        s.document.updateProject(nullptr, [](PodProject& p) { p.videoDesign.focusRegions.clear(); });
        const PodProject before = s.project();
        QTest::qWait(500);
        QCOMPARE(s.project(), before);
    }

    void cameraPickerStoresAbsentForTheMain()
    {
        PodProject p = speakersProject();
        p.videoTracks = { namedTrack(QStringLiteral("メインカメラ")), namedTrack(QStringLiteral("ゲスト")) };
        FocusRegion frame;
        frame.name = QStringLiteral("人物1");
        frame.videoTrackID = p.videoTracks.at(1).id;
        p.videoDesign.focusRegions = { frame };
        PropertiesScreen s(p);
        FocusPanel panel(s.screen());
        QComboBox* camera = panel.rows().first()->cameraPicker();
        QVERIFY(camera->isVisibleTo(&panel));
        QCOMPARE(camera->itemText(0), QStringLiteral("メイン(メインカメラ)"));
        QCOMPARE(camera->currentText(), QStringLiteral("ゲスト"));
        camera->setCurrentIndex(0);
        Q_EMIT camera->activated(0);
        QVERIFY(!s.project().videoDesign.focusRegions.first().videoTrackID);
        QCOMPARE(s.undo.count(), 1);
    }

    void editsFindTheFrameAndCountTheirSteps()
    {
        PodProject p = speakersProject();
        p.videoTracks = { namedTrack(QStringLiteral("メイン")), namedTrack(QStringLiteral("ゲスト")) };
        p.videoDesign.focusRegions = { FocusRegion {} };
        PropertiesScreen s(p);
        FocusPanel panel(s.screen());
        FocusRegionRowView* row = panel.rows().first();
        typeText(row->nameField(), QStringLiteral("司会"));
        QCOMPARE(s.project().videoDesign.focusRegions.first().name, QStringLiteral("司会"));
        QCOMPARE(s.undo.count(), 0);
        row->speakerPicker()->setCurrentIndex(2);
        Q_EMIT row->speakerPicker()->activated(2);
        QCOMPARE(s.project().videoDesign.focusRegions.first().speaker, std::optional<QString>(QStringLiteral("B")));
        QCOMPARE(s.undo.count(), 1);
        Q_EMIT row->cameraPicker()->activated(1);
        QCOMPARE(s.undo.count(), 2);
        row->shapePicker()->segment(1)->click();
        QCOMPARE(s.undo.count(), 3);

        // Undo removes the frame: the row reads empty values and ignores writes.
        s.document.updateProject(&s.undo, [](PodProject& p) { p.videoDesign.focusRegions.clear(); });
        QVERIFY(panel.rows().isEmpty());
    }

    void chipsPinTheBlockAtThePlayhead()
    {
        PodProject p = speakersProject();
        FocusRegion frame;
        frame.name = QStringLiteral("人物1");
        p.videoDesign.focusRegions = { frame };
        p.videoDesign.focusMode = FocusMode::Auto;
        PropertiesScreen s(p);
        FocusPanel panel(s.screen());
        QVERIFY(panel.showsAssignment());
        QCOMPARE(panel.statusText(), QStringLiteral("対象: 「こんにちは、今日はよろしくお願いしま」"));
        QCOMPARE(panel.chips().size(), 2);
        QVERIFY(panel.chips().at(0)->isChecked());
        panel.chips().at(1)->click();
        QCOMPARE(s.project().blocks.first().focusRegionID, std::optional<QString>(frame.id));
        QVERIFY(panel.chips().at(1)->isChecked());
        panel.chips().at(1)->click(); // the same frame again still makes a step
        QCOMPARE(s.undo.count(), 2);
        panel.chips().at(0)->click();
        QVERIFY(!s.project().blocks.first().focusRegionID);
        saveScreenshot(&panel, QStringLiteral("focus-assignment"), 400);

        s.player.clock().setTimes(100, 0); // no block there
        QCOMPARE(panel.statusText(), QStringLiteral("再生位置にブロックがありません"));
        QVERIFY(!panel.chips().at(1)->isEnabled());
        focusactions::assignFocusRegionToCurrentBlock(s.screen(), frame.id);
        QCOMPARE(s.undo.count(), 3);
    }

    // A frame named "Q&A" reads so on its chip, and Alt+A pins no block.
    void chipNamesShowAsTyped()
    {
        PodProject p = speakersProject();
        FocusRegion frame;
        frame.name = QStringLiteral("Q&A");
        p.videoDesign.focusRegions = { frame };
        p.videoDesign.focusMode = FocusMode::Auto;
        PropertiesScreen s(p);
        FocusPanel panel(s.screen());
        QCOMPARE(panel.chips().size(), 2);
        QPushButton* chip = panel.chips().at(1);
        QVERIFY(chip->shortcut().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(chip)->text(QAccessible::Name),
            QStringLiteral("Q&A"));
    }

    // With more chips than the panel is wide, a plain wheel brings the last ones in.
    void wheelReachesTheLastChips()
    {
        PodProject p = speakersProject();
        for (int i = 0; i < 12; ++i) {
            FocusRegion frame;
            frame.name = QStringLiteral("ゲストの人物%1").arg(i + 1);
            p.videoDesign.focusRegions.append(frame);
        }
        p.videoDesign.focusMode = FocusMode::Auto;
        PropertiesScreen s(p);
        FocusPanel panel(s.screen());
        panel.resize(380, 900);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QPushButton* last = panel.chips().last();
        auto* strip
            = qobject_cast<QScrollArea*>(last->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(strip);
        QVERIFY(last->mapTo(strip->viewport(), QPoint()).x() > strip->viewport()->width());
        const QPointF at(strip->viewport()->rect().center());
        for (int i = 0; i < 40; ++i) {
            QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(strip->viewport(), &wheel);
        }
        QCOMPARE(strip->horizontalScrollBar()->value(), strip->horizontalScrollBar()->maximum());
        QVERIFY(last->mapTo(strip->viewport(), QPoint(last->width(), 0)).x()
            <= strip->viewport()->width());
    }

    // Face tracking

    void noMovieAlerts_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("withVideo");
        QTest::newRow("no video track") << true << false;
        QTest::newRow("never saved") << false << true;
    }
    void noMovieAlerts()
    {
        QFETCH(bool, saved);
        QFETCH(bool, withVideo);
        PodProject p = speakersProject();
        if (withVideo)
            p.videoTracks = { namedTrack(QStringLiteral("cam")) };
        p.videoDesign.focusRegions = { FocusRegion {} };
        PropertiesScreen s(p, saved);
        FocusPanel panel(s.screen());
        panel.rows().first()->trackingRow()->startButton()->click();
        QCOMPARE(s.screen().importError(), std::optional<QString>(QStringLiteral("対象カメラの動画が見つかりません")));
        QVERIFY(!s.screen().trackingRegionID());
        QCOMPARE(panel.rows().first()->trackingRow()->state(), FaceTrackingRowView::State::Idle);
    }

    void analysisShowsProgressThenStoresKeyframes()
    {
        ScriptedTracker tracker;
        tracker.reports = { 0.427, 0.999 };
        tracker.points = { { 1.5, 0.4, 0.5 }, { 2.5, 0.45, 0.5 }, { 3.0, 0.5, 0.5 } };
        facetracking::setTracker(tracker.function());
        PodProject p = speakersProject();
        VideoTrack cam = namedTrack(QStringLiteral("cam"));
        cam.offset = 2.0;
        p.videoTracks = { cam };
        FocusRegion a;
        a.rect = { 0.2, 0.2, 0.4, 0.4 };
        FocusRegion b;
        p.videoDesign.focusRegions = { a, b };
        PropertiesScreen s(p);
        FocusPanel panel(s.screen());
        FaceTrackingRowView* row = panel.rows().first()->trackingRow();
        row->startButton()->click();
        QCOMPARE(s.screen().trackingRegionID(), std::optional<QString>(a.id));
        QCOMPARE(row->state(), FaceTrackingRowView::State::Analysing);
        QVERIFY(!panel.rows().at(1)->trackingRow()->startButton()->isEnabled());
        QTRY_COMPARE(s.screen().trackingProgress(), 0.999);
        QCOMPARE(row->progressText(), QStringLiteral("顔を解析中… 99%"));
        QCOMPARE(tracker.moviePath, s.videoFolder() + QStringLiteral("/cam.mp4"));
        QCOMPARE(tracker.startX, 0.4);
        QCOMPARE(tracker.startY, 0.4);
        QCOMPARE(tracker.interval, 0.5);
        saveScreenshot(&panel, QStringLiteral("face-tracking-progress"), 400);

        tracker.go.release();
        QTRY_VERIFY(!s.screen().trackingRegionID());
        const QList<FocusKeyframe> track = *s.project().videoDesign.focusRegions.first().faceTrack;
        QCOMPARE(track.size(), 2); // 1.5 s lies before the audio start
        QCOMPARE(track.at(0).t, 0.5);
        QCOMPARE(track.at(1).t, 1.0);
        QCOMPARE(row->state(), FaceTrackingRowView::State::Tracked);
        QCOMPARE(row->trackedText(), QStringLiteral("顔に自動追従中(2点)"));
        QCOMPARE(s.undo.count(), 1);
        saveScreenshot(&panel, QStringLiteral("face-tracking-done"), 400);

        row->clearButton()->click();
        QCOMPARE(row->state(), FaceTrackingRowView::State::Idle);
        s.undo.undo();
        QCOMPARE(row->state(), FaceTrackingRowView::State::Tracked);
        s.undo.undo();
        QVERIFY(!s.project().videoDesign.focusRegions.first().faceTrack);
    }

    void progressPercentTruncates()
    {
        ScriptedTracker tracker;
        tracker.reports = { 0.427 };
        facetracking::setTracker(tracker.function());
        PodProject p = speakersProject();
        p.videoTracks = { namedTrack(QStringLiteral("cam")) };
        p.videoDesign.focusRegions = { FocusRegion {} };
        PropertiesScreen s(p);
        FocusPanel panel(s.screen());
        panel.rows().first()->trackingRow()->startButton()->click();
        QTRY_COMPARE(panel.rows().first()->trackingRow()->progressText(), QStringLiteral("顔を解析中… 42%"));
        tracker.go.release();
        QTRY_VERIFY(!s.screen().trackingRegionID());
        // An empty result removes the track.
        QVERIFY(!s.project().videoDesign.focusRegions.first().faceTrack);
        QCOMPARE(s.undo.count(), 1);
    }

    void failureAlertsAndLeavesTheProject()
    {
        ScriptedTracker tracker;
        tracker.failure = QStringLiteral("顔が見つかりませんでした。人物がはっきり写っている動画で試してください。");
        facetracking::setTracker(tracker.function());
        PodProject p = speakersProject();
        p.videoTracks = { namedTrack(QStringLiteral("cam")) };
        p.videoDesign.focusRegions = { FocusRegion {} };
        PropertiesScreen s(p);
        const PodProject before = s.project();
        facetracking::startFaceTracking(s.screen(), p.videoDesign.focusRegions.first().id);
        tracker.go.release();
        QTRY_VERIFY(!s.screen().trackingRegionID());
        QCOMPARE(s.screen().importError(), std::optional<QString>(tracker.failure));
        QCOMPARE(s.project(), before);
        QCOMPARE(s.undo.count(), 0);
    }

    void realTrackerFollowsAPannedFace()
    {
        PodProject p = speakersProject();
        FocusRegion frame;
        frame.name = QStringLiteral("人物1");
        frame.rect = { 0.0, 0.2, 0.3, 0.5 }; // centred on the face at the start
        p.videoDesign.focusRegions = { frame };
        p.videoDesign.focusMode = FocusMode::Auto;
        PropertiesScreen s(p);
        QDir().mkpath(s.videoFolder());
        QVERIFY(panningFaceMovie(s.videoFolder() + QStringLiteral("/pan.mp4"), 4.0));
        s.document.updateProject(nullptr, [](PodProject& p) {
            p.videoTracks = { namedTrack(QStringLiteral("カメラ"), QStringLiteral("pan.mp4")) };
        });
        FocusPanel panel(s.screen());
        FaceTrackingRowView* row = panel.rows().first()->trackingRow();
        row->startButton()->click();
        QCOMPARE(row->state(), FaceTrackingRowView::State::Analysing);
        QTRY_VERIFY_WITH_TIMEOUT(!s.screen().trackingRegionID(), 60000);
        QVERIFY(!s.screen().importError());
        const QList<FocusKeyframe> track = *s.project().videoDesign.focusRegions.first().faceTrack;
        QVERIFY2(track.size() >= 6, qPrintable(QString::number(track.size())));
        QVERIFY(track.last().x > track.first().x);
        QCOMPARE(row->trackedText(), QStringLiteral("顔に自動追従中(%1点)").arg(track.size()));
        saveScreenshot(&panel, QStringLiteral("face-tracking-real"), 400);
    }

    void deletedFrameOrClosedScreenNeverCrash()
    {
        ScriptedTracker tracker;
        tracker.points = { { 0.5, 0.5, 0.5 } };
        facetracking::setTracker(tracker.function());
        PodProject p = speakersProject();
        p.videoTracks = { namedTrack(QStringLiteral("cam")) };
        FocusRegion kept;
        FocusRegion deleted;
        p.videoDesign.focusRegions = { kept, deleted };
        PropertiesScreen s(p);

        // The frame deleted meanwhile: the result is dropped, one empty step remains.
        facetracking::startFaceTracking(s.screen(), deleted.id);
        s.document.updateProject(nullptr, [&](PodProject& p) { p.videoDesign.focusRegions.removeLast(); });
        tracker.go.release();
        QTRY_VERIFY(!s.screen().trackingRegionID());
        QCOMPARE(s.project().videoDesign.focusRegions.size(), 1);
        QVERIFY(!s.screen().importError());

        // The screen closed meanwhile: the result still lands in the document.
        facetracking::startFaceTracking(s.screen(), kept.id);
        s.view.reset();
        tracker.go.release();
        QTRY_VERIFY(s.project().videoDesign.focusRegions.first().faceTrack.has_value());
    }
};

QUILTRA_TEST_MAIN(FocusPanelTest)
#include "tst_FocusPanel.moc"
