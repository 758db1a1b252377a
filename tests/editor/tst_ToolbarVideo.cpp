/*
 * Drives the toolbar's video work inside a real editor window, from importing a movie through clap
 * sync and the options sheet to the saved export. Editor builds a project on a 20 s tone, puts the
 * toolbar into the window's slot and reaches commands through the tools menu or the bar itself.
 * Generated movies carry a clap at a known time, so the expected offsets can be worked out by
 * hand. Imports, syncs and exports finish later than the call that starts them, so the tests wait
 * for a toast, an error or a state before they compare. Completion events are gathered in
 * m_completions.
 */
#include "EditorFixture.h"
#include "WindowFinders.h"
#include "editor/ProjectView.h"
#include "editor/toolbar/ToolsPanel.h"
#include "editor/toolbar/TransportBar.h"
#include "editor/toolbar/TransportBarView.h"
#include "editor/toolbar/VideoExport.h"
#include "editor/toolbar/VideoExportOptionsSheet.h"
#include "platform/AppPaths.h"
#include "platform/UsageEvents.h"
#include "platform/media/VideoReader.h"
#include "support/TestMain.h"
#include "ui/AppTheme.h"
#include "ui/SegmentedControl.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/TourAnchors.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

namespace
{

// A camera movie: red picture, silent sound with one hand clap at clapAt seconds.
// The sound runs at 96 kHz so that the clap finder's 1024-sample windows fall on it.
bool clapMovie(const QString& path, double clapAt, double seconds, bool withVideo = true)
{
    // The sound is zero except for 0.08 s from clapAt on. There it is noise between −0.9 and 0.9
    // that fades as exp(−60t), so it starts at full strength and is down to under 1 % (exp(−4.8))
    // when the window closes. The sharp start is what makes the time well defined. The first arg
    // fills each %1, the second %2.
    const QString clap = QStringLiteral(
        "aevalsrc='if(gte(t,%1)*lt(t,%1+0.08),(random(0)*2-1)*0.9*exp(-(t-%1)*60),0)':s=96000:d=%2")
                             .arg(clapAt)
                             .arg(seconds);
    QStringList args { "-v", "error", "-y" };
    // The picture is the first input when there is one. Without it neither this input nor the
    // video codec options below are passed, and the result is a file with sound alone.
    if (withVideo)
        args << "-f"
             << "lavfi"
             << "-i" << QStringLiteral("color=c=red:s=320x180:r=30:d=%1").arg(seconds);
    args << "-f"
         << "lavfi"
         << "-i" << clap;
    if (withVideo)
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-pix_fmt"
             << "yuv420p";
    // With two inputs, -shortest ends the movie with the shorter stream, so picture and sound stop
    // together.
    args << "-c:a"
         << "aac"
         << "-b:a"
         << "256k"
         << "-shortest" << path;
    return fixtures::run(QStringLiteral("ffmpeg"), args);
}

// The label is the same for each marker, since the tests tell markers apart by time and kind.
Marker marker(double time, MarkerKind kind)
{
    Marker m;
    m.time = time;
    m.kind = kind;
    m.label = QStringLiteral("m");
    return m;
}

QString toastText(WindowFixture& w)
{
    return w.toast.current() ? w.toast.current()->text : QString();
}

QString cause(WindowFixture& w)
{
    return w.model->appError() ? w.model->appError()->cause : QString();
}

// Lists matching files in the temporary folder, which the tests share. A check for leftovers
// therefore uses a prefix of its own or compares with a listing taken before.
QStringList tempFiles(const QString& pattern)
{
    return QDir(AppPaths::temporaryFolder()).entryList({ pattern }, QDir::Files);
}

// The editor window with the toolbar in its slot; the recording is a 20 s tone.
struct Editor {
    // The order matters: the recording and the project are in place before the window is built on
    // the model. The slot function stores the toolbar it creates in view, so bar() and row() can
    // be used only once ProjectView has called it. The two blocks cover just the first 3 s of the
    // 20 s recording, while the clap marker at 12 s lies beyond them.
    Editor()
    {
        fixtures::tone(
            w.packagePath + QStringLiteral("/Audio/take.wav"), 20.0, 440.0, 48000, 1, 0.2);
        w.document.updateProject(nullptr, [](PodProject& p) {
            p.name = QStringLiteral("第12回");
            p.blocks = { speechBlock(0, 1.5, QStringLiteral("はじめまして")),
                speechBlock(1.5, 3, QStringLiteral("よろしくお願いします")) };
            p.markers = { marker(0.0, MarkerKind::Topic), marker(12.0, MarkerKind::Clap) };
        });
        ProjectView::Slots slots;
        slots.toolbar = [this](ProjectViewModel& model, QWidget* parent) -> QWidget* {
            view = new TransportBarView(model, {}, parent);
            return view;
        };
        window = std::make_unique<ProjectView>(*w.model, anchors, slots);
        window->resize(1100, 700);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    TransportBar& bar() { return view->bar(); }
    // Fills the menu again on each call, because texts and enabled states follow the project: a
    // row can appear after an import or change its offset after a sync. The result is null when no
    // row has this text, and a pointer from an earlier call should not be kept across a refill.
    QAction* row(const QString& text)
    {
        view->populateToolsMenu();
        return findAction(view->toolsMenu(), text);
    }
    // popup() returns at once, unlike exec(), so the test goes on while the menu is open; the
    // short wait lets it paint before the shot.
    void shotWithMenu(const QString& name)
    {
        view->populateToolsMenu();
        QMenu* video = findAction(view->toolsMenu(), QStringLiteral("ビデオ"))->menu();
        video->popup(view->mapToGlobal(view->toolsButton()->geometry().bottomLeft()));
        QTest::qWait(50);
        saveShot(*video, name);
        video->hide();
    }
    // Goes the user's way: the menu row opens the file dialog, which is found by its object name.
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    // Success means that the project has a video track within 60 s, so this tells something only
    // when the project had none before; without a dialog the result is false.
    bool importMovie(const QString& movie)
    {
        row(QStringLiteral("動画を取り込み…"))->trigger();
        QFileDialog* dialog = openWindow<QFileDialog>(
            [](QFileDialog* d) { return d->objectName() == QStringLiteral("videoImporter"); });
        if (!dialog)
            return false;
        dialog->selectFile(movie);
        QMetaObject::invokeMethod(dialog, "accept");
        return QTest::qWaitFor([&] { return !w.document.project().videoTracks.isEmpty(); }, 60000);
    }

    WindowFixture w;
    TourAnchors anchors;
    TransportBarView* view = nullptr;
    // Last, so that it is destroyed first, while the model and the anchors it was given still
    // exist. The toolbar that view points to is created with a parent from the window and is not
    // deleted here.
    std::unique_ptr<ProjectView> window;
};

} // namespace

Q_DECLARE_METATYPE(Marker)

class ToolbarVideoTest final : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Keeps the properties of export_complete and drops other events, such as the project
        // snapshot. The inner lambda runs on this object's thread, so the list needs no lock.
        setUsageEventSink([this](const QString& name, const QJsonObject& properties) {
            QMetaObject::invokeMethod(this, [this, name, properties] {
                if (name == QStringLiteral("export_complete"))
                    m_completions.append(properties);
            });
        });
        QVERIFY(m_dir.isValid());
        // Made once and imported by many tests. The clap at 15.4987 s gives an offset of 3.4987 s
        // against a marker at 12 s, and 15.4987 s against one at 0 s.
        QVERIFY(clapMovie(m_dir.filePath(QStringLiteral("camera.mp4")), 15.4987, 20));
    }
    void cleanupTestCase() { setUsageEventSink({}); }

    // Pins the wording as well as the size: whole megabytes for the small export, two decimals
    // once it is given in gigabytes, and 0 MB for a length of zero. Enums travel as int columns
    // and are cast back in the test.
    void estimates_data()
    {
        QTest::addColumn<int>("resolution");
        QTest::addColumn<int>("quality");
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("audio");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        using O = VideoExportOptions;
        QTest::newRow("1080p std h264 1 h")
            << int(O::Resolution::P1080) << int(O::Quality::Standard) << int(O::Codec::H264)
            << int(O::AudioQuality::Standard) << 3600.0 << QStringLiteral("約 2.25 GB");
        QTest::newRow("720p light hevc 10 min")
            << int(O::Resolution::P720) << int(O::Quality::Light) << int(O::Codec::Hevc)
            << int(O::AudioQuality::Standard) << 600.0 << QStringLiteral("約 77 MB");
        QTest::newRow("4K high h264 high audio")
            << int(O::Resolution::P2160) << int(O::Quality::High) << int(O::Codec::H264)
            << int(O::AudioQuality::High) << 3600.0 << QStringLiteral("約 14.18 GB");
        QTest::newRow("nothing") << int(O::Resolution::P1080) << int(O::Quality::Standard)
                                 << int(O::Codec::H264) << int(O::AudioQuality::Standard) << 0.0
                                 << QStringLiteral("約 0 MB");
    }
    void estimates()
    {
        QFETCH(int, resolution);
        QFETCH(int, quality);
        QFETCH(int, codec);
        QFETCH(int, audio);
        QFETCH(double, seconds);
        QFETCH(QString, text);
        VideoExportOptions o;
        o.resolution = VideoExportOptions::Resolution(resolution);
        o.quality = VideoExportOptions::Quality(quality);
        o.codec = VideoExportOptions::Codec(codec);
        o.audio = VideoExportOptions::AudioQuality(audio);
        QCOMPARE(VideoExportOptionsSheet::estimateText(o, seconds), text);
    }

    // The offset is the clap's time in the movie less its time in the recording: 15.4987 − 12.0 =
    // 3.4987 s, shown as 3.50 and within 0.005 of 3.5. Taking the topic marker at 0 s would give
    // 15.50 instead. The sync row exists only after the import, and the sync is one undo step,
    // which brings the offset back to 0.
    void syncsByTheFirstClap()
    {
        Editor e;
        QVERIFY(!e.row(QStringLiteral("クラップで同期")));
        QVERIFY(e.importMovie(m_dir.filePath(QStringLiteral("camera.mp4"))));
        QCOMPARE(toastText(e.w),
            QStringLiteral(
                "動画「camera」を取り込みました。「クラップで同期」で位置合わせできます。"));
        e.shotWithMenu(QStringLiteral("01-video-menu-imported"));

        e.row(QStringLiteral("クラップで同期"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(toastText(e.w).startsWith(QStringLiteral("同期しました")), 60000);
        // The clap marker at 12.0 s is the reference, not the topic marker at 0.0 s.
        QCOMPARE(toastText(e.w), QStringLiteral("同期しました(オフセット 3.50 秒)"));
        QVERIFY(std::abs(e.w.document.project().videoTracks.first().offset - 3.5) < 0.005);
        QVERIFY(e.row(QStringLiteral("camera(オフセット 3.50 秒)")));
        saveShot(*e.window, QStringLiteral("02-synced"));
        e.shotWithMenu(QStringLiteral("03-video-menu-synced"));
        QVERIFY(tempFiles(QStringLiteral("video-audio-*")).isEmpty());
        e.w.undo.undo();
        QCOMPARE(e.w.document.project().videoTracks.first().offset, 0.0);

        // Manual markers are no reference.
        e.w.document.updateProject(
            nullptr, [](PodProject& p) { p.markers = { marker(3.0, MarkerKind::Manual) }; });
        // Calls the bar directly; with a manual marker alone there is no time to align to, so an
        // error is expected and not a toast.
        e.bar().syncVideoByClaps();
        QTRY_VERIFY_WITH_TIMEOUT(
            cause(e.w).startsWith(QStringLiteral("クラップが見つかりません")), 60000);
    }

    // Cameras and screen recorders write other containers than MPEG-4: the importer
    // lists them and the clap is heard in their sound.
    void syncsMoviesInOtherContainers_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("matroska") << "camera.mkv";
        // The extension is in capitals, so the dialog's name filter has to accept that spelling
        // too.
        QTest::newRow("mpeg transport stream") << "camera.MTS";
    }
    void syncsMoviesInOtherContainers()
    {
        QFETCH(QString, file);
        const QString movie = m_dir.filePath(file);
        QVERIFY(clapMovie(movie, 15.4987, 20));
        Editor e;
        // Walks through the dialog by hand instead of using importMovie, which selects by path and
        // would also pass for a file the list hides.
        e.row(QStringLiteral("動画を取り込み…"))->trigger();
        QFileDialog* dialog = openWindow<QFileDialog>(
            [](QFileDialog* d) { return d->objectName() == QStringLiteral("videoImporter"); });
        QVERIFY(dialog);
        dialog->setDirectory(m_dir.path());
        auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        QVERIFY(list);
        // The movie as the panel lists it; a hidden one can only be typed by name.
        const auto listed = [&] {
            const QModelIndex root = list->rootIndex();
            for (int r = 0; r < list->model()->rowCount(root); ++r)
                if (list->model()->index(r, 0, root).data().toString() == file)
                    return list->model()->index(r, 0, root);
            return QModelIndex();
        };
        // The dialog reads folders in the background, so the entry may turn up only after a while.
        // The lambda looks it up afresh each time, as an index may not survive a change of the
        // model.
        QTRY_VERIFY(listed().isValid());
        list->setCurrentIndex(listed());
        QCOMPARE(dialog->selectedFiles(), QStringList { movie });
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY_WITH_TIMEOUT(!e.w.document.project().videoTracks.isEmpty(), 60000);
        e.row(QStringLiteral("クラップで同期"))->trigger();
        // Waits for either outcome. A failed sync ends the wait at once, and the comparison below
        // then prints its cause instead of a bare timeout.
        QTRY_VERIFY_WITH_TIMEOUT(
            toastText(e.w).startsWith(QStringLiteral("同期しました")) || !cause(e.w).isEmpty(),
            60000);
        QCOMPARE(cause(e.w), QString());
        // Matroska keeps the encoder's priming (about 11 ms here) that MPEG-4 trims.
        QVERIFY(std::abs(e.w.document.project().videoTracks.first().offset - 3.5) < 0.02);
    }

    // The options sheet as the program dresses it, in every theme: the chosen option
    // stands out from its neighbours and "書き出す" shows whole, under the options.
    void optionsSheetInEachTheme_data()
    {
        QTest::addColumn<int>("theme");
        for (ThemeID theme : themeid::allCases())
            QTest::newRow(qPrintable(themeid::rawValue(theme))) << int(theme);
    }

    void optionsSheetInEachTheme()
    {
        QFETCH(int, theme);
        // The settings live in the test's own folder, so the theme chosen here is not written to
        // the user's settings.
        Defaults settings(m_dir.filePath(QStringLiteral("theme-defaults.json")));
        ThemeManager themes(settings);
        themes.setThemeID(ThemeID(theme));
        Editor e;
        QVERIFY(e.importMovie(m_dir.filePath(QStringLiteral("camera.mp4"))));
        e.row(QStringLiteral("動画を書き出し(ブロック編集を適用)"))->trigger();
        auto* sheet
            = openWindow<VideoExportOptionsSheet>([](VideoExportOptionsSheet*) { return true; });
        QVERIFY(sheet);
        new OrvantaThemeRoot(sheet, themes);
        sheet->picker(3)->segment(2)->click();
        QTest::qWait(40);
        // Compares a pixel of the chosen segment with one of another: the first segment, or the
        // second when the first is chosen. The spot is 4 px from the left at half height, near the
        // edge and so away from the label. Differences in lightness and hue are added, so either
        // can carry the contrast: equal hues with lightness 200 and 150 give 50 and pass the limit
        // of 40.
        for (int picker = 0; picker < 6; ++picker) {
            SegmentedControl* control = sheet->picker(picker);
            const int chosen = control->currentIndex();
            const QImage on = control->segment(chosen)->grab().toImage();
            const QImage off = control->segment(chosen == 0 ? 1 : 0)->grab().toImage();
            const QColor a = on.pixelColor(4, on.height() / 2);
            const QColor b = off.pixelColor(4, off.height() / 2);
            QVERIFY2(qAbs(a.lightness() - b.lightness()) + qAbs(a.hslHue() - b.hslHue()) > 40,
                qPrintable(QStringLiteral("picker %1").arg(picker)));
        }
        auto* start = sheet->findChild<QPushButton*>(QStringLiteral("exportButton"));
        // visibleRegion leaves out what a parent clips or a sibling covers, so equality means that
        // the whole button shows. The next check adds that it lies inside the sheet.
        QCOMPARE(start->visibleRegion().boundingRect(), start->rect());
        QVERIFY(sheet->rect().contains(QRect(start->mapTo(sheet, QPoint()), start->size())));
        saveShot(*sheet, QStringLiteral("export-sheet-") + themeid::rawValue(ThemeID(theme)));
        sheet->reject();
        // Ends on green whichever theme the row used, so that the row's theme is not the last one
        // set when the next test opens its window.
        themes.setThemeID(ThemeID::green);
    }

    // A click on the option already chosen changes nothing, so it leaves no undo step
    // (an undo would then seem to do nothing) and the project is not edited.
    void choosingTheChosenOptionIsNoEdit_data()
    {
        QTest::addColumn<int>("picker");
        QTest::newRow("aspect") << 0;
        QTest::newRow("resolution") << 2;
        QTest::newRow("codec") << 5;
    }
    void choosingTheChosenOptionIsNoEdit()
    {
        QFETCH(int, picker);
        Editor e;
        VideoExportOptionsSheet sheet(e.bar(), 600, e.view);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Attached after the sheet is shown, so that edits made while it opens are not counted as
        // the click's.
        QSignalSpy edits(&e.w.document, &QuiltraDocument::projectChanged);
        const int before = e.w.undo.count();
        SegmentedControl* control = sheet.picker(picker);
        control->segment(control->currentIndex())->click();
        QCOMPARE(e.w.undo.count(), before);
        QCOMPARE(edits.count(), 0);
        // Another option is one step, and undoing it brings the first back.
        const int first = control->currentIndex();
        // Picks the second option when the first is chosen, otherwise the first, so the click
        // always changes something. After the undo the picker itself must move back, which shows
        // that it follows the document and not just its own clicks.
        control->segment(first == 0 ? 1 : 0)->click();
        QCOMPARE(e.w.undo.count(), before + 1);
        e.w.undo.undo();
        QCOMPARE(control->currentIndex(), first);
    }

    // Another theme picked while the sheet is open: its titles, choices and button take
    // the new colours (the dark theme's pale titles vanished on a light one).
    void optionsSheetFollowsAnotherTheme_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("green to candy") << int(ThemeID::green) << int(ThemeID::candy);
        QTest::newRow("zorvai to green") << int(ThemeID::zorvai) << int(ThemeID::green);
    }
    // The sheet is built and shown under the first theme and grabbed under the second, so colours
    // read only once at construction would fail here.
    void optionsSheetFollowsAnotherTheme()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        Defaults settings(m_dir.filePath(QStringLiteral("theme-defaults.json")));
        ThemeManager themes(settings);
        themes.setThemeID(ThemeID(from));
        Editor e;
        VideoExportOptionsSheet sheet(e.bar(), 600, e.view);
        new OrvantaThemeRoot(&sheet, themes);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        themes.setThemeID(ThemeID(to));
        QTest::qWait(40);
        const AppTheme theme = AppTheme::forID(ThemeID(to));
        // Adds up the three channel differences, so slight blending is allowed: 10, 10 and 9 make
        // 29 and pass, 10 each make 30 and fail.
        const auto near = [](const QColor& a, const QColor& b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue())
                < 30;
        };

        // A picker's title: its strongest pixel stands off the sheet's background on
        // the side of the new theme's ink.
        QLabel* title = nullptr;
        for (QLabel* label : sheet.findChildren<QLabel*>())
            if (label->text() == QStringLiteral("解像度"))
                title = label;
        QVERIFY(title);
        const QImage shot
            = sheet.grab(QRect(title->mapTo(&sheet, QPoint()), title->size())).toImage();
        // The corner pixel stands for the background, which holds as long as the title's letters
        // do not reach the label's top left corner.
        const QColor ground = shot.pixelColor(0, 0);
        int strongest = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                // The sign is kept and the size compared, so the result tells both how far the ink
                // stands off and on which side. On a ground of lightness 30, letters at 220 give
                // +190, as a dark theme needs; on a ground of 240, letters at 40 give −200, as a
                // light one needs. Edge pixels lie between and do not win.
                const int d = shot.pixelColor(x, y).lightness() - ground.lightness();
                if (qAbs(d) > qAbs(strongest))
                    strongest = d;
            }
        if (theme.isDark)
            QVERIFY2(strongest > 80, qPrintable(QString::number(strongest)));
        else
            QVERIFY2(strongest < -80, qPrintable(QString::number(strongest)));

        // The chosen option and 書き出す are filled with the new accent.
        SegmentedControl* aspect = sheet.picker(0);
        const QImage chosen = aspect->segment(aspect->currentIndex())->grab().toImage();
        QVERIFY(near(chosen.pixelColor(4, chosen.height() / 2), theme.accent));
        auto* start = sheet.findChild<QPushButton*>(QStringLiteral("exportButton"));
        const QImage button = start->grab().toImage();
        // Taken in the middle column, 3 px below the top edge, to hit the fill above the button's
        // text.
        QVERIFY(near(button.pixelColor(button.width() / 2, 3), theme.accent));
        saveShot(sheet, QStringLiteral("export-sheet-switched-") + themeid::rawValue(ThemeID(to)));
        themes.setThemeID(ThemeID::green);
    }

    // The rule has two stages. If there is a clap marker, the claps alone count; if there is none,
    // each marker that is not manual does. The list order is kept, not sorted: claps at 30 and 20
    // come back as 30, 20, so a caller that wants the earliest has to look for it. Manual markers
    // alone give an empty list.
    void clapReferences_data()
    {
        QTest::addColumn<QList<Marker>>("markers");
        QTest::addColumn<QList<double>>("expected");
        QTest::newRow("clap wins over an earlier topic")
            << QList<Marker> { marker(0.0, MarkerKind::Topic), marker(12.0, MarkerKind::Clap) }
            << QList<double> { 12.0 };
        QTest::newRow("every clap, none of the others")
            << QList<Marker> { marker(30.0, MarkerKind::Clap), marker(1.0, MarkerKind::Cue),
                   marker(20.0, MarkerKind::Clap) }
            << QList<double> { 30.0, 20.0 };
        QTest::newRow("no clap: every non-manual marker")
            << QList<Marker> { marker(5.0, MarkerKind::Manual), marker(7.0, MarkerKind::Cut),
                   marker(2.0, MarkerKind::Topic), marker(9.0, MarkerKind::Cue) }
            << QList<double> { 7.0, 2.0, 9.0 };
        QTest::newRow("manual only")
            << QList<Marker> { marker(3.0, MarkerKind::Manual) } << QList<double> {};
    }
    void clapReferences()
    {
        QFETCH(QList<Marker>, markers);
        QFETCH(QList<double>, expected);
        QCOMPARE(TransportBar::clapReferenceTimes(markers), expected);
    }

    // The usable markers are the cue at 4 s and the topic at 0 s, since the manual one does not
    // count. The earliest is the reference, so the offset is 15.4987 − 0, shown as 15.50; taking
    // the first in the list would give 15.4987 − 4, shown as 11.50.
    void syncsWithoutClapMarkerOnTheEarliestOther()
    {
        Editor e;
        e.w.document.updateProject(nullptr, [](PodProject& p) {
            p.markers = { marker(4.0, MarkerKind::Cue), marker(0.0, MarkerKind::Topic),
                marker(2.0, MarkerKind::Manual) };
        });
        QVERIFY(e.importMovie(m_dir.filePath(QStringLiteral("camera.mp4"))));
        e.bar().syncVideoByClaps();
        QTRY_VERIFY_WITH_TIMEOUT(toastText(e.w).startsWith(QStringLiteral("同期しました")), 60000);
        QCOMPARE(toastText(e.w), QStringLiteral("同期しました(オフセット 15.50 秒)"));
    }

    void exportsTheVideoAndSavesIt_data()
    {
        QTest::addColumn<bool>("hevc");
        QTest::newRow("h264") << false;
        QTest::newRow("hevc") << true;
    }
    void exportsTheVideoAndSavesIt()
    {
        QFETCH(bool, hevc);
        Editor e;
        QVERIFY(e.importMovie(m_dir.filePath(QStringLiteral("camera.mp4"))));
        // With an offset of 0, movie time equals recording time, so the blocks from 0 to 3 s lie
        // well inside the 20 s movie.
        e.bar().applyVideoOffset(0);
        // Earlier exports report to the same list, so it is emptied before one completion is
        // counted.
        m_completions.clear();

        e.row(QStringLiteral("動画を書き出し(ブロック編集を適用)"))->trigger();
        auto* sheet
            = openWindow<VideoExportOptionsSheet>([](VideoExportOptionsSheet*) { return true; });
        QVERIFY(sheet);
        const int before = e.w.undo.count();
        sheet->picker(2)->segment(0)->click(); // 720p
        sheet->picker(5)->segment(hevc ? 1 : 0)->click();
        // H.264 is already chosen: that click is no step of its own.
        QCOMPARE(e.w.undo.count(), before + (hevc ? 2 : 1));
        QCOMPARE(
            e.w.document.project().videoExport.resolution, VideoExportOptions::Resolution::P720);
        saveShot(*sheet, hevc ? QStringLiteral("04-options-hevc") : QStringLiteral("04-options"));
        // The chosen segment stands out from its neighbour; "書き出す" shows whole.
        const QImage chosen = sheet->picker(2)->segment(0)->grab().toImage();
        const QImage other = sheet->picker(2)->segment(1)->grab().toImage();
        const QColor a = chosen.pixelColor(4, chosen.height() / 2);
        const QColor b = other.pixelColor(4, other.height() / 2);
        QVERIFY(qAbs(a.lightness() - b.lightness()) + qAbs(a.hslHue() - b.hslHue()) > 40);
        auto* start = sheet->findChild<QPushButton*>(QStringLiteral("exportButton"));
        QCOMPARE(start->visibleRegion().boundingRect(), start->rect());
        QVERIFY(sheet->rect().contains(QRect(start->mapTo(sheet, QPoint()), start->size())));
        // Set up before the click, so that the request to save cannot be missed.
        QSignalSpy saveAsked(&e.bar(), &TransportBar::exportedVideoSaveRequested);
        sheet->findChild<QPushButton*>(QStringLiteral("exportButton"))->click();
        // The bar counts as exporting as soon as the click returns. Until the export ends both the
        // audio and the video row are off, so no second export can be started from the menu.
        QVERIFY(e.bar().isExportingVideo());
        QVERIFY(!e.row(QStringLiteral("ファイルに書き出し…"))->isEnabled());
        QVERIFY(!e.row(QStringLiteral("動画を書き出し(ブロック編集を適用)"))->isEnabled());
        if (!hevc) {
            QTRY_VERIFY_WITH_TIMEOUT(
                e.view->statusLabel()->text().startsWith(QStringLiteral("書き出し中")), 60000);
            saveShot(*e.window, QStringLiteral("05-exporting"));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!e.bar().isExportingVideo(), 120000);
        // Checked first, so that a failed export prints its cause here and not just a missing file
        // further down.
        QCOMPARE(cause(e.w), QString());
        QCOMPARE(saveAsked.count(), 1);
        // value_or gives an empty path when there is no file, so the checks below fail in an
        // ordinary way instead of reading an empty optional.
        const QString movie = e.bar().exportedVideoFile().value_or(QString());
        QVERIFY(QFileInfo(movie).fileName().startsWith(QStringLiteral("第12回-")));
        QVERIFY(QFile::exists(movie));
        QCOMPARE(e.bar().videoExportProgress(), 1.0);
        QVERIFY(tempFiles(QStringLiteral("videomix-*")).isEmpty());
        QCOMPARE(e.w.fakes.notifications.last(), QStringLiteral("動画を書き出しました|第12回"));
        QTRY_COMPARE(m_completions.size(), 1);
        QCOMPARE(m_completions[0].value("kind").toString(), QStringLiteral("video"));
        QCOMPARE(m_completions[0].value("format").toString(),
            hevc ? QStringLiteral("hevc") : QStringLiteral("h264"));
        media::VideoReader reader(movie);
        // The camera picture is 320 by 180, so this shows that the size comes from the chosen 720p
        // and not from the source.
        QCOMPARE(reader.size(), QSize(1280, 720));

        QFileDialog* mover = openWindow<QFileDialog>(
            [](QFileDialog* d) { return d->objectName() == QStringLiteral("fileMover"); });
        QVERIFY(mover);
        const QString target
            = m_dir.filePath(hevc ? QStringLiteral("saved-hevc.mp4") : QStringLiteral("saved.mp4"));
        // What choosing target in the panel does.
        e.bar().saveExportedVideoTo(target);
        // The panel is dismissed without a choice of its own. The save already under way must go
        // on regardless, and the file is awaited next.
        mover->reject();
        QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(target),
            qPrintable(cause(e.w) + QLatin1Char('|') + toastText(e.w)), 60000);
        QTRY_COMPARE(toastText(e.w),
            QStringLiteral("動画を書き出しました: ") + QFileInfo(target).fileName());
        if (!hevc)
            saveShot(*e.window, QStringLiteral("06-saved"));
    }

    void failedExportLeavesNothing()
    {
        Editor e;
        const QString soundOnly = m_dir.filePath(QStringLiteral("sound-only.m4a"));
        QVERIFY(clapMovie(soundOnly, 1.0, 3.0, false));
        // The package's movie holds no picture (the import keeps any movie file).
        QVERIFY(e.importMovie(soundOnly));
        // Earlier exports may have left movies here, so the folder is compared with this listing
        // and not expected to be empty.
        const QStringList before = tempFiles(QStringLiteral("*.mp4"));
        e.bar().exportVideo(e.w.document.project().videoExport);
        QTRY_VERIFY_WITH_TIMEOUT(!e.bar().isExportingVideo(), 60000);
        QCOMPARE(cause(e.w), QStringLiteral("動画書き出しに失敗: 動画トラックが見つかりません"));
        QVERIFY(tempFiles(QStringLiteral("videomix-*")).isEmpty());
        QCOMPARE(tempFiles(QStringLiteral("*.mp4")), before);
        QVERIFY(tempFiles(QStringLiteral(".*.part")).isEmpty());
    }

    // The movie's name is shown as typed: a lone "&" would mark a shortcut and vanish.
    void movieNameShowsAsTyped()
    {
        Editor e;
        e.w.document.updateProject(nullptr, [](PodProject& p) {
            // The track is entered by hand, without importing a movie, because only the menu text
            // is tested.
            VideoTrack track;
            track.id = QStringLiteral("CAM");
            track.name = QStringLiteral("Q&A カメラ");
            track.fileName = QStringLiteral("camera.mp4");
            track.offset = 1.25;
            p.videoTracks = { track };
        });
        e.view->populateToolsMenu();
        QMenu* video = findAction(e.view->toolsMenu(), QStringLiteral("ビデオ"))->menu();
        QVERIFY(video);
        QStringList shown;
        // iconText() is derived from the row's text with the shortcut marks taken out: a doubled &
        // becomes one, a single & disappears. It is therefore what the user reads. A name passed
        // on without doubling would come out as QA and not Q&A.
        for (QAction* a : video->actions())
            shown.append(a->iconText());
        QVERIFY2(shown.contains(QStringLiteral("Q&A カメラ(オフセット 1.25 秒)")),
            qPrintable(shown.join(QLatin1Char('|'))));
    }

    void removesAndRestoresTheVideo()
    {
        Editor e;
        QVERIFY(e.importMovie(m_dir.filePath(QStringLiteral("camera.mp4"))));
        e.row(QStringLiteral("動画を外す"))->trigger();
        QVERIFY(e.w.document.project().videoTracks.isEmpty());
        QCOMPARE(toastText(e.w), QStringLiteral("動画を外しました"));
        // Runs what the toast's button would do, which here puts the removed track back.
        e.w.toast.current()->action();
        QCOMPARE(e.w.document.project().videoTracks.size(), 1);
        // No blocks: the export item is off even with a movie.
        e.w.document.updateProject(nullptr, [](PodProject& p) { p.blocks.clear(); });
        // Looks the row up again after the edit, since its enabled state is set when the menu is
        // filled.
        QVERIFY(!e.row(QStringLiteral("動画を書き出し(ブロック編集を適用)"))->isEnabled());
    }

private:
    // Holds the movies, saved exports and theme settings, and deletes them with the test object.
    QTemporaryDir m_dir;
    QList<QJsonObject> m_completions;
};

QUILTRA_TEST_MAIN(ToolbarVideoTest)
#include "tst_ToolbarVideo.moc"
