/*
 * Opens packages written to a temporary folder in real document windows and checks the block list
 * with mouse, keys and menus, and how it shares the window with the floating play cluster.
 * OpenedWindow wires the controller to the real editor slots, then opens the package; the cases
 * reach the list, cluster and player through the window. Geometry is compared in window
 * coordinates, after the event loop has had time to move the list out of the cluster's way.
 * Pictures are written only when a folder is named in the environment.
 */
#include "app/DesignEditorSlot.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "editor/BlockListFixture.h"
#include "editor/DraggableFABCluster.h"
#include "editor/ProjectView.h"
#include "editor/EditorLanesView.h"
#include "audio/PlaybackEngine.h"
#include "editor/ProjectViewModel.h"
#include "editor/blocks/BlockListFactory.h"
#include "editor/blocks/BlockListModel.h"
#include "editor/blocks/BlockListView.h"
#include "editor/blocks/BlockRowDelegate.h"
#include "library/SoundPresetLibrary.h"
#include "support/AudioDeviceFixtures.h"
#include "support/PointerDrags.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"
#include "ui/AppError.h"
#include "ui/CoachTourController.h"
#include "ui/ThemeManager.h"
#include "ui/TourAnchors.h"

#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>

namespace
{

// Returns before the wait when no folder is named, so ordinary runs lose no time. The folder must
// exist already, as nothing here creates it.
void saveShot(QWidget& w, const QString& name)
{
    const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(600); // lets a toast finish fading in
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Compares the whole text, so the title must match to the letter. Returns null when no action has
// it.
QAction* actionNamed(QMenu* menu, const QString& title)
{
    for (QAction* a : menu->actions())
        if (a->text() == title)
            return a;
    return nullptr;
}

// A window of the program's own controller on a package, with the real block list,
// video preview and design screen.
struct OpenedWindow {
    // The defaults stay with the caller and must outlive this object: the theme manager is built
    // on them and the design slot keeps a reference. The host is set before the package is opened,
    // because the window takes its block list, preview and design screen from the host's slots.
    OpenedWindow(Defaults& defaults, const QString& package, QSize size)
        : themes(defaults)
        , documents(themes)
    {
        EditorHost host;
        host.defaults = &defaults;
        host.slots.blockList = makeBlockList;
        host.slots.videoPreview = makeVideoPreview;
        host.slots.designEditor = [&defaults](ProjectViewModel& model, QWidget* parent) {
            return makeDesignEditor(defaults, model, parent);
        };
        documents.setEditorHost(host);
        window = documents.openPackage(package);
        window->resize(size);
    }
    // themes comes before documents because members are built in this order and the controller is
    // built on the theme manager.
    ThemeManager themes;
    DocumentController documents;
    DocumentWindow* window = nullptr;
};

// A package of sixty speech blocks over a tone, with a camera when asked.
bool writeLongPackage(const QString& package, bool video)
{
    QDir().mkpath(package + QStringLiteral("/Audio"));
    // The tone lasts 130 seconds and the blocks cover 60 times 2, that is 120, so the last one,
    // from 118 to 120, still lies within the audio.
    if (!fixtures::tone(package + QStringLiteral("/Audio/main.wav"), 130, 220, 48000, 1, 0.2))
        return false;
    QuiltraDocument document;
    PodProject project;
    Track track;
    track.name = QStringLiteral("メイン");
    track.fileName = QStringLiteral("main.wav");
    project.tracks = { track };
    for (int i = 0; i < 60; ++i)
        project.blocks.append(showcaseSpeech(i * 2.0, i * 2.0 + 2.0,
            QStringLiteral("%1 番目のブロックです。").arg(i + 1), QStringLiteral("話者1")));
    // Only the track entry is written; there is no video file behind it.
    if (video) {
        VideoTrack camera;
        camera.name = QStringLiteral("カメラA");
        project.videoTracks = { camera };
    }
    document.replaceProject(project, nullptr);
    document.save(package); // throws on failure
    return true;
}

// Moves a rectangle from the widget's own coordinates into the window's, so that parts with
// different parents can be compared. Only the corner is mapped, the size stays: a 30x40 rectangle
// at 0,0 of a widget that sits at 100,50 becomes 100,50 30x40.
QRect rectIn(QWidget* window, QWidget* widget, const QRect& rect)
{
    return QRect(widget->mapTo(window, rect.topLeft()), rect.size());
}

// For failure messages: a rectangle at 100,50 of size 30x40 reads "100,50 30x40".
QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

// A package with speech, silence and sound blocks under two topics, opened through
// the document controller in a real window whose block list the program's own slot
// fills.
class EditorBlockListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before the first case, so the test devices are in place when the first window builds
    // its player.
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
            // The scope ends the writing document before the window opens the same package.
            QuiltraDocument document;
            PodProject project = blockListShowcase();
            project.name = QStringLiteral("商店街の話");
            document.replaceProject(project, nullptr);
            document.save(package);
        }
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        // Two presets are listed but only the first gets a file. The second is there to make its
        // insertion fail later on.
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
        // Key presses and focus need an active window, not just a visible one.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto* list = window->findChild<BlockListView*>();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        // The package holds eight blocks, and the two topics add a row each, which makes ten. A
        // block's index is therefore not its row, and rowOfBlock() has to translate.
        QCOMPARE(list->listModel().rowCount(), 10);
        const QHash<QString, QRectF> anchors = window->findChild<TourAnchors*>()->frames(window);
        QVERIFY(anchors.contains(QStringLiteral("blockTrim")));
        QVERIFY(anchors.contains(QStringLiteral("blockTrash")));
        saveShot(*window, QStringLiteral("20-window"));

        // The trash of the third block, then the toast's "取り消す".
        const QuiltraDocument& document = window->document();
        // Asks the delegate where it draws the parts of a row, so clicks land on the trash or the
        // text without fixed coordinates. It is worked out anew on each call, because rows move
        // when blocks are added or deleted.
        const auto geometry = [&](int row) {
            return list->delegate().geometry(list->rowRect(row), list->listModel().rowValues(row));
        };
        const int third = list->listModel().rowOfBlock(document.project().blocks.at(2).id);
        const int steps = window->undoStack().count(); // the topic markers synced on opening
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, geometry(third).trash.center());
        // Deleting only marks the block. It keeps its place in the project, so index 2 still names
        // the same block after the deletion and after the undo.
        QVERIFY(document.project().blocks.at(2).isDeleted);
        QCOMPARE(
            window->editor().toast().current()->text, QStringLiteral("ブロックを削除しました"));
        // One click makes exactly one undo step on top of those already there, which is what lets
        // the toast take it back in one go.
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
        // Both presets are offered, even the one without a file. That it is missing comes out only
        // when it is inserted.
        QCOMPARE(sounds->actions().size(), 2);
        saveShot(*menu, QStringLiteral("22-window-sound-menu"));
        sounds->actions().at(0)->trigger();
        menu->close();
        // The trigger returns before the sound is ready, so the ninth block is waited for.
        QTRY_COMPARE_WITH_TIMEOUT(document.project().blocks.size(), 9, 20000);
        // "After the first block" means index 1.
        const TranscriptBlock inserted = document.project().blocks.at(1);
        QCOMPARE(inserted.kind, BlockKind::Sound);
        // The file in the package is named after the preset, "sound-" plus "チャイム", and not after
        // the preset's own chime.wav.
        QCOMPARE(inserted.sourceFileName, QStringLiteral("sound-チャイム.wav"));
        QVERIFY(QFile::exists(package + QStringLiteral("/Audio/sound-チャイム.wav")));
        QCOMPARE(
            window->editor().toast().current()->text, QStringLiteral("「チャイム」を挿入しました"));
        saveShot(*window, QStringLiteral("23-window-sound-inserted"));

        // A preset whose file is gone: the window's error alert, nothing added.
        QMenu* again = list->showContextMenu(geometry(0 + 1).text.center());
        QVERIFY(again);
        // Index 1 is the preset whose file was never written.
        actionNamed(again, QStringLiteral("サウンドを挿入(この後ろに)"))
            ->menu()
            ->actions()
            .at(1)
            ->trigger();
        again->close();
        QTRY_VERIFY_WITH_TIMEOUT(window->editor().appError().has_value(), 20000);
        QVERIFY(
            window->editor().appError()->cause.startsWith(QStringLiteral("サウンド挿入に失敗: ")));
        // Still nine: the failed insertion leaves no empty block behind.
        QCOMPARE(document.project().blocks.size(), 9);
        saveShot(*window, QStringLiteral("24-window-sound-error"));
        // Takes the error back before the window closes, so its alert is not left standing.
        window->editor().setAppError(std::nullopt);
        window->close();
    }

    // Scrolled to its end, the list's last row sits whole in view and, where the list is
    // taller than the cluster and a row, clear of the floating play cluster.
    void lastRowScrollsClearOfTheCluster_data()
    {
        QTest::addColumn<QSize>("size");
        // False leaves out the overlap check. At 1024x700 the list is too low for a row and the
        // cluster one above the other, so there only the row being whole in view is asserted.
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
        QVERIFY(writeLongPackage(package, false));
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        OpenedWindow opened(defaults, package, size);
        DocumentWindow* window = opened.window;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* list = window->findChild<BlockListView*>();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        QWidget* cluster = window->projectView().fabCluster();
        QTRY_VERIFY(cluster->isVisible());
        // The band that keeps rows off the cluster reaches the list after the cluster is shown.
        // Scrolling to the end before that could use a range that does not allow for it yet.
        QTRY_VERIFY(!list->clearBand().isNull());
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
        const int last = list->listModel().rowCount() - 1;
        // Row, cluster and viewport are all brought into window coordinates first, as they belong
        // to different widgets.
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
            QVERIFY2(!row.intersects(clusterRect),
                qPrintable(QStringLiteral("row %1, cluster %2").arg(text(row), text(clusterRect))));
        saveShot(*window, QStringLiteral("25-window-end-of-list-%1").arg(size.width()));
        window->close();
    }

    // Wherever the floating play cluster was dragged and however far the list is
    // scrolled, it covers no visible part of a row (the time, the text, the action row),
    // nor the video preview's name and デザイン button, nor the lanes above the list.
    void rowsNeverPassUnderTheCluster_data()
    {
        QTest::addColumn<QSize>("size"); // empty: the window's smallest
        QTest::addColumn<QPoint>("drag"); // on the handle, from home
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("design"); // then the design screen too
        // An empty size stands for the window's minimum, which is known only once a window exists,
        // so the test itself looks it up.
        const QList<std::pair<const char*, QSize>> sizes { { "smallest", QSize() },
            { "1280", QSize(1280, 800) }, { "1920", QSize(1920, 1080) } };
        // Some offsets reach far beyond the windows used here, such as 4000 to the right or 3000
        // up. They check that the cluster stops at the edge of the area it may use.
        const QList<std::pair<const char*, QPoint>> drags { { "home", QPoint() },
            { "right and up", QPoint(420, -160) }, { "far right", QPoint(4000, 0) },
            { "to the top", QPoint(60, -3000) }, { "below home", QPoint(0, 300) } };
        // Three sizes, five drags and two camera settings give 30 rows. The one at 1920, at home
        // and with a camera runs in three themes, which makes 32.
        for (const auto& [sizeName, size] : sizes)
            for (const auto& [dragName, drag] : drags)
                for (bool video : { false, true }) {
                    // Each theme once, at home in the largest window with a camera.
                    const QStringList themes = size.width() == 1920 && drag.isNull() && video
                        ? QStringList { QStringLiteral("green"), QStringLiteral("candy"),
                              QStringLiteral("zorvai") }
                        : QStringList { QStringLiteral("green") };
                    // The last column turns on the design part for camera rows that are at home or
                    // dragged more than 1000 to the right. The drag of 420 does not count, so only
                    // "home" and "far right" go on to it.
                    for (const QString& theme : themes)
                        QTest::addRow("%s, %s%s, %s", sizeName, dragName, video ? ", camera" : "",
                            qPrintable(theme))
                            << size << drag << video << theme
                            << (video && (drag.isNull() || drag.x() > 1000));
                }
    }
    void rowsNeverPassUnderTheCluster()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, drag);
        QFETCH(bool, video);
        QFETCH(QString, theme);
        QFETCH(bool, design);
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("長い回.quiltra"));
        QVERIFY(writeLongPackage(package, video));
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        // Stored before the window is opened, because the theme manager is built from these
        // defaults.
        defaults.setString(QStringLiteral("selectedThemeID"), theme);
        // Opened at an ordinary size first and resized afterwards: the smallest size comes from
        // the finished window's own hint.
        OpenedWindow opened(defaults, package, QSize(1280, 800));
        DocumentWindow* window = opened.window;
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->resize(size.isEmpty() ? window->minimumSizeHint() : size);
        ProjectView& view = window->projectView();
        if (window->editor().editTour().isActive())
            window->editor().editTour().end(false); // the first-edit tour covers the window
        auto* list = window->findChild<BlockListView*>();
        QVERIFY(list);
        QTRY_VERIFY(list->isVisible());
        auto* cluster = view.fabCluster();
        QTRY_VERIFY(cluster->isVisible());
        if (!drag.isNull()) {
            // The drag starts at the middle of the handle and ends at the same point plus the
            // offset, so the column is the distance asked for, not a target position.
            const QPoint grip = cluster->handle()->rect().center();
            fixtures::dragPointer(cluster->handle(), grip, grip + drag);
        }
        // A selected block shows its action row.
        const QuiltraDocument& document = window->document();
        list->controller().setSelectedID(document.project().blocks.at(1).id);
        QTest::qWait(50); // the band follows the cluster a turn of the event loop later

        // Taken once, after the band has settled, and used for every scroll position below.
        const QRect clusterRect = rectIn(window, cluster, cluster->rect());
        const QString where = QStringLiteral("window %1x%2, cluster %3")
                                  .arg(window->width())
                                  .arg(window->height())
                                  .arg(text(clusterRect));
        // However far the drag went, the whole cluster must still lie inside the window.
        QVERIFY2(window->rect().contains(clusterRect), qPrintable(where));
        QWidget* lanes = view.lanes();
        QVERIFY2(!clusterRect.intersects(rectIn(window, lanes, lanes->rect())), qPrintable(where));
        if (video) {
            for (const char* name : { "trackName", "designButton" }) {
                auto* part = window->findChild<QWidget*>(QString::fromLatin1(name));
                QVERIFY(part);
                // A part that is hidden in this layout cannot be covered, so it is passed over.
                if (part->isVisible())
                    QVERIFY2(!clusterRect.intersects(rectIn(window, part, part->rect())),
                        qPrintable(QStringLiteral("%1 at %2; %3")
                                       .arg(QString::fromLatin1(name),
                                           text(rectIn(window, part, part->rect())), where)));
            }
        }
        // The band leaves rows to read: not a sliver beside the cluster, nor a slit under it.
        const QSize rows = list->viewport()->size();
        // Each limit is the constant or half the list, whichever is smaller, so a small window is
        // not asked for more than it has. In a list 600 wide the rows must keep 300, or the
        // constant if that is less.
        QVERIFY2(rows.width() >= std::min(BlockListView::kMinBandedRowWidth, list->width() / 2)
                && rows.height()
                    >= std::min(BlockListView::kMinBandedListHeight, list->height() / 2),
            qPrintable(QStringLiteral("rows %1x%2 in a list %3x%4; %5")
                           .arg(rows.width())
                           .arg(rows.height())
                           .arg(list->width())
                           .arg(list->height())
                           .arg(where)));

        QScrollBar* bar = list->verticalScrollBar();
        // A third of the viewport, so successive positions overlap and a row is met at several
        // heights. At least 1, or the loop would never get on.
        const int step = std::max(1, list->viewport()->height() / 3);
        bool shot = false;
        // The loop ends at the break below, after the maximum itself has been checked. With a
        // range of 0 to 250 and a step of 100 it visits 0, 100, 200 and 250. A list too short to
        // scroll gets a single pass.
        for (int value = bar->minimum();; value = std::min(value + step, bar->maximum())) {
            bar->setValue(value);
            QCoreApplication::processEvents();
            const QRect viewport = rectIn(window, list->viewport(), list->viewport()->rect());
            int seen = 0;
            for (int row = 0; row < list->listModel().rowCount(); ++row) {
                const QRect rect = list->rowRect(row);
                if (!list->viewport()->rect().intersects(rect))
                    continue;
                const BlockRowGeometry g
                    = list->delegate().geometry(rect, list->listModel().rowValues(row));
                // What counts is what a reader sees: the card, joined with the action bar when the
                // row has one. The empty space around them may lie under the cluster.
                const QRect content = g.bar.isEmpty() ? g.card : g.card.united(g.bar);
                // Cut to the viewport, so a row that is half scrolled out is judged by its visible
                // half alone.
                const QRect shown = rectIn(window, list->viewport(), content) & viewport;
                if (shown.isEmpty())
                    continue;
                ++seen;
                QVERIFY2(!shown.intersects(clusterRect),
                    qPrintable(QStringLiteral("row %1 at %2, scrolled %3; %4")
                                   .arg(row)
                                   .arg(text(shown))
                                   .arg(value)
                                   .arg(where)));
            }
            // At least one row must have been compared, or an empty viewport would pass without
            // testing anything.
            QVERIFY2(seen > 0, qPrintable(where));
            // One picture per data row, taken at the top of the list. The tag "1280, right and up,
            // camera, green" gives the name "26-cluster-1280-right-and-up-camera-green".
            if (!shot) {
                saveShot(*window,
                    QStringLiteral("26-cluster-")
                        + QString::fromUtf8(QTest::currentDataTag())
                              .replace(QStringLiteral(", "), QStringLiteral("-"))
                              .replace(' ', '-'));
                shot = true;
            }
            if (value == bar->maximum())
                break;
        }

        // The design screen: the cluster keeps off the canvas and its layer and edit controls
        // (it rests in the same place whatever the offset; a far one once pushed it off).
        if (design) {
            window->editor().setEditorMode(ProjectViewModel::EditorMode::design);
            QTRY_VERIFY(view.showsDesignEditor());
            // Gives the design screen's layout and the cluster's place time to settle before they
            // are measured.
            QTest::qWait(50);
            const QRect inDesign = rectIn(window, cluster, cluster->rect());
            QVERIFY2(window->rect().contains(inDesign), qPrintable(text(inDesign)));
            int checked = 0;
            for (const char* name :
                { "canvasColumn", "layerPicker", "modePicker", "resetButton", "designCanvas" }) {
                // The same object name may occur more than once, and hidden ones are skipped, so
                // all matches are walked through.
                for (auto* part : window->findChildren<QWidget*>(QString::fromLatin1(name))) {
                    if (!part->isVisible())
                        continue;
                    ++checked;
                    const QRect at = rectIn(window, part, part->rect());
                    QVERIFY2(!inDesign.intersects(at),
                        qPrintable(QStringLiteral("%1 at %2, cluster %3")
                                       .arg(QString::fromLatin1(name), text(at), text(inDesign))));
                }
            }
            // Guards against an empty check: were the object names changed, nothing would be found
            // and the loop would pass without comparing.
            QVERIFY(checked >= 2);
            saveShot(*window,
                QStringLiteral("27-design-")
                    + QString::fromUtf8(QTest::currentDataTag())
                          .replace(QStringLiteral(", "), QStringLiteral("-"))
                          .replace(' ', '-'));
        }
        window->close();
    }

    // In the design screen an arrow on a focused inspector slider moves that slider
    // only; the space bar still plays.
    void designSliderKeepsTheArrows()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath(QStringLiteral("長い回.quiltra"));
        QVERIFY(writeLongPackage(package, true));
        Defaults defaults(dir.filePath(QStringLiteral("defaults.json")));
        OpenedWindow opened(defaults, package, QSize(1280, 800));
        DocumentWindow* window = opened.window;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The tour may open by itself and would lie over the window, so it is ended before the
        // mode changes.
        if (window->editor().editTour().isActive())
            window->editor().editTour().end(false);
        window->editor().setEditorMode(ProjectViewModel::EditorMode::design);
        ProjectView& view = window->projectView();
        QTRY_VERIFY(view.showsDesignEditor());
        QSlider* slider = nullptr;
        // The search is repeated until the design screen has built its sliders. The loop does not
        // stop at the first hit, so the last one that is visible and enabled is used.
        QTRY_VERIFY([&] {
            for (QSlider* s :
                view.slotWidget(QStringLiteral("designEditor"))->findChildren<QSlider*>())
                if (s->isVisible() && s->isEnabled())
                    slider = s;
            return slider != nullptr;
        }());
        slider->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(slider->hasFocus());
        PlaybackEngine& player = window->editor().player();
        // Five seconds in, so that a jump in either direction would show. At zero a jump back
        // would go unnoticed.
        player.clock().setTimes(5.0, 0);
        const int before = slider->value();
        // A copy, so the project can be compared as it was before the key press.
        const PodProject project = window->document().project();
        // A slider at its maximum cannot go right, so the key is chosen to be sure of a change.
        const Qt::Key key = before == slider->maximum() ? Qt::Key_Left : Qt::Key_Right;
        QTest::keyClick(slider, key);
        QVERIFY(slider->value() != before);
        // Moving the slider must reach the document too, not just the control.
        QVERIFY(!(window->document().project() == project));
        // The player is stopped, so the time must be exactly what was set; a difference means the
        // arrow also moved the playhead.
        QCOMPARE(player.clock().sourceTime(), 5.0);
        // With Shift held only the clock is checked, not how far the slider goes.
        QTest::keyClick(slider, key, Qt::ShiftModifier);
        QCOMPARE(player.clock().sourceTime(), 5.0);

        // The slider still has the focus, yet the space bar must get through to the player.
        QTest::keyClick(slider, Qt::Key_Space);
        QVERIFY(player.isPlaying());
        // Stopped before the window closes, so that it does not close in the middle of playback.
        player.stop();
        window->close();
    }
};

QUILTRA_TEST_MAIN(EditorBlockListTest)
#include "tst_EditorBlockList.moc"
