/*
 * Exercises the wipe panel, the fit picker and the foreground items panel of the design editor,
 * along with the layoutdecor functions they share. A test builds a project, hands it to a
 * PropertiesScreen fixture, and places a panel on that fixture's screen. It then clicks, moves a
 * slider or calls a layoutdecor function, and reads the outcome from the project, the screen's
 * editing ids and the undo stack. Panels are built from the screen, so the fixture is declared
 * first and outlives them. Results that arrive later, such as imports, thumbnails and restored
 * files, are awaited with QTRY macros; the rest is checked at once.
 */
#include "PropertyTabsFixture.h"
#include "design_editor/FitPicker.h"
#include "design_editor/ForegroundItemsPanel.h"
#include "design_editor/PropertyControls.h"
#include "design_editor/LayoutDecorActions.h"
#include "design_editor/WipePanel.h"
#include "support/FifoWatch.h"
#include "support/TestMain.h"
#include "ui/SegmentedControl.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

#include <sys/stat.h>

namespace
{

// Names count from 1, so tracksProject(3) holds カメラ1 to カメラ3. The first track acts as the main
// video and is not offered as a wipe, which is why the tests expect buttons from カメラ2 onwards.
PodProject tracksProject(int count)
{
    PodProject p;
    for (int i = 0; i < count; ++i)
        p.videoTracks.append(namedTrack(QStringLiteral("カメラ%1").arg(i + 1)));
    return p;
}

// Comparing the whole list checks the number, order and wording of the buttons in one go.
QStringList buttonTexts(const QList<QPushButton*>& buttons)
{
    QStringList out;
    for (QPushButton* b : buttons)
        out.append(b->text());
    return out;
}

// A new QImage has undefined pixels, so it is filled before saving. The result of save() is passed
// on for the caller to verify, since a test without its picture would fail later for a misleading
// reason.
bool writePng(const QString& path, QSize size = QSize(64, 32))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(240, 80, 60));
    return image.save(path, "PNG");
}

} // namespace

// The class keeps no members: each test makes its own fixture, so tests can run alone or in any
// order. Slots ending in _data supply the rows for the test of the same name, which then runs once
// per row.
class LayoutDecorTabsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void withoutVideoOnlyCaptionsShow()
    {
        PodProject p;
        // The project stores a wipe although it has no video track. The panel must go by the
        // tracks: it shows the note and lists no row for the stored wipe.
        VideoOverlay stored;
        stored.videoTrackID = QStringLiteral("00000000-0000-0000-0000-000000000001");
        p.videoDesign.videoOverlays = { stored };
        PropertiesScreen s(p);
        WipePanel panel(s.screen());
        QVERIFY(panel.showsNoVideoNote());
        // The panel is never shown, so isVisible() would be false whatever the panel decided.
        // isHidden() tells whether the button itself was hidden, and isVisibleTo() whether one of
        // its ancestors inside the panel was.
        QVERIFY(panel.addButton()->isHidden() || !panel.addButton()->parentWidget()->isVisibleTo(&panel));
        QVERIFY(panel.rows().isEmpty());
    }

    void trackButtonsFollowTheWipes()
    {
        PropertiesScreen s(tracksProject(3));
        WipePanel panel(s.screen());
        QVERIFY(!panel.showsNoVideoNote());
        QCOMPARE(buttonTexts(panel.trackButtons()),
            (QStringList { "「カメラ2」をワイプに使う", "「カメラ3」をワイプに使う" }));

        // The click changes the project and the panel follows before click() returns, so no
        // waiting is needed. The buttons are fetched again after the change because the set on
        // offer has shrunk from two to one.
        panel.trackButtons().first()->click();
        QCOMPARE(buttonTexts(panel.trackButtons()), QStringList { "「カメラ3」をワイプに使う" });
        QCOMPARE(panel.rows().size(), 1);
        QCOMPARE(panel.rows().first()->title(), QStringLiteral("カメラ2"));
        saveScreenshot(&panel, QStringLiteral("wipe-three-tracks"));

        // Removing the wipe brings its track back.
        s.document.updateProject(&s.undo, [](PodProject& p) { p.videoDesign.videoOverlays.clear(); });
        QCOMPARE(buttonTexts(panel.trackButtons()),
            (QStringList { "「カメラ2」をワイプに使う", "「カメラ3」をワイプに使う" }));
    }

    // A track named "Q&A" reads so on its button, and Alt+A adds no wipe.
    void trackNamesShowAsTyped()
    {
        // The plain first track takes the place of the main video, so the only button on offer
        // belongs to "Q&A".
        PodProject p = tracksProject(1);
        p.videoTracks.append(namedTrack(QStringLiteral("Q&A")));
        PropertiesScreen s(p);
        WipePanel panel(s.screen());
        QCOMPARE(panel.trackButtons().size(), 1);
        QPushButton* button = panel.trackButtons().first();
        // Qt reads a single & in a button's text as a mnemonic and derives the shortcut from it,
        // here Alt+A. An empty shortcut shows that the ampersand was escaped.
        QVERIFY(button->shortcut().isEmpty());
        // The accessible name is compared instead of text(), because an escaped ampersand is
        // doubled in text() while a reader should get a single one.
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
            QStringLiteral("「Q&A」をワイプに使う"));
        // A rename that keeps the track keeps the button, with the new name as typed.
        s.document.updateProject(
            nullptr, [](PodProject& p) { p.videoTracks[1].name = QStringLiteral("R&D"); });
        // The pointer from before the rename is used on purpose, without asking the panel again:
        // replacing the button during the update would leave it dangling.
        QVERIFY(button->shortcut().isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name),
            QStringLiteral("「R&D」をワイプに使う"));
    }

    // A long file name is cut with "…" on its button and in its wipe's row, which
    // stay whole inside the settings column.
    void longNamesStayInTheColumn()
    {
        // Long enough to overflow a 340 pixel column. The second track adds a "2" at the very end,
        // so the two names differ only in the part that gets cut off.
        const QString longName
            = QStringLiteral("2024年5月1日 ゲスト収録 カメラB 最終版 書き出し直し");
        PodProject p = tracksProject(1);
        p.videoTracks.append(namedTrack(longName));
        p.videoTracks.append(namedTrack(longName + QStringLiteral("2")));
        PropertiesScreen s(p);
        // The column owns the panel as its child and is declared after the fixture, so the panel
        // is destroyed while its screen still exists.
        QWidget column;
        column.setFixedWidth(340);
        auto* layout = new QVBoxLayout(&column);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* panel = new WipePanel(s.screen(), &column);
        layout->addWidget(panel);
        // Turns the first long name into a wipe row and leaves the second as a button, so both
        // places that cut names are on show together.
        panel->trackButtons().first()->click();
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // Maps the widget into the column's coordinates and demands that all of it fits. A button
        // starting at x = 300 and 60 wide would end at 360, past the 340 limit, and fail.
        const auto inColumn = [&](QWidget* w) {
            return QRect(QPoint(0, 0), column.size())
                .contains(QRect(w->mapTo(&column, QPoint()), w->size()));
        };
        // Names can only be cut once the layout has given the widgets their width, which takes
        // some turns of the event loop, hence the retrying checks.
        QTRY_COMPARE(panel->trackButtons().size(), 1);
        QPushButton* button = panel->trackButtons().first();
        QTRY_VERIFY(inColumn(button));
        // Only the name is shortened. The closing bracket and the words after it must survive, or
        // the button would no longer say what it does.
        QVERIFY(button->text().endsWith(QStringLiteral("…」をワイプに使う")));
        QVERIFY(button->text().startsWith(QStringLiteral("「2024年")));
        WipeRowView* row = panel->rows().first();
        // title() gives the full name even though the label on screen shows a cut one.
        QCOMPARE(row->title(), longName);
        QVERIFY(inColumn(row->removeButton()));
        QLabel* shown = nullptr;
        // The row is not asked for its name label. The label is found by the start of its text,
        // which stays the same whether or not the end was cut.
        for (QLabel* label : row->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("2024年")))
                shown = label;
        }
        QVERIFY(shown);
        QVERIFY(shown->text().endsWith(QStringLiteral("…")));
        QVERIFY(inColumn(shown));
        // The tooltip is where the user can still read the whole name.
        QCOMPARE(shown->toolTip(), longName);
        if (const QString dir = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR"); !dir.isEmpty())
            column.grab().save(dir + QStringLiteral("/wipe-long-names.png"));
    }

    // With a single track the panel still offers to add another video, but there is no second
    // track to turn into a wipe.
    void mainVideoAloneOffersNoTrack()
    {
        PropertiesScreen s(tracksProject(1));
        WipePanel panel(s.screen());
        QVERIFY(!panel.addButton()->isHidden());
        QVERIFY(panel.trackButtons().isEmpty());
    }

    void trackButtonAddsOneUndoableWipeBeingEdited()
    {
        PropertiesScreen s(tracksProject(2));
        // An item, a person frame and a text are all marked as being edited first, so the checks
        // below can tell that adding a wipe ends those edits.
        s.screen().setEditingItemID(QStringLiteral("item"));
        s.screen().setEditingFocusID(QStringLiteral("frame"));
        s.screen().setEditingTextTarget(VideoDesignView::TextTarget::Telop);
        WipePanel panel(s.screen());
        panel.trackButtons().first()->click();

        QCOMPARE(s.project().videoDesign.videoOverlays.size(), 1);
        // A copy, so the values can be compared without depending on the list, which the undo
        // below empties.
        const VideoOverlay o = s.project().videoDesign.videoOverlays.first();
        QCOMPARE(o.videoTrackID, s.project().videoTracks.at(1).id);
        QCOMPARE(o.placement.dest, (NormRect { 0.62, 0.06, 0.34, 0.34 }));
        QCOMPARE(o.placement.cornerRadius, 0.08);
        QVERIFY(!o.placement.contain);
        QCOMPARE(o.opacity, 1.0);
        // QCOMPARE allows a tiny relative difference between doubles, but against 0.0 that
        // allowance vanishes, so the rotation has to be exactly zero.
        QCOMPARE(o.rotation, 0.0);
        QCOMPARE(s.screen().editingOverlayID(), std::optional<QString>(o.id));
        QVERIFY(!s.screen().editingItemID());
        QVERIFY(!s.screen().editingFocusID());
        QVERIFY(!s.screen().editingTextTarget());
        // Adding the wipe counts as one step. Opening it for editing changes only the screen and
        // leaves nothing on the stack.
        QCOMPARE(s.undo.count(), 1);
        s.undo.undo();
        QVERIFY(s.project().videoDesign.videoOverlays.isEmpty());
    }

    void importMakesTwoUndoSteps()
    {
        PropertiesScreen s(tracksProject(1));
        const QString movie = s.folder.filePath(QStringLiteral("guest.mp4"));
        QVERIFY(fixtures::video(movie, 0.5, 160, 120, false));
        WipePanel panel(s.screen());
        // The caller raises the busy flag before starting an import and the import lowers it when
        // done. While it is up the button is disabled and reads 取り込み中….
        s.screen().setVideoImportBusy(true);
        QCOMPARE(panel.addButton()->text(), QStringLiteral("取り込み中…"));
        QVERIFY(!panel.addButton()->isEnabled());
        layoutdecor::importOverlayVideo(s.screen(), movie);
        // The import runs on after the call returns, so the end of the busy state is the sign that
        // the project can be checked.
        QTRY_VERIFY_WITH_TIMEOUT(!s.screen().videoImportBusy(), 20000);

        QCOMPARE(s.project().videoTracks.size(), 2);
        // The new track is named after the file without its extension: guest.mp4 becomes "guest".
        QCOMPARE(s.project().videoTracks.at(1).name, QStringLiteral("guest"));
        QCOMPARE(s.project().videoDesign.videoOverlays.size(), 1);
        QCOMPARE(s.screen().editingOverlayID(),
            std::optional<QString>(s.project().videoDesign.videoOverlays.first().id));
        QCOMPARE(panel.addButton()->text(), QStringLiteral("映像を追加してワイプ配置"));
        // The import leaves two steps, the track and then the wipe. The first undo takes away only
        // the wipe and keeps both tracks; the second removes the imported track and leaves one.
        QCOMPARE(s.undo.count(), 2);
        s.undo.undo();
        QVERIFY(s.project().videoDesign.videoOverlays.isEmpty());
        QCOMPARE(s.project().videoTracks.size(), 2);
        s.undo.undo();
        QCOMPARE(s.project().videoTracks.size(), 1);
    }

    void importIntoUnsavedProjectAlerts()
    {
        // The false argument gives a project that has not been saved, which is the condition the
        // expected message complains about.
        PropertiesScreen s(tracksProject(1), false);
        const QString movie = s.folder.filePath(QStringLiteral("guest.mp4"));
        QVERIFY(fixtures::video(movie, 0.3, 160, 120, false));
        WipePanel panel(s.screen());
        s.screen().setVideoImportBusy(true);
        layoutdecor::importOverlayVideo(s.screen(), movie);
        // The busy flag has to come down on failure as well, otherwise the add button would stay
        // disabled.
        QTRY_VERIFY_WITH_TIMEOUT(!s.screen().videoImportBusy(), 20000);
        QCOMPARE(s.screen().importError(), std::optional<QString>(QStringLiteral("先にプロジェクトを保存してください")));
        QCOMPARE(panel.addButton()->text(), QStringLiteral("映像を追加してワイプ配置"));
        QCOMPARE(s.project().videoTracks.size(), 1);
        QVERIFY(s.project().videoDesign.videoOverlays.isEmpty());
        // A refused import leaves no undo step behind, so undo never steps over a change that did
        // not happen.
        QCOMPARE(s.undo.count(), 0);
    }

    void importLandsAfterTheScreenCloses()
    {
        PropertiesScreen s(tracksProject(1));
        const QString movie = s.folder.filePath(QStringLiteral("late.mp4"));
        QVERIFY(fixtures::video(movie, 0.3, 160, 120, false));
        s.screen().setVideoImportBusy(true);
        layoutdecor::importOverlayVideo(s.screen(), movie);
        // Destroys the screen while the import is still running. From here on the test asks only
        // the project and the undo stack, and it builds no panel, because a panel would refer to
        // the screen that is gone.
        s.view.reset();
        QTRY_COMPARE_WITH_TIMEOUT(s.project().videoDesign.videoOverlays.size(), 1, 20000);
        QCOMPARE(s.undo.count(), 2);
    }

    void pencilTogglesAndEndsOtherEdits()
    {
        PropertiesScreen s(tracksProject(2));
        WipePanel panel(s.screen());
        panel.trackButtons().first()->click();
        // Adding a wipe opens it for editing. That is cleared first so that the pencil's first
        // click opens the wipe rather than closing it.
        s.screen().setEditingOverlayID(std::nullopt);
        s.screen().setEditingItemID(QStringLiteral("item"));
        s.screen().setEditingFocusID(QStringLiteral("frame"));
        s.screen().setEditingTextTarget(VideoDesignView::TextTarget::Topic);
        QToolButton* pencil = panel.rows().first()->editButton();
        pencil->click();
        const QString id = panel.rows().first()->overlayId();
        QCOMPARE(s.screen().editingOverlayID(), std::optional<QString>(id));
        QVERIFY(!s.screen().editingItemID());
        QVERIFY(!s.screen().editingFocusID());
        QVERIFY(!s.screen().editingTextTarget());
        // The same button closes the wipe it opened. The row is fetched again because the first
        // click changed the editing state the panel shows.
        panel.rows().first()->editButton()->click();
        QVERIFY(!s.screen().editingOverlayID());

        panel.rows().first()->removeButton()->click();
        // The remove button hands the wipe's id to the screen as a pending delete, which is what
        // the test checks here.
        QCOMPARE(s.screen().overlayPendingDelete(), std::optional<QString>(id));
    }

    void opacityIsLiveAndFoundById()
    {
        PropertiesScreen s(tracksProject(2));
        WipePanel panel(s.screen());
        panel.trackButtons().first()->click();
        // Adding the wipe already left a step, so later counts are compared with this number and
        // not with zero.
        const int steps = s.undo.count();
        propertycontrols::ElementValueRow* row = panel.rows().first()->opacityRow();
        // Opacity has a floor of 0.1: asking for 0.0 stores 0.1, so a wipe cannot be faded out
        // completely, while 0.5 is stored as it is.
        row->setSliderValue(0.0);
        QCOMPARE(s.project().videoDesign.videoOverlays.first().opacity, 0.1);
        row->setSliderValue(0.5);
        QCOMPARE(s.project().videoDesign.videoOverlays.first().opacity, 0.5);
        QCOMPARE(s.undo.count(), steps);

        const QString id = s.project().videoDesign.videoOverlays.first().id;
        s.document.updateProject(nullptr, [](PodProject& p) { p.videoDesign.videoOverlays.clear(); });
        // The wipe may vanish while a row still holds its id. Reading then gives full opacity, and
        // writing must change nothing, hence the comparison of the whole project with the copy
        // taken before.
        QCOMPARE(layoutdecor::overlayOpacity(s.project(), id), 1.0);
        const PodProject before = s.project();
        layoutdecor::setOverlayOpacity(s.document, id, 0.3);
        QCOMPARE(s.project(), before);
    }

    void fitChangesTheSelectedLayerOnly()
    {
        PropertiesScreen s;
        s.screen().setLayer(VideoDesignView::DesignLayer::Background);
        FitPicker picker(s.screen());
        // Segment 1 stands for contain and segment 0 for the other fit, so the index follows
        // directly from the flag of the selected layer.
        QCOMPARE(picker.picker()->currentIndex(), s.project().videoDesign.background.contain ? 1 : 0);
        const PodProject before = s.project();
        picker.picker()->segment(1)->click();
        QVERIFY(s.project().videoDesign.background.contain);
        // The video and the frame must stay equal to the copy taken before the click, which shows
        // that the picker writes only to the layer selected on the screen.
        QCOMPARE(s.project().videoDesign.video, before.videoDesign.video);
        QCOMPARE(s.project().videoDesign.frame, before.videoDesign.frame);
        QCOMPARE(s.undo.count(), 1);
        s.undo.undo();
        QCOMPARE(s.project(), before);
        // The picker has to follow undo too. Without that it would keep showing contain while the
        // background had gone back.
        QCOMPARE(picker.picker()->currentIndex(), 0);
        s.undo.redo();
        QVERIFY(s.project().videoDesign.background.contain);
    }

    // Foreground items

    void emptyItemListShowsCaptionAndButton()
    {
        PropertiesScreen s;
        ForegroundItemsPanel panel(s.screen());
        QVERIFY(panel.rows().isEmpty());
        QVERIFY(panel.addButton()->isEnabled());
        // The button only asks the screen to present the importer. No file is chosen and the
        // project is not touched here.
        panel.addButton()->click();
        QVERIFY(s.screen().isItemImporterPresented());
    }

    // The label drops the fraction toward zero. 45.7 gives 45°, where rounding would give 46°, and
    // -12.3 gives -12°, where rounding down would give -13°.
    void rotationLabelFollowsTheSlider_data()
    {
        QTest::addColumn<double>("rotation");
        QTest::addColumn<QString>("label");
        QTest::newRow("45.7") << 45.7 << "45°";
        QTest::newRow("-12.3") << -12.3 << "-12°";
    }
    void rotationLabelFollowsTheSlider()
    {
        QFETCH(double, rotation);
        QFETCH(QString, label);
        PropertiesScreen s;
        const QString png = s.folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(writePng(png));
        s.document.addForegroundItem(png, s.packagePath, &s.undo);
        ForegroundItemsPanel panel(s.screen());
        ItemRowView* row = panel.rows().first();
        // Adding the item is itself an undo step, so the count is taken after it. The slider moves
        // below must not raise it.
        const int steps = s.undo.count();
        row->rotationRow()->setSliderValue(rotation);
        // The project keeps the exact angle; only the label loses the fraction.
        QCOMPARE(s.project().videoDesign.foregroundItems.first().rotation, rotation);
        QCOMPARE(row->rotationRow()->valueText(), label);
        // Items share the floor of the wipes: 0.05 is stored as 0.1.
        row->opacityRow()->setSliderValue(0.05);
        QCOMPARE(s.project().videoDesign.foregroundItems.first().opacity, 0.1);
        QCOMPARE(s.undo.count(), steps);
    }

    // Shrinking a picture to fit a tile scales both sides by the same factor, so the short side of
    // a thin strip can fall below one pixel. An image with a zero side is null, and the tile would
    // stay empty.
    void itemTileShowsAnyShape_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("banner strip") << QSize(1920, 30);
        QTest::newRow("tall strip") << QSize(16, 1200);
        QTest::newRow("one pixel") << QSize(1, 1);
    }
    void itemTileShowsAnyShape()
    {
        QFETCH(QSize, picture);
        PropertiesScreen s;
        const QString png = s.folder.filePath(QStringLiteral("strip.png"));
        QVERIFY(writePng(png, picture));
        s.document.addForegroundItem(png, s.packagePath, &s.undo);
        ForegroundItemsPanel panel(s.screen());
        QTRY_VERIFY(panel.rows().first()->hasThumbnail());
    }

    void deletedItemComesBackWithItsImage()
    {
        PropertiesScreen s;
        const QString png = s.folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(writePng(png));
        // The returned copy keeps the id and the image name, which are still needed once the item
        // has been removed from the project.
        const OverlayItem item = s.document.addForegroundItem(png, s.packagePath, &s.undo);
        QVERIFY(item.imageName.startsWith(QStringLiteral("item-")));
        QVERIFY(item.imageName.endsWith(QStringLiteral(".png")));
        ForegroundItemsPanel panel(s.screen());
        // Rotating goes straight to the document without an undo stack. The undo of the removal
        // must bring back the item as it was when deleted, so the 30 degrees are expected again
        // below.
        layoutdecor::setItemRotation(s.document, item.id, 30);
        QTRY_VERIFY(panel.rows().first()->hasThumbnail());
        saveScreenshot(&panel, QStringLiteral("item-rotated"));

        // The item is being edited when it is removed, so the removal also has to clear the
        // editing id, which would otherwise point at nothing.
        s.screen().setEditingItemID(item.id);
        layoutdecor::removeForegroundItem(s.screen(), item.id);
        QVERIFY(!s.screen().editingItemID());
        QVERIFY(s.project().videoDesign.foregroundItems.isEmpty());
        QVERIFY(!QFile::exists(s.designFolder() + QLatin1Char('/') + item.imageName));
        saveScreenshot(&panel, QStringLiteral("item-deleted"));

        s.undo.undo();
        QCOMPARE(s.project().videoDesign.foregroundItems.size(), 1);
        QCOMPARE(s.project().videoDesign.foregroundItems.first().rotation, 30.0);
        // The list entry is back as soon as undo() returns, but the file and its thumbnail are
        // given time to follow.
        QTRY_VERIFY(QFile::exists(s.designFolder() + QLatin1Char('/') + item.imageName));
        QTRY_VERIFY(panel.rows().first()->hasThumbnail());
        saveScreenshot(&panel, QStringLiteral("item-undone"));
    }

    void itemPencilKeepsThePersonFrame()
    {
        PropertiesScreen s;
        const QString png = s.folder.filePath(QStringLiteral("logo.png"));
        QVERIFY(writePng(png));
        const OverlayItem item = s.document.addForegroundItem(png, s.packagePath, &s.undo);
        ForegroundItemsPanel panel(s.screen());
        // Both a wipe and a person frame are open. The item's pencil closes the wipe and leaves
        // the frame open, unlike the wipe's pencil, which ends both other edits.
        s.screen().setEditingOverlayID(QStringLiteral("wipe"));
        s.screen().setEditingFocusID(QStringLiteral("frame"));
        panel.rows().first()->editButton()->click();
        QCOMPARE(s.screen().editingItemID(), std::optional<QString>(item.id));
        QVERIFY(!s.screen().editingOverlayID());
        QCOMPARE(s.screen().editingFocusID(), std::optional<QString>(QStringLiteral("frame")));
        panel.rows().first()->editButton()->click();
        QVERIFY(!s.screen().editingItemID());
        panel.rows().first()->deleteButton()->click();
        QCOMPARE(s.screen().itemPendingDelete(), std::optional<QString>(item.id));
    }

    // The tile is read on the main thread: a FIFO planted in the package, or a link to
    // one, must not hold the screen waiting for a writer.
    void unreadableItemFileKeepsAnEmptyTile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << QStringLiteral("missing");
        QTest::newRow("FIFO") << QStringLiteral("fifo");
        QTest::newRow("link to a FIFO") << QStringLiteral("link");
    }

    void unreadableItemFileKeepsAnEmptyTile()
    {
        QFETCH(QString, kind);
        OverlayItem item;
        item.imageName = QStringLiteral("item-planted.png");
        PodProject p;
        p.videoDesign.foregroundItems = { item };
        PropertiesScreen s(p);
        QVERIFY(QDir().mkpath(s.designFolder()));
        const QString planted = s.designFolder() + QLatin1Char('/') + item.imageName;
        const QByteArray native = QFile::encodeName(planted);
        // Path of the FIFO itself. For "fifo" it sits directly under the item's image name; for
        // "link" it lies outside the package and a link takes the item's place.
        QByteArray fifo = native;
        if (kind == QLatin1String("link")) {
            fifo = QFile::encodeName(s.folder.filePath(QStringLiteral("elsewhere.png")));
            // The link is made before its target exists, which a symbolic link permits. The mkfifo
            // call below then fills in the target.
            QVERIFY(QFile::link(QFile::decodeName(fifo), planted));
        }
        // Stays empty for the missing file, where there is no FIFO to watch.
        std::optional<FifoReaderWatch> watch;
        if (kind != QLatin1String("missing")) {
            // Opening a FIFO for reading normally blocks until somebody opens it for writing.
            // Nothing here writes, so a plain open on the main thread would hang the test.
            QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
            watch.emplace(fifo);
        }
        {
            ForegroundItemsPanel panel(s.screen());
            FifoReaderWatch::settle();
            QCOMPARE(panel.rows().size(), 1);
            QVERIFY(!panel.rows().first()->hasThumbnail());
            // The tile is loaded once when the panel is built and again on refresh(), and both
            // paths must leave the FIFO alone.
            panel.rows().first()->refresh();
            FifoReaderWatch::settle();
            QVERIFY(!panel.rows().first()->hasThumbnail());
        }
        // Asked only after the panel is gone, so the answer covers its whole lifetime. Without a
        // watch the check passes by itself.
        QVERIFY2(!watch || !watch->readerWaited(), "the tile waited on a FIFO for a writer");
        // Ids that match no item read as neutral values: fully opaque and not rotated.
        QCOMPARE(layoutdecor::itemOpacity(s.project(), QStringLiteral("nope")), 1.0);
        QCOMPARE(layoutdecor::itemRotation(s.project(), QStringLiteral("nope")), 0.0);
    }
};

QUILTRA_TEST_MAIN(LayoutDecorTabsTest)
#include "tst_LayoutDecorTabs.moc"
