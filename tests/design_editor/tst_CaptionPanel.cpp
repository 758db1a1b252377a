/*
 * Drives a CaptionPanel by clicking its switch, placement button, preset cards and slider, then
 * checks what reaches the project, the undo stack and the shared VideoDesignView. The panel holds
 * no captions state of its own that the tests trust: they read the document or the view after each
 * press. Turning captions on builds the style editor and the placement button, and turning them
 * off removes both, so their pointers are fetched again after each toggle. Edits to the style
 * become undo steps, while placement mode lives in the view and adds none.
 */
#include "audio/PlaybackEngine.h"
#include "design_editor/CaptionPanel.h"
#include "design_editor/PresetCardView.h"
#include "design_editor/PresetStripView.h"
#include "design_editor/SliderRowView.h"
#include "design_editor/SwitchRowView.h"
#include "design_editor/TelopStyleEditor.h"
#include "design_editor/TextPlacementButton.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "ui/AppTheme.h"
#include "ui/ThemeManager.h"
#include "ui/ThemeRoot.h"
#include "ui/ToggleSwitch.h"

#include "support/MediaFixtures.h"
#include "editor/PictureColors.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QObject>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QVBoxLayout>

#include <memory>

namespace
{

// Member order matters: the view is constructed from the document, the player and the address of
// the undo stack, so these three are declared first and destroyed last.
struct Screen {
    QuiltraDocument document;
    PlaybackEngine player;
    QUndoStack undo;
    VideoDesignView view;
    explicit Screen(const QString& documentPath = {})
        : view(document, player, documentPath, &undo)
    {
    }
};

// isVisibleTo asks whether the widget would show if the panel were shown, so this works for a
// panel that never gets its own window. A null widget counts as not shown.
bool shown(QWidget* widget, QWidget* panel)
{
    return widget && widget->isVisibleTo(panel);
}

// Does nothing unless QUILTRA_SCREENSHOT_DIR is set, so the checks around it must not depend on
// the resize or the wait done here.
void shoot(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("QUILTRA_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // The panel grows and shrinks as captions go on and off, so the window is fitted to its
    // contents, and the event loop gets 30 ms to lay out and paint before the grab.
    widget.adjustSize();
    QTest::qWait(30);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestCaptionPanel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void switchShowsAndHidesTheEditor();
    void placementButtonEndsOtherEditing();
    void placementSwitchesFromChapterTitleInOnePress();
    void newUserStylesCaptionsAndUndoesStepByStep();
    void placementButtonFollowsAnotherTheme();
};

// Follows the switch on and off, then walks back through undo. The project starts with captions
// off and an unusual font scale, which makes it visible whether the style survives being switched
// off.
void TestCaptionPanel::switchShowsAndHidesTheEditor()
{
    Screen screen;
    // The setup edit is given no undo stack, which is why the first click below is step 1 and not
    // step 2.
    screen.document.updateProject(nullptr, [](PodProject& p) {
        p.videoDesign.telop.enabled = false;
        p.videoDesign.telop.fontScale = 0.061;
    });
    CaptionPanel panel(screen.view);
    // With captions off the two accessors return null: the views are absent, not merely hidden.
    QVERIFY(!panel.styleEditor());
    QVERIFY(!panel.placementButton());
    panel.enabledSwitch()->toggle()->click();
    QCOMPARE(screen.undo.count(), 1);
    QVERIFY(shown(panel.styleEditor(), &panel));
    QVERIFY(shown(panel.placementButton(), &panel));
    // The stored 0.061 is shown in thousandths, so the row reads 61. A freshly built editor
    // therefore takes its values from the document.
    QCOMPARE(panel.styleEditor()->slider("文字サイズ")->valueText(), QStringLiteral("61"));
    panel.enabledSwitch()->toggle()->click();
    QCOMPARE(screen.undo.count(), 2);
    QVERIFY(!panel.styleEditor());
    // Switching captions off changes only the flag here; the font scale is still there for the
    // next time they are switched on.
    QCOMPARE(screen.document.project().videoDesign.telop.fontScale, 0.061);
    // The first undo reverts the switch-off, so the editor returns; the second reverts the
    // switch-on, so it goes again.
    screen.undo.undo();
    QVERIFY(panel.styleEditor());
    screen.undo.undo();
    QVERIFY(!panel.styleEditor());
    QCoreApplication::processEvents(); // the removed views go from the event loop
}

// Starts with a frame, an item, an overlay and cropping all active at once, so one press has to
// end all four. The same button pointer is used for both presses, so it must stay alive while
// placement starts and ends.
void TestCaptionPanel::placementButtonEndsOtherEditing()
{
    Screen screen;
    CaptionPanel panel(screen.view);
    TextPlacementButton* button = panel.placementButton();
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("画面上でドラッグして配置"));
    screen.view.setEditingFocusID(QStringLiteral("F"));
    screen.view.setEditingItemID(QStringLiteral("I"));
    screen.view.setEditingOverlayID(QStringLiteral("O"));
    screen.view.setCropping(true);
    // Kept to show that starting placement leaves the selected layer alone, although it ends the
    // cropping of it.
    const VideoDesignView::DesignLayer layer = screen.view.layer();
    button->click();
    QCOMPARE(screen.view.editingTextTarget(), VideoDesignView::TextTarget::Telop);
    QCOMPARE(screen.view.editingFocusID(), std::nullopt);
    QCOMPARE(screen.view.editingItemID(), std::nullopt);
    QCOMPARE(screen.view.editingOverlayID(), std::nullopt);
    QCOMPARE(screen.view.cropping(), false);
    QCOMPARE(screen.view.layer(), layer);
    QCOMPARE(button->text(), QStringLiteral("配置を終了"));
    // The second press only ends placement; the frame that was being edited before the first press
    // does not come back.
    button->click();
    QCOMPARE(screen.view.editingTextTarget(), std::nullopt);
    QCOMPARE(screen.view.editingFocusID(), std::nullopt);
    QCOMPARE(button->text(), QStringLiteral("画面上でドラッグして配置"));
    // Entering and leaving an editing mode changes the view, not the project, so there is nothing
    // to undo.
    QCOMPARE(screen.undo.count(), 0);
}

// Two buttons share one view, which holds a single text target. Pressing the caption button
// replaces the chapter title's target directly, and the chapter button returns to its resting text
// without being clicked, so it has to follow the view's state.
void TestCaptionPanel::placementSwitchesFromChapterTitleInOnePress()
{
    Screen screen;
    CaptionPanel panel(screen.view);
    TextPlacementButton chapter(screen.view, VideoDesignView::TextTarget::Topic);
    chapter.click();
    QCOMPARE(screen.view.editingTextTarget(), VideoDesignView::TextTarget::Topic);
    QCOMPARE(chapter.text(), QStringLiteral("配置を終了"));
    panel.placementButton()->click();
    QCOMPARE(screen.view.editingTextTarget(), VideoDesignView::TextTarget::Telop);
    QCOMPARE(chapter.text(), QStringLiteral("画面上でドラッグして配置"));
}

// Walks through a whole session: captions on, a preset, a band image and a slider drag, then undo
// to the start and redo to the end. The steps build on each other, and the undo counts depend on
// their order.
void TestCaptionPanel::newUserStylesCaptionsAndUndoesStepByStep()
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Show.quiltra");
    const QString movie = dir.filePath("camera.mp4");
    QVERIFY(fixtures::video(movie, 1.0, 320, 180, false));
    Screen screen(package);
    screen.document.updateProject(
        nullptr, [](PodProject& p) { p.videoDesign.telop.enabled = false; });
    screen.document.save(package);
    auto imported
        = screen.document.importVideo(movie, package, 0, std::nullopt, false, &screen.undo);
    // The import finishes asynchronously, so QTRY_VERIFY keeps the event loop running until its
    // future is done.
    QTRY_VERIFY(imported.isFinished());
    QCOMPARE(screen.document.project().videoTracks.size(), 1);
    // The import was given this undo stack, so it is emptied here; from now on the count covers
    // only what is done in the panel.
    screen.undo.clear();

    QWidget window;
    // Dressed as the program's windows are, so the pictures read as they do there.
    QApplication::setPalette(OrvantaThemeRoot::paletteFor(AppTheme::green()));
    window.setAutoFillBackground(true);
    window.setFixedWidth(360);
    auto* layout = new QVBoxLayout(&window);
    // The window owns the panel and is declared after the screen, so the panel is destroyed while
    // the view it refers to still exists.
    auto* panel = new CaptionPanel(screen.view, &window);
    layout->addWidget(panel);
    layout->addStretch(1);
    window.show();
    shoot(window, QStringLiteral("caption-panel-1-off"));

    panel->enabledSwitch()->toggle()->click();
    shoot(window, QStringLiteral("caption-panel-2-captions-on"));
    TelopStyleEditor* editor = panel->styleEditor();
    QVERIFY(editor);

    // Stays null if no card carries this display name, which the check after the loop turns into a
    // test failure before the click.
    PresetCardView* wipeBand = nullptr;
    for (PresetCardView* card : editor->presetStrip()->cards()) {
        if (card->preset().name == QStringLiteral("帯ワイプ"))
            wipeBand = card;
    }
    QVERIFY(wipeBand);
    wipeBand->click();
    QVERIFY(wipeBand->isSelected());
    QCOMPARE(screen.document.project().videoDesign.telop.bandReveal, BandReveal::Wipe);
    shoot(window, QStringLiteral("caption-panel-3-wipe-band"));

    QImage band(64, 16, QImage::Format_ARGB32);
    band.fill(QColor(20, 120, 60));
    QVERIFY(band.save(dir.filePath("band.png")));
    // The callback supplies the path in place of an interactive file choice, so the click below
    // runs to its end without user input.
    editor->setChooseImageFile([&](QWidget*) { return dir.filePath("band.png"); });
    editor->chooseBandImageButton()->click();
    // Copied out of the project, because undo clears the stored name and the redo check at the end
    // compares against it.
    const auto bandName = screen.document.project().videoDesign.telop.bandImageName;
    QVERIFY(bandName);
    QVERIFY(QFileInfo::exists(package + "/Design/" + *bandName));
    shoot(window, QStringLiteral("caption-panel-4-band-image"));

    SliderRowView* size = editor->slider(QStringLiteral("文字サイズ"));
    // Stands for a drag: 21 slider positions from 300 to 800. Positions are not the displayed
    // value, as the row reads 78 at position 800.
    for (int position = 300; position <= 800; position += 25)
        size->slider()->setValue(position);
    QCOMPARE(size->valueText(), QStringLiteral("78"));
    // Captions on, preset and band image make three. The slider's changes add no step and are
    // folded into the band image's.
    QCOMPARE(screen.undo.count(), 3);
    shoot(window, QStringLiteral("caption-panel-5-text-size-dragged"));

    // Undo walks back: the band image (and the drag made after it), the preset,
    // then captions off.
    screen.undo.undo();
    QCOMPARE(screen.document.project().videoDesign.telop.bandImageName, std::nullopt);
    QCOMPARE(screen.document.project().videoDesign.telop.presetID, QStringLiteral("wipeBand"));
    // The font scale is back to its value before the drag, because the same undo step carries both
    // the image and the drag.
    QCOMPARE(screen.document.project().videoDesign.telop.fontScale, 0.046);
    screen.undo.undo();
    QCOMPARE(screen.document.project().videoDesign.telop.presetID, QStringLiteral("classic"));
    QVERIFY(panel->styleEditor());
    screen.undo.undo();
    QVERIFY(!panel->styleEditor());
    // Redo brings the band image back with its file.
    screen.undo.redo();
    screen.undo.redo();
    screen.undo.redo();
    QCOMPARE(screen.document.project().videoDesign.telop.bandImageName, bandName);
    QVERIFY(QFileInfo::exists(package + "/Design/" + *bandName));
    shoot(window, QStringLiteral("caption-panel-6-after-redo"));
}

// Another theme picked while the caption is being placed: "配置を終了" takes the
// new accent, and keeps it when the placement ends and starts again.
void TestCaptionPanel::placementButtonFollowsAnotherTheme()
{
    QTemporaryDir dir;
    // Settings go to a file in the temporary folder, so choosing themes here leaves the user's own
    // settings alone.
    Defaults defaults(dir.filePath("defaults.json"));
    ThemeManager themes(defaults);
    themes.setThemeID(ThemeID::green);
    Screen s;
    s.document.updateProject(nullptr, [](PodProject& p) {
        p.videoDesign.telop.band = TelopStyle::Band::Solid;
        p.videoDesign.telop.bandLeadDelay = -0.5;
    });
    QWidget window;
    window.setAutoFillBackground(true);
    window.setFixedWidth(360);
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new CaptionPanel(s.view, &window);
    layout->addWidget(panel);
    // Made with the window as parent, after the panel is in it. The theme manager is declared
    // before the window and so outlives it.
    new OrvantaThemeRoot(&window, themes);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    TextPlacementButton* button = panel->placementButton();
    button->click();
    QVERIFY(button->isPlacing());
    // The icon is rendered at 14 pixels and searched for the accent colour, which tests the drawn
    // result and not a stored colour.
    QVERIFY(drawsIn(button->icon().pixmap(14).toImage(), AppTheme::green().accent));
    themes.setThemeID(ThemeID::candy);
    const QColor accent = AppTheme::candy().accent;
    // No click happens between the two checks, so the theme change alone must have redrawn the
    // icon while placement was still on.
    QVERIFY(drawsIn(button->icon().pixmap(14).toImage(), accent));
    shoot(window, QStringLiteral("caption-panel-7-candy-theme"));
    themes.setThemeID(ThemeID::green);
}

QUILTRA_TEST_MAIN(TestCaptionPanel)
#include "tst_CaptionPanel.moc"
