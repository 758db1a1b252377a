/*
 * Tests the project list and its rows with real packages written into the library folder, which is
 * emptied before each test. The view scans that folder and fills its list later through the event
 * loop, so checks on rows retry, while checks on alerts and button states often follow directly
 * after the call. Opening a project and choosing a file go through callbacks that the tests
 * supply, which keeps file dialogs and editor windows out. The helpers read the view as a user
 * would, taking only visible rows and alerts and pressing buttons by their title.
 */
#include "app/ProjectLibraryView.h"
#include "app/ProjectRowView.h"
#include "model/PodProject.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "ui/AlertDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {
// A package in the library with a number of blocks, with or without recorded audio.
QString makePackage(const QString& name, int blocks, bool withAudio)
{
    const QString package = QDir(LibraryStore::libraryFolderURL()).filePath(name + ".quiltra");
    // The Audio folder is made in either case, so a package without audio has an empty folder, not
    // a missing one.
    QDir().mkpath(package + "/Audio");
    PodProject project;
    for (int i = 0; i < blocks; ++i) {
        TranscriptBlock block;
        block.start = i;
        block.end = i + 1;
        project.blocks.append(block);
    }
    // Both files are local objects, so they are flushed and closed on return, before the caller
    // lets a view scan the folder.
    QFile json(package + "/project.json");
    json.open(QIODevice::WriteOnly);
    json.write(QJsonDocument(project.toJson()).toJson());
    if (withAudio) {
        QFile audio(package + "/Audio/take.wav");
        audio.open(QIODevice::WriteOnly);
        // Four bytes are enough to count as audio in the list; nothing could play them.
        audio.write("RIFF");
    }
    return package;
}

void clearLibrary()
{
    // Removes the library folder itself too. makePackage() brings it back, since mkpath() creates
    // missing parents.
    QDir(LibraryStore::libraryFolderURL()).removeRecursively();
}

// The names come in the order of the row widgets, and filterAndRows() depends on that to check the
// sorting. isVisibleTo() leaves out hidden rows without needing the window to be on screen.
QStringList shownNames(const ProjectLibraryView& view)
{
    QStringList names;
    for (const ProjectRowView* row : view.findChildren<ProjectRowView*>())
        if (row->isVisibleTo(&view))
            names << row->item().name;
    return names;
}

// The alert the view has open, or null.
AlertDialog* openAlert(QWidget& view)
{
    // An alert that was closed may still be a child of the view, so only a visible one counts.
    for (AlertDialog* alert : view.findChildren<AlertDialog*>())
        if (alert->isVisible())
            return alert;
    return nullptr;
}

QString alertText(AlertDialog* alert)
{
    // Takes in every label of the alert, its title included, so a test that looks at the message
    // alone has to remove the title.
    QStringList texts;
    for (const QLabel* label : alert->findChildren<QLabel*>())
        texts << label->text();
    return texts.join(QLatin1Char('\n'));
}

void press(AlertDialog* alert, const QString& title)
{
    for (QPushButton* button : alert->buttons())
        if (button->text() == title)
            return button->click();
    // Marks the test as failed but leaves only this helper; the calling test runs on.
    QFAIL("no such button");
}
} // namespace

class TestProjectLibraryView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { clearLibrary(); }

    void emptyStates_data()
    {
        QTest::addColumn<LibraryPhase>("phase");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("hasButton");
        QTest::newRow("all") << LibraryPhase::all << "tray" << "さあ、はじめましょう"
                             << "録って、文字で整えて、書き出す。まずは収録から。" << true;
        QTest::newRow("record") << LibraryPhase::record << "tray" << "下書きはありません"
                                << "「新規収録」または取り込みで、まず素材を用意しましょう" << false;
        QTest::newRow("refine") << LibraryPhase::refine << "text.bubble" << "整える収録はまだありません"
                                << "収録して文字起こしをすると、ここで編集できます" << true;
    }
    void emptyStates()
    {
        QFETCH(LibraryPhase, phase);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(bool, hasButton);
        makePackage("transcribed", 3, true); // hidden under "record" only
        // Under "record" the package stays, so the list is empty because of the filter. In the
        // other phases it would be shown, so the library has to be really empty.
        if (phase != LibraryPhase::record)
            clearLibrary();
        ProjectLibraryView view(phase, false, {});
        // No callback for opening is needed, since nothing is opened here.
        view.show();
        QVERIFY(view.emptyState()->isVisible());
        // A label does not give away which symbol it draws, so the symbol's name is read from a
        // property on it.
        QCOMPARE(view.emptyState()->findChild<QLabel*>("emptyIcon")->property("symbol").toString(), symbol);
        QCOMPARE(view.emptyState()->findChild<QLabel*>("emptyTitle")->text(), title);
        QCOMPARE(view.emptyState()->findChild<QLabel*>("emptySubtitle")->text(), subtitle);
        QCOMPARE(view.emptyStateButton() != nullptr, hasButton);
    }

    void filterAndRows_data()
    {
        QTest::addColumn<LibraryPhase>("phase");
        QTest::addColumn<QStringList>("names");
        // The list is newest first: c gets the latest time below and a the earliest.
        QTest::newRow("all") << LibraryPhase::all << QStringList{"c", "b", "a"};
        QTest::newRow("record: no blocks, audio or not") << LibraryPhase::record << QStringList{"b", "a"};
        QTest::newRow("refine: blocks, audio or not") << LibraryPhase::refine << QStringList{"c"};
    }
    void filterAndRows()
    {
        QFETCH(LibraryPhase, phase);
        QFETCH(QStringList, names);
        const QDateTime base = QDateTime::currentDateTime().addDays(-1);
        const QStringList packages{makePackage("a", 0, false), makePackage("b", 0, true),
                                   makePackage("c", 4, false)};
        // The packages are dated one minute apart: a at the base time, b 60 seconds later, c 120
        // seconds later. This has to follow makePackage(), as writing into a folder changes its
        // time, and without it all three could share one second.
        for (int i = 0; i < packages.size(); ++i) {
            // An @ followed by seconds since 1970 is a date form that GNU touch understands, and
            // it avoids time zones.
            const QString stamp = "@" + QString::number(base.addSecs(i * 60).toSecsSinceEpoch());
            QVERIFY(fixtures::run("touch", {"-d", stamp, packages[i]}));
        }
        ProjectLibraryView view(phase, true, {});
        view.show();
        QTRY_COMPARE(shownNames(view), names);
        QVERIFY(!view.emptyState()->isVisible());
    }

    void rowLook_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("hasAudio");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("badge");
        // Missing audio outranks blocks: with 5 blocks and no audio, both the detail and the badge
        // say that nothing is recorded.
        QTest::newRow("no audio, blocks") << 5 << false << "mic.badge.plus" << "未収録" << "未収録";
        QTest::newRow("audio, 12 blocks") << 12 << true << "waveform" << "12 ブロック" << "編集可";
        QTest::newRow("audio, no blocks") << 0 << true << "waveform" << "未文字起こし" << "下書き";
    }
    void rowLook()
    {
        QFETCH(int, blocks);
        QFETCH(bool, hasAudio);
        QFETCH(QString, symbol);
        QFETCH(QString, detail);
        QFETCH(QString, badge);
        LibraryItem item;
        item.name = "p";
        item.blockCount = blocks;
        item.hasAudio = hasAudio;
        const ProjectRowView::Presentation look = ProjectRowView::presentation(item);
        QCOMPARE(look.symbol, symbol);
        QCOMPARE(look.detail, detail);
        QCOMPARE(look.badge, badge);
        ProjectRowView row(item);
        // Only the end is compared, as the label may have other text in front of the detail.
        QVERIFY(row.findChild<QLabel*>("detail")->text().endsWith(detail));
        QCOMPARE(row.findChild<QLabel*>("badge")->accessibleName(), "状態: " + badge);
    }

    // One project with a long name must not push the badges of the list out of sight.
    void aLongNameLeavesEveryBadgeInView_data()
    {
        QTest::addColumn<QString>("longName");
        // The names are long but still valid as files: 240 bytes, or 80 characters of 3 bytes
        // each, plus 8 for the suffix make 248, below the usual limit of 255. The first has no
        // place to break a line, the last has many.
        QTest::newRow("latin") << QString(240, QLatin1Char('w'));
        QTest::newRow("kanji") << QString(80, QChar(0x8AC7));
        QTest::newRow("words") << QString("The long conversation ").repeated(10).trimmed();
    }
    void aLongNameLeavesEveryBadgeInView()
    {
        QFETCH(QString, longName);
        makePackage(longName, 3, true);
        makePackage("short", 0, true);
        ProjectLibraryView view(LibraryPhase::all, true, {});
        view.resize(600, 600);
        view.show();
        QTRY_COMPARE(shownNames(view).size(), 2);
        // Delivers waiting layout requests without a timed wait. Handling one may post another for
        // the parent, so each level of nesting needs its own pass.
        for (int pass = 0; pass < 3; ++pass) // rows, list, scroll area
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (const ProjectRowView* row : view.findChildren<ProjectRowView*>()) {
            const QLabel* badge = row->findChild<QLabel*>("badge");
            // The badge's rectangle is turned into the view's coordinates, so a badge pushed past
            // the right edge is caught although it lies inside its own row.
            const QRect inView(badge->mapTo(&view, QPoint(0, 0)), badge->size());
            QVERIFY2(view.rect().contains(inView), qPrintable(row->item().name));
            // The label keeps the full name; shortening it may only affect what is painted.
            QCOMPARE(row->findChild<QLabel*>("name")->text(), row->item().name);
        }
    }

    void newRecordingCreatesADatedPackageAndOpensIt()
    {
        QStringList opened;
        ProjectLibraryView view(LibraryPhase::record, true,
                                [&](const QString& path) { opened << path; });
        view.show();
        // The new package takes time to appear, so the open callback is waited for instead of
        // being checked at once.
        view.newRecordingButton()->click();
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(QFileInfo(opened[0]).fileName().startsWith("収録 "));
        QVERIFY(QFileInfo(opened[0] + "/Audio").isDir());
        // Removes only the last suffix, so a dot within the dated name would be kept.
        QTRY_COMPARE(shownNames(view), QStringList{QFileInfo(opened[0]).completeBaseName()});
    }

    void openFailureIsShownAndTheListRefreshed()
    {
        // Stands in for a project that cannot be opened. The view has to catch the exception and
        // show its message behind its own opening words.
        ProjectLibraryView view(LibraryPhase::all, false, [](const QString&) {
            throw QuiltraError(1, QStringLiteral("パッケージが壊れています。"));
        });
        view.show();
        const QString package = makePackage("late", 0, true); // appears only after a refresh
        view.openProject(package);
        // The alert is already up when openProject() returns, and the test goes on running while
        // it is open. Only the refreshed list has to be waited for.
        AlertDialog* alert = openAlert(view);
        QVERIFY(alert);
        QCOMPARE(alert->windowTitle(), QStringLiteral("Orvanta Studio"));
        QVERIFY(alertText(alert).contains("開けませんでした: パッケージが壊れています。"));
        QTRY_COMPARE(shownNames(view), QStringList{"late"});
        press(alert, "OK");
    }

    void deleteNeedsConfirmation()
    {
        makePackage("keep", 0, true);
        ProjectLibraryView view(LibraryPhase::all, false, {});
        view.show();
        QTRY_VERIFY(view.findChild<ProjectRowView*>());
        ProjectRowView* row = view.findChild<ProjectRowView*>();

        // Sends the row's signal directly, without going through its menu.
        Q_EMIT row->deleteRequested(row->item());
        AlertDialog* alert = openAlert(view);
        QVERIFY(alert);
        QVERIFY(alertText(alert).contains("「keep」を削除しますか?"));
        QVERIFY(alertText(alert).contains("音声と文字起こしを含むプロジェクト全体が削除されます。"));
        QCOMPARE(alert->buttons().at(0)->text(), QStringLiteral("削除"));
        QCOMPARE(alert->buttons().at(1)->text(), QStringLiteral("キャンセル"));
        press(alert, "キャンセル");
        QVERIFY(QFileInfo::exists(LibraryStore::libraryFolderURL() + "/keep.quiltra"));

        // The row is looked up anew before each attempt, since the list may have been rebuilt and
        // the old pointer with it.
        row = view.findChild<ProjectRowView*>();
        Q_EMIT row->deleteRequested(row->item());
        alert = openAlert(view);
        QVERIFY(alert);
        // Escape has to count as cancelling, never as agreeing to delete.
        QTest::keyClick(alert, Qt::Key_Escape);
        QVERIFY(QFileInfo::exists(LibraryStore::libraryFolderURL() + "/keep.quiltra"));

        row = view.findChild<ProjectRowView*>();
        Q_EMIT row->deleteRequested(row->item());
        press(openAlert(view), "削除");
        // The package is gone from disk by the time the button's click returns; the row disappears
        // later with the refreshed list.
        QVERIFY(!QFileInfo::exists(LibraryStore::libraryFolderURL() + "/keep.quiltra"));
        QTRY_VERIFY(shownNames(view).isEmpty());
        QVERIFY(view.emptyState()->isVisible());
    }

    void importingAnAudioFileListsAndOpensANewProject()
    {
        QTemporaryDir media;
        const QString wav = media.filePath("guest talk.wav");
        QVERIFY(fixtures::tone(wav, 0.5));
        QStringList opened;
        ProjectLibraryView view(LibraryPhase::record, true,
                                [&](const QString& path) { opened << path; });
        // Answers only when any media is asked for. If the first menu entry asked for videos only,
        // it would get an empty path and the import would never start.
        view.setChooseFile([&](QWidget*, bool videosOnly) { return videosOnly ? QString() : wav; });
        view.show();
        view.importMenuButton()->menu()->actions().at(0)->trigger();
        // These checks run before control goes back to the event loop, so they see the import
        // under way: both buttons are locked and the menu button says so.
        QVERIFY(view.isImporting());
        QVERIFY(!view.newRecordingButton()->isEnabled());
        QVERIFY(!view.importMenuButton()->isEnabled());
        QCOMPARE(view.importMenuButton()->text(), QStringLiteral("取り込み中…"));
        QVERIFY(view.emptyState()->isVisible() && view.findChildren<QPushButton*>().size() >= 1);

        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(QFileInfo(opened[0]).fileName(), QStringLiteral("guest talk.quiltra"));
        // Opening comes last in an import, so the buttons must be free again once the project has
        // been opened.
        QVERIFY(!view.isImporting());
        QVERIFY(view.newRecordingButton()->isEnabled());
        QCOMPARE(view.importMenuButton()->text(), QStringLiteral("音声・動画を取り込む"));
        QTRY_COMPARE(shownNames(view), QStringList{"guest talk"});
    }

    void cancellingTheFileDialogDoesNothing()
    {
        ProjectLibraryView view(LibraryPhase::record, true, {});
        // An empty path is what a cancelled dialog returns. It must start no import and show no
        // error.
        view.setChooseFile([](QWidget*, bool) { return QString(); });
        view.show();
        view.importMenuButton()->menu()->actions().at(0)->trigger();
        QVERIFY(!view.isImporting());
        QVERIFY(!openAlert(view));
    }

    void aRejectedFileShowsTheStoreSentenceAlone()
    {
        QTemporaryDir media;
        // A text file with an audio suffix: the file has to be judged by its content, not by its
        // name.
        const QString text = media.filePath("notes.mp3");
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("これは音声ではありません\n");
        file.close();
        bool opened = false;
        ProjectLibraryView view(LibraryPhase::record, true, [&](const QString&) { opened = true; });
        view.show();
        view.importFile(text);
        QTRY_VERIFY(openAlert(view));
        QVERIFY(!view.isImporting());
        const QString shown = alertText(openAlert(view));
        QVERIFY(shown.contains("この形式には対応していません。音声・映像トラックが見つかりませんでした。"));
        // A file turned away for its format gets the store's sentence with nothing in front. Other
        // failures do carry this prefix, as aPickedFileThatFailsLeavesNoCopy() expects.
        QVERIFY(!shown.contains("作成に失敗"));
        QVERIFY(!opened);
        QVERIFY(shownNames(view).isEmpty());
    }

    void pickedMovieImportsFromAPrivateCopyThatGoes_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("storedMovie");
        // A picked file without a suffix is stored as .mov, while an existing suffix is kept just
        // as written, capitals included.
        QTest::newRow("no extension") << "clip" << "clip.mov";
        QTest::newRow("upper-case MP4") << "clip.MP4" << "clip.MP4";
    }
    void pickedMovieImportsFromAPrivateCopyThatGoes()
    {
        QFETCH(QString, picked);
        QFETCH(QString, storedMovie);
        QTemporaryDir media;
        // The last argument asks for a sound track. Without one the import is refused, which the
        // silent.mp4 test uses.
        QVERIFY(fixtures::video(media.filePath("source.mp4"), 1.0, 160, 120, true));
        const QString path = media.filePath(picked);
        QVERIFY(QFile::copy(media.filePath("source.mp4"), path));
        const QDir temporary(AppPaths::temporaryFolder());
        QStringList opened;
        ProjectLibraryView view(LibraryPhase::record, true, [&](const QString& p) { opened << p; });
        view.show();
        // Created before the import starts, so that no error can be missed.
        QSignalSpy errors(&view, &ProjectLibraryView::errorShown);
        view.importPickedVideo(path);
        QVERIFY(view.isImporting()); // the copy runs on a worker
        // Ends on success or on an error, whichever comes first, so a failed import is reported at
        // once and not after the full 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(opened.size() == 1 || !errors.isEmpty(), 30000);
        // The message may be put together even when the check passes, so it must not ask an empty
        // list for its first entry.
        QVERIFY2(errors.isEmpty(), errors.isEmpty() ? "" : qPrintable(errors.first().first().toString()));
        QVERIFY(!view.isImporting());
        // The project is the picked file's, and the private copy is gone.
        QCOMPARE(QFileInfo(opened[0]).fileName(), QStringLiteral("clip.quiltra"));
        QFile json(opened[0] + "/project.json");
        QVERIFY(json.open(QIODevice::ReadOnly));
        const PodProject project = PodProject::fromJson(QJsonDocument::fromJson(json.readAll()).object());
        QCOMPARE(project.name, QStringLiteral("clip"));
        // value(0) gives a default track when there is none, so a missing track fails the
        // comparison instead of reading past the list.
        QCOMPARE(project.videoTracks.value(0).fileName, storedMovie);
        QVERIFY(QFile::exists(opened[0] + "/Video/" + storedMovie));
        // Private copies are named photo-* in the temporary folder. Hidden files are searched too,
        // so a copy under way or left over would be found.
        QVERIFY(temporary.entryList({"photo-*"}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(QFile::exists(path)); // the picked file itself is never moved
    }

    void aPickedFileThatFailsLeavesNoCopy()
    {
        QTemporaryDir media;
        const QString path = media.filePath("silent.mp4");
        QVERIFY(fixtures::video(path, 1.0, 160, 120, false));
        ProjectLibraryView view(LibraryPhase::record, true, [](const QString&) {});
        view.show();
        QSignalSpy errors(&view, &ProjectLibraryView::errorShown);
        view.importPickedVideo(path);
        QTRY_VERIFY_WITH_TIMEOUT(!errors.isEmpty(), 30000);
        QCOMPARE(errors.first().first().toString(), QStringLiteral("作成に失敗: この映像には音声が含まれていません。"));
        // The copy has to be removed on the failing path as well.
        QVERIFY(QDir(AppPaths::temporaryFolder()).entryList({"photo-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void aDamagedProjectShowsOnlyJapanese()
    {
        const QString package = makePackage("damaged", 0, true);
        QFile json(package + "/project.json");
        // Truncating drops the valid project that makePackage() wrote, so only the damaged text
        // below is left.
        QVERIFY(json.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // This is valid JSON with a word as the sample rate, so the fault lies in a value's type
        // and not in the syntax.
        json.write(R"({"name": "damaged", "sampleRate": "fast"})");
        json.close();
        ProjectLibraryView view(LibraryPhase::all, false,
                                [](const QString& path) { QuiltraDocument::open(path); });
        view.show();
        view.openProject(package);
        AlertDialog* alert = openAlert(view);
        QVERIFY(alert);
        QVERIFY(alertText(alert).contains(
            "開けませんでした: ファイルは正しいフォーマットではないため、開けませんでした。"));
        const QString message = alertText(alert).remove(QStringLiteral("Orvanta Studio")); // the title
        // With the title taken out, a single Latin letter fails the test, so an English detail
        // from the parser or a file name in the message would be noticed.
        QVERIFY2(!message.contains(QRegularExpression("[A-Za-z]")), qPrintable(message));
        press(alert, "OK");
    }

    void revealingWithoutAFileManagerSaysSo()
    {
        const QString package = makePackage("shown", 0, true);
        ProjectLibraryView view(LibraryPhase::all, false, {});
        view.show();
        view.revealInFileManager(package);
        QTRY_VERIFY(openAlert(view));
        // The alert gives the package's path in the platform's own notation, so the user can still
        // find the folder by hand.
        QVERIFY(alertText(openAlert(view)).contains(QDir::toNativeSeparators(package)));
        press(openAlert(view), "OK");
    }

    // The list is rebuilt when a scan ends (a window closed, an import ended) while
    // the user has a row's menu open: the row under the menu goes with it.
    void aRefreshWhileARowMenuIsOpen()
    {
        makePackage("first", 0, true);
        ProjectLibraryView view(LibraryPhase::all, false, {});
        view.show();
        QTRY_VERIFY(view.findChild<ProjectRowView*>());
        ProjectRowView* row = view.findChild<ProjectRowView*>();

        bool refreshed = false;
        // Queued before the menu is opened. A menu may run its own event loop and keep sendEvent()
        // from returning; this timer then fires inside that loop, refreshes the list and closes
        // the menu so the test can go on.
        QTimer::singleShot(0, &view, [&] {
            makePackage("second", 0, true);
            refreshed = testsupport::waitFor(view.store().refresh());
            if (QWidget* menu = QApplication::activePopupWidget())
                menu->close();
        });
        // From here on the row must not be used, because the refresh may delete it while its menu
        // is open.
        QContextMenuEvent event(
            QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(row, &event);
        QTRY_VERIFY(refreshed);
        QTRY_COMPARE(shownNames(view).size(), 2);
        QVERIFY(!QApplication::activePopupWidget());
    }
};

// The included moc file holds the generated code for the test class, needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
QUILTRA_TEST_MAIN(TestProjectLibraryView)
#include "tst_ProjectLibraryView.moc"
