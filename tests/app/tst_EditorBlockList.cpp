#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "editor/BlockListFixture.h"
#include "editor/DraggableFABCluster.h"
#include "editor/ProjectView.h"
#include "editor/ProjectViewModel.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockListView.h"
#include "editor/blocks/BlockRowDelegate.h"
#include "library/SoundPresetLibrary.h"
#include "support/AudioDeviceFixtures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "ui/AppError.h"
#include "ui/ThemeManager.h"
#include "ui/TourAnchors.h"

#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>

namespace
{

void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(600); // lets a toast finish fading in
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

QAction* actionNamed(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

// A window of the program's own controller on a package, with the real block list.
struct OpenedWindow {
    OpenedWindow(Defaults& defaults, const QString& package, QSize size)
        : themes(defaults)
        , documents(themes)
    {
        EditorHost host;
        host.defaults = &defaults;
        host.slots.blockList = makeBlockList;
        documents.setEditorHost(host);
        window = documents.openPackage(package);
        window->resize(size);
    }
    ThemeManager themes;
    DocumentController documents;
    DocumentWindow* window = nullptr;
};

} // namespace

// A package with speech, silence and sound blocks under two topics, opened through
// the document controller in a real window whose block list the program's own slot
// fills.
class EditorBlockListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        fixtures::useTestAudioDevices(QDir::temp().filePath(QStringLiteral("unused.raw")));
    }

    void blockListInTheEditorWindow()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("商店街.quiltra"));
        QDir().mkpath(package + QStringLiteral("/Audio"));
        QVERIFY(
            fixtures::tone(package + QStringLiteral("/Audio/main.wav"), 30, 220, 48000, 1, 0.2));
        QVERIFY(
            fixtures::tone(package + QStringLiteral("/Audio/sound-Bell.wav"), 1.6, 880, 48000, 1));
        {
            QuiltraDocument document;
            PodProject project = blockListShowcase();
            project.name = QStringLiteral("商店街の話");
            document.replaceProject(project, nullptr);
            document.save(package);
        }
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        SoundPreset chime;
        chime.name = QStringLiteral("チャイム");
        chime.fileName = QStringLiteral("chime.wav");
        QVERIFY(fixtures::tone(
            QDir(soundPresetsDirectory()).filePath(chime.fileName), 0.8, 660, 44100, 2));
        SoundPreset gone;
        gone.name = QStringLiteral("消えた音");
        gone.fileName = QStringLiteral("gone.wav");
        saveSoundPresets(defaults, { chime, gone });

        OpenedWindow opened(defaults, package, QSize(1200, 820));
        DocumentWindow* window = opened.window;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* list = window->findChild<BlockListView*>();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QCOMPARE(list->listModel().rowCount(), 10);
        const QHash<QString, QRectF> anchors = window->findChild<TourAnchors*>()->frames(window);
        QVERIFY(anchors.contains(QStringLiteral("blockTrim")));
        QVERIFY(anchors.contains(QStringLiteral("blockTrash")));
        saveShot(*window, QStringLiteral("20-window"));

        // The trash of the third block, then the toast's "取り消す".
        const QuiltraDocument& document = window->document();
        const auto geometry = [&](int row) {
            return list->delegate().geometry(list->rowRect(row), list->listModel().rowValues(row));
        };
        const int third = list->listModel().rowOfBlock(document.project().blocks.at(2).id);
        const int steps = window->undoStack().count(); // the topic markers synced on opening
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, geometry(third).trash.center());
        QVERIFY(document.project().blocks.at(2).isDeleted);
        QCOMPARE(
            window->editor().toast().current()->text, QStringLiteral("ブロックを削除しました"));
        QCOMPARE(window->undoStack().count(), steps + 1);
        saveShot(*window, QStringLiteral("21-window-deleted"));
        window->editor().toast().triggerAction();
        QVERIFY(!document.project().blocks.at(2).isDeleted);

        // Backspace deletes the selected block only while the list has focus.
        list->controller().setSelectedID(document.project().blocks.at(0).id);
        list->setFocus();
        QTRY_VERIFY(list->hasFocus());
        QTest::keyClick(list, Qt::Key_Backspace);
        QVERIFY(document.project().blocks.at(0).isDeleted);
        window->undoStack().undo();
        QVERIFY(!document.project().blocks.at(0).isDeleted);

        // A sound from the library after the first block, converted on a worker.
        QMenu* menu = list->showContextMenu(
            geometry(list->listModel().rowOfBlock(document.project().blocks.at(0).id))
                .text.center());
        QVERIFY(menu);
        QMenu* sounds = actionNamed(menu, QStringLiteral("サウンドを挿入(この後ろに)"))->menu();
        QCOMPARE(sounds->actions().size(), 2);
        saveShot(*menu, QStringLiteral("22-window-sound-menu"));
        sounds->actions().at(0)->trigger();
        menu->close();
        QTRY_COMPARE_WITH_TIMEOUT(document.project().blocks.size(), 9, 20000);
        const TranscriptBlock inserted = document.project().blocks.at(1);
        QCOMPARE(inserted.kind, BlockKind::Sound);
        QCOMPARE(inserted.sourceFileName, QStringLiteral("sound-チャイム.wav"));
        QVERIFY(QFile::exists(package + QStringLiteral("/Audio/sound-チャイム.wav")));
        QCOMPARE(
            window->editor().toast().current()->text, QStringLiteral("「チャイム」を挿入しました"));
        saveShot(*window, QStringLiteral("23-window-sound-inserted"));

        // A preset whose file is gone: the window's error alert, nothing added.
        QMenu* again = list->showContextMenu(geometry(0 + 1).text.center());
        QVERIFY(again);
        actionNamed(again, QStringLiteral("サウンドを挿入(この後ろに)"))
            ->menu()
            ->actions()
            .at(1)
            ->trigger();
        again->close();
        QTRY_VERIFY_WITH_TIMEOUT(window->editor().appError().has_value(), 20000);
        QVERIFY(
            window->editor().appError()->cause.startsWith(QStringLiteral("サウンド挿入に失敗: ")));
        QCOMPARE(document.project().blocks.size(), 9);
        saveShot(*window, QStringLiteral("24-window-sound-error"));
        window->editor().setAppError(std::nullopt);
        window->close();
    }

    // Scrolled to its end, the list's last row sits whole in view and, where the list is
    // taller than the cluster and a row, clear of the floating play cluster.
    void lastRowScrollsClearOfTheCluster_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("roomForBoth");
        QTest::newRow("small") << QSize(1024, 700) << false;
        QTest::newRow("usual") << QSize(1280, 800) << true;
        QTest::newRow("large") << QSize(1600, 1000) << true;
    }
    void lastRowScrollsClearOfTheCluster()
    {
        QFETCH(QSize, size);
        QFETCH(bool, roomForBoth);
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("長い回.quiltra"));
        QDir().mkpath(package + QStringLiteral("/Audio"));
        QVERIFY(
            fixtures::tone(package + QStringLiteral("/Audio/main.wav"), 130, 220, 48000, 1, 0.2));
        {
            QuiltraDocument document;
            PodProject project;
            Track track;
            track.name = QStringLiteral("メイン");
            track.fileName = QStringLiteral("main.wav");
            project.tracks = { track };
            for (int i = 0; i < 60; ++i)
                project.blocks.append(showcaseSpeech(i * 2.0, i * 2.0 + 2.0,
                    QStringLiteral("%1 番目のブロックです。").arg(i + 1), QStringLiteral("話者1")));
            document.replaceProject(project, nullptr);
            document.save(package);
        }
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        OpenedWindow opened(defaults, package, size);
        DocumentWindow* window = opened.window;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* list = window->findChild<BlockListView*>();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QWidget* cluster = window->projectView().fabCluster();
        QTRY_VERIFY(cluster->isVisible());
        QTRY_VERIFY(list->bottomRoom() > 0);
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const int last = list->listModel().rowCount() - 1;
        const QRect row(list->viewport()->mapTo(window, list->rowRect(last).topLeft()),
            list->rowRect(last).size());
        const QRect clusterRect(cluster->mapTo(window, QPoint()), cluster->size());
        const QRect viewport(list->viewport()->mapTo(window, QPoint()), list->viewport()->size());
        QVERIFY2(viewport.contains(row),
            qPrintable(QStringLiteral("%1,%2 %3x%4 in %5,%6 %7x%8")
                           .arg(row.x())
                           .arg(row.y())
                           .arg(row.width())
                           .arg(row.height())
                           .arg(viewport.x())
                           .arg(viewport.y())
                           .arg(viewport.width())
                           .arg(viewport.height())));
        if (roomForBoth)
            QVERIFY2(row.bottom() < clusterRect.top(),
                qPrintable(QStringLiteral("row bottom %1, cluster top %2")
                               .arg(row.bottom())
                               .arg(clusterRect.top())));
        saveShot(*window, QStringLiteral("25-window-end-of-list-%1").arg(size.width()));
        window->close();
    }
};

QUILTRA_TEST_MAIN(EditorBlockListTest)
#include "tst_EditorBlockList.moc"
