/*
 * Puts a real ProjectView over a fixture window and checks which parts it shows, how large they
 * are and how it follows the project, the editor mode, the theme and pipeline runs. A typical test
 * builds a WindowFixture, wraps its model in a Screen, changes the document or model and reads the
 * view's state back. The fixture must come first, since the view works on its model and has to be
 * destroyed before it. Plain checks after a change expect the view to follow at once; QTRY checks
 * and waits leave the event loop time for layout, fades and background work.
 */
#include "EditorFixture.h"
#include "editor/EditorLayout.h"
#include "editor/PipelineOverlayView.h"
#include "editor/DraggableFABCluster.h"
#include "editor/EditorFAB.h"
#include "editor/JogWheel.h"
#include "editor/ProjectView.h"
#include "editor/TranscribePromptView.h"
#include "editor/TopicSideDrawer.h"
#include "editor/TranscribingView.h"
#include "support/FakeLanguageModelServer.h"
#include "support/TestMain.h"
#include "transcription/PipelineProgress.h"
#include "ui/AlertDialog.h"
#include "ui/AppErrorAlert.h"
#include "ui/AppTheme.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/TourAnchors.h"

#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

namespace
{

// A shown ProjectView over the fixture's model. It takes the fixture by reference, so the fixture
// must be declared before the Screen and outlive it.
struct Screen {
    // The default 1100 by 760 gives the wide layout; tests of the compact layout pass a narrower
    // size or resize the view later.
    explicit Screen(WindowFixture& w, QSize size = QSize(1100, 760))
        : view(*w.model, anchors)
    {
        view.resize(size);
        view.show();
        // Geometry and visibility are dependable only once the window is exposed. By default a
        // failing QVERIFY returns from this constructor alone, so the calling test records the
        // failure but carries on.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
    }
    // Declared before the view because members are built in this order and the view's constructor
    // is handed the anchors.
    TourAnchors anchors;
    ProjectView view;
};

// Does nothing unless the environment variable names a folder, so ordinary runs write no files.
// The result of save() is ignored: a picture that can't be written does not fail a test.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Appends the tracks to those already in the project and sets the export aspect in the same
// update, so the view never sees the new tracks with the old aspect.
void addVideo(WindowFixture& w, int count, VideoExportOptions::Aspect aspect)
{
    w.document.updateProject(nullptr, [&](PodProject& p) {
        p.videoExport.aspect = aspect;
        for (int i = 0; i < count; ++i)
            p.videoTracks.append(VideoTrack());
    });
}

} // namespace

// The tests share no members: each one builds its own fixture, so they can run alone or in any
// order. Functions ending in _data feed the rows to the test of the same name.
class ProjectViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void previewHeight_data()
    {
        // The aspect travels as an int and is cast back to the enum in the test. A second portrait
        // camera raises the expected height from 380 to 446, so the camera count matters as well
        // as the aspect.
        QTest::addColumn<int>("aspect");
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("height");
        QTest::newRow("landscape") << int(VideoExportOptions::Aspect::Landscape) << 1 << 235;
        QTest::newRow("portrait") << int(VideoExportOptions::Aspect::Portrait) << 1 << 380;
        QTest::newRow("portrait, two cameras")
            << int(VideoExportOptions::Aspect::Portrait) << 2 << 446;
        QTest::newRow("square") << int(VideoExportOptions::Aspect::Square) << 1 << 330;
    }
    void previewHeight()
    {
        QFETCH(int, aspect);
        QFETCH(int, cameras);
        QFETCH(int, height);
        // Checks the pure calculation first. If that passes and the extent below differs, the
        // fault lies in how the view applies the height and not in the formula.
        QCOMPARE(
            EditorLayout::videoPreviewHeight(VideoExportOptions::Aspect(aspect), cameras), height);
        // And the narrow window lays it out so.
        WindowFixture w;
        addVideo(w, cameras, VideoExportOptions::Aspect(aspect));
        // A width of 560 is narrow enough for the compact layout, which the next check confirms
        // before the extent is compared; in the wide layout the extent is a column's width
        // instead.
        Screen s(w, QSize(560, 900));
        QVERIFY(s.view.isCompact());
        QCOMPARE(s.view.videoPreviewExtent(), height);
        if (cameras == 2)
            saveShot(s.view, QStringLiteral("08-compact-video"));
    }

    // The rows fit a share of 86 percent held between 280 and 380. A width of 400 gives 344; 200
    // would give 172 and is raised to 280; 1000 would give 860 and is cut to 380.
    void drawerWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("drawer");
        QTest::newRow("200 wide") << 200.0 << 280;
        QTest::newRow("400 wide") << 400.0 << 344;
        QTest::newRow("1000 wide") << 1000.0 << 380;
    }
    void drawerWidth()
    {
        QFETCH(double, width);
        QFETCH(int, drawer);
        QCOMPARE(EditorLayout::topicDrawerWidth(width), drawer);
    }

    // The same visible flag in the model shows the planner as a column in a wide window and as a
    // drawer in a narrow one; the two must never show together.
    void plannerIsAColumnOrADrawer()
    {
        WindowFixture w;
        w.model->setTopicPanelVisible(true);
        Screen s(w);
        QVERIFY(!s.view.isCompact());
        QVERIFY(s.view.showsTopicColumn());
        QVERIFY(!s.view.showsTopicDrawer());
        // The column's width is held by the widget around the planner, so the parent is measured
        // and not the slot's own widget.
        QCOMPARE(s.view.slotWidget(QStringLiteral("topicPlanner"))->parentWidget()->width(),
            EditorLayout::kTopicPlannerWidth);
        saveShot(s.view, QStringLiteral("06-wide-planner"));
        s.view.resize(400, 800);
        // The switch to compact may come a little after resize() returns, hence the retry. Once it
        // has happened, column and drawer must already have changed places, so the checks below
        // don't wait.
        QTRY_VERIFY(s.view.isCompact());
        QVERIFY(!s.view.showsTopicColumn());
        QVERIFY(s.view.showsTopicDrawer());
        // The same 344 that the 400 wide row of drawerWidth expects, now read from the laid-out
        // view.
        QCOMPARE(s.view.topicDrawerWidth(), 344);
        saveShot(s.view, QStringLiteral("07-compact-drawer"));
        w.model->setTopicPanelVisible(false);
        QVERIFY(!s.view.showsTopicDrawer());
    }

    // Walks one project from nothing to a track, to blocks, to video, checking after each step
    // which parts appear. The steps build on each other, so their order matters.
    void screensFollowTheProject()
    {
        // Passing false starts the project without a track; the fixtures made without an argument
        // skip the recording screen.
        WindowFixture w(false);
        Screen s(w);
        // No track: the recording screen, no editor parts.
        QVERIFY(s.view.showsRecordingScreen());
        QVERIFY(!s.view.showsFabCluster());
        QVERIFY(!s.view.showsModeBar());
        w.addTrack(QStringLiteral("take.wav"));
        QVERIFY(!s.view.showsRecordingScreen());
        QVERIFY(s.view.showsEmptyBlockArea());
        QVERIFY(!s.view.showsFabCluster());
        QVERIFY(!s.view.showsModeBar());
        // Without a video track the preview takes no room at all, so its extent is exactly 0.
        QCOMPARE(s.view.videoPreviewExtent(), 0);
        w.document.updateProject(
            nullptr, [](PodProject& p) { p.blocks = { speechBlock(0, 1, QStringLiteral("a")) }; });
        QVERIFY(!s.view.showsEmptyBlockArea());
        QVERIFY(s.view.showsFabCluster());
        // Design mode needs video; the mode stays and returns with it.
        w.model->setEditorMode(ProjectViewModel::EditorMode::design);
        QVERIFY(!s.view.showsDesignEditor());
        addVideo(w, 1, VideoExportOptions::Aspect::Landscape);
        QVERIFY(s.view.showsModeBar());
        QVERIFY(s.view.showsDesignEditor());
        // At the default width of 1100 the preview column has its base width; the extent is a
        // width here, unlike the height measured in the compact layout.
        w.model->setEditorMode(ProjectViewModel::EditorMode::blocks);
        QCOMPARE(s.view.videoPreviewExtent(), EditorLayout::kVideoColumnWidth);
        // A larger window gives the preview more room.
        s.view.resize(1920, 1000);
        // Comparing with the same function would also pass if it returned the base width, so the
        // next check makes sure the column really grew.
        QCOMPARE(s.view.videoPreviewExtent(), EditorLayout::videoColumnWidth(1920));
        QVERIFY(s.view.videoPreviewExtent() > EditorLayout::kVideoColumnWidth);
    }

    // The floating controls keep to the screen above the mixer and off what does not
    // scroll away: the video column in block mode; in design mode they rest in a strip
    // of their own under the design screen.
    void floatingControlsKeepOffFixedContent()
    {
        // Blocks and video are both needed: without blocks the cluster is not shown, and without
        // video there is neither a preview to avoid nor a design mode.
        WindowFixture w;
        w.document.updateProject(
            nullptr, [](PodProject& p) { p.blocks = { speechBlock(0, 1, QStringLiteral("a")) }; });
        addVideo(w, 1, VideoExportOptions::Aspect::Landscape);
        Screen s(w, QSize(1280, 800));
        DraggableFABCluster* cluster = s.view.fabCluster();
        QTRY_VERIFY(cluster->isVisible());
        // Gives a widget's rectangle in the view's coordinates. The slots can sit deep in nested
        // containers, so their own geometry() is relative to another parent and could not be
        // compared with the cluster's.
        const auto inView = [&](QWidget* widget) {
            return QRect(widget->mapTo(&s.view, QPoint()), widget->size());
        };
        QWidget* mixer = s.view.slotWidget(QStringLiteral("mixer"));
        // QRect::bottom() is the last row inside the rectangle, so strictly less still lets the
        // two touch: a cluster ending at row 99 may sit on a mixer that starts at row 100.
        QVERIFY(cluster->geometry().bottom() < inView(mixer).top());
        QVERIFY(!cluster->geometry().intersects(
            inView(s.view.slotWidget(QStringLiteral("videoPreview")))));
        saveShot(s.view, QStringLiteral("cluster-blocks"));

        w.model->setEditorMode(ProjectViewModel::EditorMode::design);
        QVERIFY(s.view.showsDesignEditor());
        QWidget* design = s.view.slotWidget(QStringLiteral("designEditor"));
        // The cluster moves to its strip some time after the mode changes. Waiting for both
        // conditions together avoids measuring it halfway through the move.
        QTRY_VERIFY(!cluster->geometry().intersects(inView(design))
            && cluster->geometry().bottom() < inView(mixer).top());
        // Built after the wait, so a failing check below prints the settled positions and not
        // those from before the move.
        const QString where = QStringLiteral("cluster %1,%2 %3x%4, design bottom %5, mixer top %6")
                                  .arg(cluster->x())
                                  .arg(cluster->y())
                                  .arg(cluster->width())
                                  .arg(cluster->height())
                                  .arg(inView(design).bottom())
                                  .arg(inView(mixer).top());
        // Not overlapping would also be true beside or above the design screen; this pins the
        // cluster underneath it.
        QVERIFY2(cluster->geometry().top() > inView(design).bottom(), qPrintable(where));
        QVERIFY2(cluster->geometry().right() < s.view.width(), qPrintable(where));
        QVERIFY2(cluster->geometry().bottom() < inView(mixer).top(), qPrintable(where));
        QVERIFY(cluster->fab()->playButton()->isVisible());
        QVERIFY(cluster->jogWheel()->isVisible());
        saveShot(s.view, QStringLiteral("cluster-design"));
        // Back in block mode it floats again, with its handle.
        w.model->setEditorMode(ProjectViewModel::EditorMode::blocks);
        // The handle marks the floating form. Its return, together with the hidden dock, shows
        // that the cluster has left the strip and not merely moved within it.
        QTRY_VERIFY(cluster->handle()->isVisible());
        QVERIFY(!s.view.slotWidget(QStringLiteral("controlsDock"))->isVisible());
        QTRY_VERIFY(!cluster->geometry().intersects(
            inView(s.view.slotWidget(QStringLiteral("videoPreview")))));
    }

    // Compares a fixture that has a file with a model built by hand around an empty package path.
    void promptNeedsAnAudioFile()
    {
        WindowFixture w;
        Screen s(w);
        QVERIFY(s.view.transcribePrompt()->button()->isEnabled());
        // A never-saved package has no file to point at.
        WindowFixture unsaved;
        // Same parts as the fixture's own model except for the empty path, which is what disables
        // the button. The fixture is declared first, so it outlives this model and the view.
        ProjectViewModel model({ unsaved.document, QString(), &unsaved.undo, unsaved.toast,
                                   unsaved.tour, *unsaved.defaults },
            unsaved.fakes.make());
        TourAnchors anchors;
        ProjectView view(model, anchors);
        // The view is never shown here; isEnabled() does not depend on visibility as long as no
        // parent has been disabled.
        QVERIFY(!view.transcribePrompt()->button()->isEnabled());
    }

    // Another theme picked while the empty block area shows: the prompt's button and the
    // waiting screen's bar take the new accent (they kept the colours they opened with).
    void emptyAreaFollowsAnotherTheme_data()
    {
        // Theme ids are passed as ints and cast back. Neither row ends on the theme it opens with,
        // so colours left over from the start would be noticed.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("green to candy") << int(ThemeID::green) << int(ThemeID::candy);
        QTest::newRow("candy to zorvai") << int(ThemeID::candy) << int(ThemeID::zorvai);
    }
    void emptyAreaFollowsAnotherTheme()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        WindowFixture w;
        // A settings file of its own inside the fixture's folder, so picking themes here does not
        // write into the fixture's defaults.
        Defaults settings(w.dir.filePath(QStringLiteral("theme-defaults.json")));
        ThemeManager themes(settings);
        themes.setThemeID(ThemeID(from));
        Screen s(w);
        // The first theme is already set when the view and theme root are built, so the later pick
        // is a real change and not the first colouring.
        new OrvantaThemeRoot(&s.view, themes);
        themes.setThemeID(ThemeID(to));
        // Lets the event loop run so that restyling posted by the theme change is done before the
        // colours are read.
        QTest::qWait(40);
        const AppTheme theme = AppTheme::forID(ThemeID(to));
        // Adds up the differences of the three channels and accepts a sum below 30: 10, 10 and 9
        // pass with 29, while 10, 10 and 10 do not. Exact equality would be too strict for a
        // colour read from a painted button.
        const auto near = [](const QColor& a, const QColor& b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue())
                < 30;
        };

        QPushButton* button = s.view.transcribePrompt()->button();
        // QColor::name() writes the hex digits in lower case, while a style sheet may hold either
        // case, so the search ignores case.
        QVERIFY2(button->styleSheet().contains(theme.accent.name(), Qt::CaseInsensitive),
            qPrintable(button->styleSheet()));
        // The style sheet is checked in any case; the painted face is sampled only when the button
        // is on screen.
        if (button->isVisible()) {
            const QImage face = button->grab().toImage();
            // Takes the middle column a few rows below the top edge: inside the face, but above
            // where a centred label is drawn.
            const QColor fill = face.pixelColor(face.width() / 2, 3);
            QVERIFY2(near(fill, theme.accent), qPrintable(fill.name()));
        }

        // The bar of a fraction is filled with the new light accent.
        auto* bar = s.view.transcribingView()->findChild<QProgressBar*>();
        QVERIFY(bar);
        QVERIFY2(bar->styleSheet().contains(theme.accentLight.name(), Qt::CaseInsensitive),
            qPrintable(bar->styleSheet()));
        saveShot(s.view, QStringLiteral("empty-area-switched-") + themeid::rawValue(ThemeID(to)));
        themes.setThemeID(ThemeID::green);
    }

    // The greeting's clap symbol is drawn in the accent of a theme picked later.
    void greetingSymbolFollowsAnotherTheme()
    {
        WindowFixture w;
        Defaults settings(w.dir.filePath(QStringLiteral("theme-defaults.json")));
        ThemeManager themes(settings);
        themes.setThemeID(ThemeID::green);
        Screen s(w);
        new OrvantaThemeRoot(&s.view, themes);
        themes.setThemeID(ThemeID::candy);
        QTest::qWait(40);
        QLabel* clap = nullptr;
        // The symbol is recognised as the label that carries a pixmap. Should there be several,
        // the last one found is used, so another picture on the card would need a closer test.
        for (QLabel* label : s.view.pipelineOverlay()->greetingCard()->findChildren<QLabel*>())
            if (!label->pixmap().isNull())
                clap = label;
        QVERIFY(clap);
        const QImage picture = clap->pixmap().toImage();
        QColor ink;
        // Looks for the first fully opaque pixel, row by row. Edge pixels are partly transparent
        // and their stored colour can be rounded, so they would not match exactly. The outer loop
        // stops once ink is valid, as a default QColor is not.
        for (int y = 0; y < picture.height() && !ink.isValid(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (picture.pixelColor(x, y).alpha() == 255) {
                    ink = picture.pixelColor(x, y);
                    break;
                }
        QVERIFY(ink.isValid());
        QCOMPARE(ink.rgb(), AppTheme::forID(ThemeID::candy).accentBright.rgb());
        themes.setThemeID(ThemeID::green);
    }

    // The drawer's title and the line under it take the ink of a theme picked later.
    void topicDrawerHeaderFollowsAnotherTheme()
    {
        WindowFixture w;
        Defaults settings(w.dir.filePath(QStringLiteral("theme-defaults.json")));
        ThemeManager themes(settings);
        themes.setThemeID(ThemeID::zorvai);
        // The drawer is tested on a plain host widget, without a ProjectView, so the theme root is
        // the only thing that can bring the new colours to it.
        QWidget host;
        host.resize(400, 500);
        auto* drawer = new TopicSideDrawer(&host);
        drawer->setOpen(true);
        new OrvantaThemeRoot(&host, themes);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        themes.setThemeID(ThemeID::green);
        QTest::qWait(40);
        // The title is found by its text; changing that text in the drawer needs the same change
        // here.
        QLabel* title = nullptr;
        for (QLabel* label : drawer->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("トピック"))
                title = label;
        QVERIFY(title);
        QCOMPARE(title->palette().color(QPalette::WindowText), AppTheme::forID(ThemeID::green).ink);
        // A second switch catches a header that is recoloured once and then keeps those colours.
        themes.setThemeID(ThemeID::candy);
        QTest::qWait(40);
        QCOMPARE(title->palette().color(QPalette::WindowText), AppTheme::forID(ThemeID::candy).ink);
        themes.setThemeID(ThemeID::green);
    }

    // Follows the prompt's button through to the end of a run: one file call to the fakes, and
    // blocks in place of the empty area.
    void promptStartsTheDeviceRun()
    {
        WindowFixture w;
        Screen s(w);
        // The spy must exist before the click, or the end of a quick run could be missed. wait()
        // counts emissions from then on, so the run has to end from the event loop and not inside
        // the click itself.
        QSignalSpy ended(w.model.get(), &ProjectViewModel::pipelineRunEnded);
        QTest::mouseClick(s.view.transcribePrompt()->button(), Qt::LeftButton);
        QVERIFY(ended.wait(20000));
        QCOMPARE(w.fakes.fileCalls, 1);
        QVERIFY(!s.view.showsEmptyBlockArea());
    }

    // Sets the transcription state directly, with no run behind it, so texts and visibility can be
    // checked without racing a real one.
    void transcribingShowsStatusAndElapsedTime()
    {
        WindowFixture w;
        Screen s(w);
        w.model->transcription().setWorking(true);
        QVERIFY(s.view.showsTranscribing());
        TranscribingView* view = s.view.transcribingView();
        QCOMPARE(view->statusText(), QStringLiteral("文字起こし中…"));
        // The prefix stops before the last digit of the seconds, so 0:00 to 0:09 are accepted and
        // a slow machine does not break the test.
        QVERIFY(view->elapsedText().startsWith(QStringLiteral("経過 0:0")));
        QVERIFY(view->elapsedText().endsWith(QStringLiteral(" ・ 端末内で処理中")));
        // With no progress fraction reported there is no percentage to show; the text must be
        // empty, not 0 percent.
        QVERIFY(view->percentText().isEmpty());
        QVERIFY(!view->showsStreamingPanel());
        w.model->transcription().setStatusText(QStringLiteral("音声を準備しています…"));
        QCOMPARE(view->statusText(), QStringLiteral("音声を準備しています…"));
        w.model->transcription().setWorking(false);
        QVERIFY(!s.view.showsTranscribing());
    }

    void overlayOpensWithTheGreeting()
    {
        WindowFixture w;
        // Blocks already: showing the window starts no automatic run.
        w.document.updateProject(
            nullptr, [](PodProject& p) { p.blocks = { speechBlock(0, 1, QStringLiteral("a")) }; });
        Screen s(w);
        PipelineOverlayView* overlay = s.view.pipelineOverlay();
        QVERIFY(!overlay->isVisible());
        w.model->pipeline().start();
        QVERIFY(overlay->isVisible());
        QVERIFY(overlay->isShowingGreeting());
        // The corner lies outside the greeting card, so the click lands on the dim. On the
        // greeting it moves on to the progress card; repeated there, it must not close anything.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!overlay->isShowingGreeting());
        // A click on the progress card's dim changes nothing.
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!overlay->isShowingGreeting());
        QVERIFY(w.model->pipeline().isActive());
        w.model->pipeline().finish(0);
        // The overlay stays up for a while after the run finishes, so its disappearance is awaited
        // and not checked at once.
        QVERIFY(QTest::qWaitFor([&] { return !overlay->isVisible(); }, 5000));
    }

    // While the AI steps wait on a model that never answers, キャンセル closes the run
    // and the dim lets the next click through to the editor.
    void cancelFreesTheEditorFromASilentModel()
    {
        WindowFixture w;
        FakeLanguageModelServer fake;
        // The server takes the request but returns no response, which leaves the step waiting for
        // as long as the test needs.
        fake.answer = [](const FakeLanguageModelServer::Request&) {
            return FakeHttpServer::Response::none();
        };
        // The address has to be in the defaults before the model is attached, and the model must
        // be available before the window is shown, so that a run can reach the AI steps.
        fake.configure(*w.defaults);
        const std::shared_ptr<LanguageModel> model = attachLanguageModel(w);
        QTRY_VERIFY(model->isAvailable());
        Screen s(w);
        PipelineProgress& progress = w.model->pipeline();
        // Showing a window without blocks may start a run by itself. The short wait lets that
        // happen, and a run is started by hand only if none is active.
        QTest::qWait(50);
        if (!progress.isActive())
            w.model->startPipeline(false);
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The topics step depends on the silent model, so running here means the earlier
                // transcription is done and the pipeline is now stuck waiting.
                return progress.statusOf(PipelineProgress::Step::topics)
                    == PipelineProgress::Status::running;
            },
            20000));
        progress.hideGreeting();
        PipelineOverlayView* overlay = s.view.pipelineOverlay();
        QPushButton* cancel = overlay->cancelButton();
        QTRY_VERIFY(cancel->isVisible());
        QCOMPARE(cancel->text(), QStringLiteral("キャンセル"));
        QTest::qWait(500); // the fade-in
        saveShot(s.view, QStringLiteral("pipeline-cancel"));
        // The dim takes clicks while the run is up.
        const QPoint corner(5, 5);
        // childAt() returns the deepest widget at a point; getting the overlay itself proves that
        // the dim, and no card on it, would receive the click.
        QCOMPARE(s.view.childAt(corner), overlay);

        QTest::mouseClick(cancel, Qt::LeftButton);
        // One second is far too short for a timeout of the model request, so this passes only if
        // cancelling does not wait for the answer.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isActive(), 1000);
        QWidget* under = s.view.childAt(corner);
        // A click may neither hit the overlay nor anything inside it, hence both conditions.
        QVERIFY(under != overlay && !overlay->isAncestorOf(under));
        // Cancelling gives up the waiting steps but keeps what the transcription has already put
        // into the project.
        QCOMPARE(w.document.project().blocks, w.fakes.transcript);
    }

    // Runs the error both ways: set in the model it opens the alert, and closing the alert clears
    // it in the model, so the same error can't come up again.
    void errorsShowInTheAlert()
    {
        WindowFixture w;
        Screen s(w);
        w.model->showError(QStringLiteral("読み込めませんでした"));
        AppErrorAlert* alert = s.view.errorAlert();
        QVERIFY(alert->isPresented());
        QCOMPARE(AppErrorAlert::titleFor(alert->error()), QStringLiteral("うまくいきませんでした"));
        // Closing the alert empties the window's error.
        alert->setPresented(false);
        QVERIFY(!w.model->appError());
    }
};

// The moc include that follows is required because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QUILTRA_TEST_MAIN(ProjectViewTest)
#include "tst_ProjectView.moc"
