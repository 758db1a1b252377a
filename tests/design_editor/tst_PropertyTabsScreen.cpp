/*
 * Builds the whole design screen around a sample project and drives it through its property tabs,
 * a theme change and two failures that end in an alert. FullScreen owns the document, player, undo
 * stack and both views; the tests change the document or call the tab actions and then look at the
 * widgets. Since the widgets react through the event loop, steps are followed by short waits.
 * Screenshots are written along the way when a folder for them is set in the environment, and they
 * decide nothing about pass or fail.
 */
#include "PropertyTabsFixture.h"
#include "design_editor/CaptionParts.h"
#include "design_editor/DesignEditorParts.h"
#include "design_editor/DesignPropertiesView.h"
#include "design_editor/FaceTrackingRun.h"
#include "design_editor/PropertyTabParts.h"
#include "design_editor/LayoutDecorActions.h"
#include "design_editor/VideoDesignScreenView.h"
#include "support/TestMain.h"
#include "platform/Defaults.h"
#include "ui/AlertDialog.h"
#include "ui/ThemeManager.h"

#include <QFile>
#include <QLabel>
#include <QToolButton>

#include <memory>

namespace
{

using Tab = VideoDesignView::ControlTab;

// Both calls fill the same struct, and it has to be complete before it goes to the VideoDesignView
// constructor.
DesignEditorParts allParts()
{
    DesignEditorParts parts;
    fillCaptionParts(parts);
    installPropertyTabParts(parts);
    return parts;
}

// The whole design screen, as the window shows it.
struct FullScreen {
    // The order of the members matters, as they are destroyed from the last to the first. The
    // outer view uses the screen, and the screen uses the document, player and undo stack, so the
    // views have to be declared after what they use.
    QTemporaryDir folder;
    QuiltraDocument document;
    PlaybackEngine player;
    QUndoStack undo;
    QString packagePath;
    std::unique_ptr<VideoDesignView> screen;
    std::unique_ptr<VideoDesignScreenView> view;

    FullScreen(const PodProject& project, bool saved)
    {
        document.replaceProject(project, nullptr);
        // Without saving, packagePath stays empty, and that is how the screen is told that the
        // project has no package yet.
        if (saved) {
            packagePath = folder.filePath(QStringLiteral("Show.quiltra"));
            document.save(packagePath);
        }
        screen = std::make_unique<VideoDesignView>(
            document, player, packagePath, &undo, nullptr, allParts());
        view = std::make_unique<VideoDesignScreenView>(*screen);
        // Dressed as the window dresses it.
        view->setPalette(OrvantaThemeRoot::paletteFor(AppTheme::current()));
        view->setFont(OrvantaThemeRoot::themedFont(view->font(), AppTheme::current()));
        view->setAutoFillBackground(true);
        view->resize(1280, 900);
        view->show();
        // Gives the event loop time to show the window and lay it out before a test looks at it.
        QTest::qWait(100);
    }
};

void save(QWidget* widget, const QString& name)
{
    // With the variable unset the function returns before its wait, so ordinary runs write no
    // pictures and lose no time here.
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(150);
    widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

AlertDialog* waitAlert(VideoDesignScreenView& view)
{
    (void)QTest::qWaitFor([&] { return view.alert() && view.alert()->isVisible(); }, 5000);
    // The outcome of the wait is not used. If no alert appears within five seconds, this can
    // return null, which alertShows turns into a failed check.
    return view.alert();
}

bool alertShows(AlertDialog* alert, const QString& text)
{
    if (!alert)
        return false;
    // Searches all labels below the alert for a part of their text, so the caller need not know
    // which label holds the title and which the message.
    for (QLabel* label : alert->findChildren<QLabel*>()) {
        if (label->text().contains(text))
            return true;
    }
    return false;
}

PodProject showcase(const QString& folder)
{
    PodProject p;
    p.name = QStringLiteral("ラジオ第12回");
    p.blocks = { speechBlock(0, 6, QStringLiteral("こんにちは、今日はよろしくお願いします"), QStringLiteral("A")),
        speechBlock(6, 12, QStringLiteral("こちらこそ、楽しみにしていました"), QStringLiteral("B")),
        speechBlock(12, 70, QStringLiteral("最初の話題は新しい機材です"), QStringLiteral("A")),
        speechBlock(70, 130, QStringLiteral("次はおたよりのコーナー"), QStringLiteral("B")) };
    BlockGroup first;
    first.title = QStringLiteral("オープニング");
    // Groups refer to blocks by id, so the blocks have to be in place first.
    first.blockIDs = { p.blocks.at(0).id, p.blocks.at(1).id };
    BlockGroup second;
    second.title = QStringLiteral("機材の話");
    second.blockIDs = { p.blocks.at(2).id, p.blocks.at(3).id };
    p.groups = { first, second };
    // Three tracks, because the first is the main picture: a wipe on the second then leaves one to
    // offer.
    p.videoTracks = { namedTrack(QStringLiteral("メインカメラ")), namedTrack(QStringLiteral("ゲスト")),
        namedTrack(QStringLiteral("資料映像")) };
    // Both words occur in the blocks above, in the third and the fourth.
    p.videoDesign.emphasisWords = { QStringLiteral("機材"), QStringLiteral("おたより") };
    p.videoDesign.emphasisMarker = true;
    Q_UNUSED(folder);
    return p;
}

} // namespace

class PropertyTabsScreenTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row. The tracker is set through a
    // free function and not through a screen, so it is not tied to the life of one FullScreen.
    void cleanup() { facetracking::setTracker({}); }

    void eachTabInTheScreen()
    {
        // The project is saved because adding the stamp below takes a package path.
        FullScreen s(showcase(QString()), true);
        VideoDesignView& screen = *s.screen;
        // A wipe on the second track leaves the third's button.
        screen.addWipeOverlay(s.document.project().videoTracks.at(1));
        QCOMPARE(s.document.project().videoDesign.videoOverlays.size(), 1);
        screen.setControlTab(Tab::Layout);
        save(s.view.get(), QStringLiteral("screen-layout-wipe"));

        const QString png = s.folder.filePath(QStringLiteral("stamp.png"));
        QImage stamp(120, 80, QImage::Format_ARGB32);
        stamp.fill(QColor(250, 190, 60));
        // The picture has to be on disk before addForegroundItem, which is given its path.
        QVERIFY(stamp.save(png));
        const OverlayItem item = s.document.addForegroundItem(png, s.packagePath, &s.undo);
        layoutdecor::setItemRotation(s.document, item.id, 45.7);
        screen.setControlTab(Tab::Decor);
        save(s.view.get(), QStringLiteral("screen-decor-item"));

        screen.setControlTab(Tab::Text);
        save(s.view.get(), QStringLiteral("screen-text-tab"));

        s.document.updateProject(&s.undo, [](PodProject& p) {
            FocusRegion a;
            a.name = QStringLiteral("人物1");
            a.speaker = QStringLiteral("A");
            FocusRegion b;
            b.name = QStringLiteral("人物2");
            b.speaker = QStringLiteral("B");
            // Only the second frame has a face track, so the screenshot shows a frame with one
            // beside a frame without.
            b.faceTrack = QList<FocusKeyframe> { { 0, 0.5, 0.5 }, { 0.5, 0.52, 0.5 } };
            p.videoDesign.focusRegions = { a, b };
            p.videoDesign.focusMode = FocusMode::Auto;
        });
        screen.setControlTab(Tab::Focus);
        save(s.view.get(), QStringLiteral("screen-focus-tab"));
    }

    // Another theme picked while the screen is open: the panels' texts take its ink
    // (the dark theme's pale ink stayed on the light theme's pale cards).
    void anotherThemeRestylesThePanels_data()
    {
        QTest::addColumn<int>("tab");
        for (Tab tab : { Tab::Layout, Tab::Decor, Tab::Text, Tab::Focus })
            QTest::newRow(qPrintable(VideoDesignView::rawValue(tab))) << int(tab);
    }
    void anotherThemeRestylesThePanels()
    {
        QFETCH(int, tab);
        Defaults defaults;
        ThemeManager themes(defaults);
        // Set before FullScreen is built, since its constructor takes palette and font from the
        // current theme.
        themes.setThemeID(ThemeID::green);
        PodProject p = showcase(QString());
        FocusRegion frame;
        frame.name = QStringLiteral("人物1");
        p.videoDesign.focusRegions = { frame };
        p.videoDesign.focusMode = FocusMode::Auto;
        FullScreen s(p, true);
        // The one object here that is handed both the view and the theme manager, so it has to
        // exist before the theme is switched.
        new OrvantaThemeRoot(s.view.get(), themes);
        s.screen->setControlTab(Tab(tab));
        QTest::qWait(50);
        DesignPropertiesView* properties = s.view->findChild<DesignPropertiesView*>();
        QVERIFY(properties);
        const QRgb greenInk = AppTheme::green().ink.rgb();
        // Collects the texts of labels that still have the green theme's ink. Returning texts and
        // not a count makes a failure name the labels. isVisibleTo leaves out labels hidden inside
        // the panels.
        const auto palePanelTexts = [&] {
            QStringList out;
            for (QLabel* label : properties->findChildren<QLabel*>()) {
                if (label->isVisibleTo(properties) && !label->text().isEmpty()
                    && label->palette().color(QPalette::WindowText).rgb() == greenInk)
                    out << label->text();
            }
            return out;
        };
        // Proves that the search finds something under the first theme; otherwise the empty list
        // expected after the switch would prove nothing.
        QVERIFY(!palePanelTexts().isEmpty());
        themes.setThemeID(ThemeID::candy);
        QTest::qWait(50);
        QCOMPARE(palePanelTexts(), QStringList());
        // The canvas's reset button under the panels too.
        auto* reset = s.view->findChild<QToolButton*>(QStringLiteral("resetButton"));
        QVERIFY(reset);
        // This button's colour is looked for in its style sheet, so a check of the palette like
        // the one above would not cover it.
        QVERIFY2(reset->styleSheet().contains(AppTheme::candy().ink.name()),
            qPrintable(reset->styleSheet()));
        save(s.view.get(),
            QStringLiteral("screen-candy-after-green-") + VideoDesignView::rawValue(Tab(tab)));
        // Returns to the theme the test began with. Rows set green themselves at their start, so
        // they do not depend on this line.
        themes.setThemeID(ThemeID::green);
    }

    void unsavedWipeImportAlerts()
    {
        FullScreen s(showcase(QString()), false);
        const QString movie = s.folder.filePath(QStringLiteral("guest.mp4"));
        QVERIFY(fixtures::video(movie, 0.3, 160, 120, false));
        s.screen->setControlTab(Tab::Layout);
        s.screen->setVideoImportBusy(true);
        // Called directly, with no file dialog in between. The movie itself exists, which leaves
        // the missing package as the reason for the alert.
        layoutdecor::importOverlayVideo(*s.screen, movie);
        AlertDialog* alert = waitAlert(*s.view);
        QVERIFY(alertShows(alert, QStringLiteral("先にプロジェクトを保存してください")));
        save(s.view.get(), QStringLiteral("screen-unsaved-alert"));
        // alertShows is false for a null alert and the check above would have ended the test, so
        // alert points to a dialog here.
        save(alert, QStringLiteral("alert-unsaved"));
    }

    void trackingWithoutVideoAlerts()
    {
        PodProject p = showcase(QString());
        // The project is saved but has no tracks, so the alert is about the missing video and not
        // about a missing package.
        p.videoTracks.clear();
        FocusRegion frame;
        frame.name = QStringLiteral("人物1");
        p.videoDesign.focusRegions = { frame };
        FullScreen s(p, true);
        s.screen->setControlTab(Tab::Focus);
        facetracking::startFaceTracking(*s.screen, frame.id);
        AlertDialog* alert = waitAlert(*s.view);
        QVERIFY(alertShows(alert, QStringLiteral("対象カメラの動画が見つかりません")));
        save(s.view.get(), QStringLiteral("screen-no-camera-alert"));
        save(alert, QStringLiteral("alert-no-camera"));
    }
};

QUILTRA_TEST_MAIN(PropertyTabsScreenTest)
#include "tst_PropertyTabsScreen.moc"
