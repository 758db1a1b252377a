/*
 * Drives the keyword emphasis and chapter panels through their own widgets and checks what reaches
 * the project. A test builds a PropertiesScreen, usually over a prepared PodProject, puts a panel
 * on its screen, then clicks or types and compares the stored project, the panel's display and the
 * undo count. That count separates switches, picks and list changes, which add an undo step, from
 * typing, slider and colour changes, which write in place. The screen is declared before the
 * panel, so it is destroyed after it.
 */
#include "PropertyTabsFixture.h"
#include "design_editor/ChapterPanel.h"
#include "design_editor/EmphasisPanel.h"
#include "design_editor/PropertyControls.h"
#include "design_editor/SliderRowView.h"
#include "design_editor/SwitchRowView.h"
#include "design_editor/TextTabActions.h"
#include "support/TestMain.h"
#include "ui/ToggleSwitch.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace
{

// Blocks lie end to end, ten seconds each, so block i starts at i * 10 seconds. The expected times
// below rest on this: block 7 starts at 70 seconds, shown as 1:10.
PodProject blocksProject(int count)
{
    PodProject p;
    for (int i = 0; i < count; ++i)
        p.blocks.append(speechBlock(i * 10.0, i * 10.0 + 10.0, QStringLiteral("ブロック%1").arg(i)));
    return p;
}

// Counts only topic markers, so markers of another kind can't affect the chapter checks.
int topicMarkerCount(const PodProject& p)
{
    int n = 0;
    for (const Marker& m : p.markers)
        n += m.kind == MarkerKind::Topic ? 1 : 0;
    return n;
}

} // namespace

class TextTabPanelsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Keyword emphasis

    void returnAddsTheTrimmedWord()
    {
        PropertiesScreen s;
        EmphasisPanel panel(s.screen());
        QVERIFY(!panel.showsStyleControls());
        typeText(panel.entry(), QStringLiteral(" word "));
        QVERIFY(panel.plusButton()->isEnabled());
        QTest::keyClick(panel.entry(), Qt::Key_Return);
        QCOMPARE(QStringList(s.project().videoDesign.emphasisWords), QStringList { "word" });
        // Adding the word clears both the visible field and the screen's own copy of the text.
        // Checking one alone would miss the two drifting apart.
        QCOMPARE(panel.entry()->text(), QString());
        QCOMPARE(s.screen().newEmphasisWord(), QString());
        QCOMPARE(panel.chipWords(), QStringList { "word" });
        QCOMPARE(s.undo.count(), 1);

        // The new project's values show with the first word.
        QVERIFY(panel.showsStyleControls());
        QCOMPARE(panel.colorRow()->shownColor(), QColor(QStringLiteral("#FFE14D")));
        QVERIFY(!panel.markerSwitch()->isChecked());
        QCOMPARE(panel.scaleRow()->valueText(), QStringLiteral("130%"));
        QVERIFY(panel.boldSwitch()->isChecked());
        QCOMPARE(panel.motionPicker()->currentText(), QStringLiteral("なし"));
        saveScreenshot(&panel, QStringLiteral("emphasis-one-word"));

        // One undo takes the word out and hides the style controls again, so the panel has to
        // follow project changes it didn't make itself.
        s.undo.undo();
        QVERIFY(s.project().videoDesign.emphasisWords.isEmpty());
        QVERIFY(!panel.showsStyleControls());
    }

    void spacesOnlyOrDuplicatesAddNothing()
    {
        PodProject p;
        // The stored word uses the single character é. The second attempt below spells it as e
        // plus a combining accent, which is canonically the same text and must count as a
        // duplicate.
        p.videoDesign.emphasisWords = { QStringLiteral("Caf\u00E9") };
        PropertiesScreen s(p);
        EmphasisPanel panel(s.screen());
        typeText(panel.entry(), QStringLiteral("   "));
        QVERIFY(!panel.plusButton()->isEnabled());
        QTest::keyClick(panel.entry(), Qt::Key_Return);
        // Rejected input is still cleared from the field, and nothing is added to the undo stack.
        QCOMPARE(panel.entry()->text(), QString());
        typeText(panel.entry(), QStringLiteral("Cafe\u0301"));
        QTest::keyClick(panel.entry(), Qt::Key_Return);
        QCOMPARE(panel.entry()->text(), QString());
        QCOMPARE(s.project().videoDesign.emphasisWords.size(), 1);
        QCOMPARE(s.undo.count(), 0);
        // Without the accent it is a different word, so it is added after the first. This keeps
        // duplicate matching from becoming too loose.
        typeText(panel.entry(), QStringLiteral("cafe"));
        panel.plusButton()->click();
        QCOMPARE(QStringList(s.project().videoDesign.emphasisWords),
            (QStringList { QStringLiteral("Caf\u00E9"), "cafe" }));
        QCOMPARE(panel.chipWords().last(), QStringLiteral("cafe"));
    }

    void removingTheLastWordKeepsTheLook()
    {
        PodProject p;
        p.videoDesign.emphasisWords = { QStringLiteral("a") };
        p.videoDesign.emphasisScale = 2.0;
        p.videoDesign.emphasisColorHex = QStringLiteral("red"); // not colour text
        PropertiesScreen s(p);
        EmphasisPanel panel(s.screen());
        // Text that can't be read as a colour shows this fallback, which differs from a new
        // project's #FFE14D. The stored text is left alone, as the check for "red" after the
        // removal shows.
        QCOMPARE(panel.colorRow()->shownColor(), QColor(0xFF, 0xCC, 0x00));
        QCOMPARE(panel.scaleRow()->valueText(), QStringLiteral("200%"));
        panel.chipRemoveButton(0)->click();
        QVERIFY(!panel.showsStyleControls());
        // Removing the last word hides the controls but doesn't reset their values, so the look is
        // still there when a word is added again.
        QCOMPARE(s.project().videoDesign.emphasisScale, 2.0);
        QCOMPARE(s.project().videoDesign.emphasisColorHex, QStringLiteral("red"));
        QCOMPARE(s.undo.count(), 1);
    }

    void markerControlsAndLabels()
    {
        PodProject p;
        p.videoDesign.emphasisWords = { QStringLiteral("a") };
        PropertiesScreen s(p);
        EmphasisPanel panel(s.screen());
        QVERIFY(!panel.markerColorRow()->isVisibleTo(&panel));
        panel.markerSwitch()->click();
        QVERIFY(s.project().videoDesign.emphasisMarker);
        QVERIFY(panel.markerColorRow()->isVisibleTo(&panel));
        QCOMPARE(panel.markerColorRow()->title(), QStringLiteral("マーカー色"));
        QVERIFY(!panel.markerColor2Row()->isVisibleTo(&panel));
        panel.gradientSwitch()->click();
        // The first colour row is relabelled as the start colour once a gradient gives it a
        // partner. Without the gradient it is the only marker colour.
        QCOMPARE(panel.markerColorRow()->title(), QStringLiteral("マーカー色(始点)"));
        QVERIFY(panel.markerColor2Row()->isVisibleTo(&panel));
        QCOMPARE(s.undo.count(), 2);
        // Colours are written in place.
        panel.markerColor2Row()->pick(QColor(10, 20, 30));
        // 10, 20 and 30 are 0A, 14 and 1E in hex. The undo count stays at the two switch clicks.
        QCOMPARE(s.project().videoDesign.emphasisMarkerColor2Hex, QStringLiteral("#0A141E"));
        QCOMPARE(s.undo.count(), 2);
        saveScreenshot(&panel, QStringLiteral("emphasis-marker-gradient"));
        panel.markerSwitch()->click();
        QVERIFY(!panel.markerColorRow()->isVisibleTo(&panel));
        // Switching the marker off hides its rows but keeps the gradient choice for the next time
        // it is switched on.
        QVERIFY(s.project().videoDesign.emphasisMarkerGradient);
    }

    // The dialog's colours are live while browsing; only OK keeps the last one.
    void colourDialogCancelPutsTheTextBack_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("stored");
        QTest::newRow("OK") << true << "#00FF00";
        QTest::newRow("cancel") << false << "red"; // not colour text, and kept so
    }
    void colourDialogCancelPutsTheTextBack()
    {
        QFETCH(bool, accept);
        QFETCH(QString, stored);
        PodProject p;
        p.videoDesign.emphasisWords = { QStringLiteral("a") };
        p.videoDesign.emphasisColorHex = QStringLiteral("red");
        PropertiesScreen s(p);
        EmphasisPanel panel(s.screen());
        QString browsed;
        // Must be queued before the click below. The dialog runs its own event loop inside that
        // click, and this callback fires there, while the dialog is open, then closes it so the
        // click can return.
        QTimer::singleShot(0, &panel, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->setCurrentColor(QColor(0, 255, 0));
            // Read while the dialog is still open, to show that browsing already writes to the
            // project before OK or cancel.
            browsed = s.project().videoDesign.emphasisColorHex;
            accept ? dialog->accept() : dialog->reject();
        });
        panel.colorRow()->findChild<QToolButton*>()->click();
        QCOMPARE(browsed, QStringLiteral("#00FF00"));
        // Cancel has to bring back the original text "red", not the hex form of the fallback
        // colour that was shown for it. Neither outcome adds an undo step.
        QCOMPARE(s.project().videoDesign.emphasisColorHex, stored);
        QCOMPARE(s.undo.count(), 0);
    }

    // A plain wheel over the chips scrolls them sideways while some are hidden;
    // otherwise the strip leaves it to the page around it.
    void wheelScrollsTheChipsSideways_data()
    {
        QTest::addColumn<int>("words");
        QTest::addColumn<bool>("sideways");
        QTest::newRow("many") << 30 << true;
        QTest::newRow("few") << 1 << false;
    }
    void wheelScrollsTheChipsSideways()
    {
        QFETCH(int, words);
        QFETCH(bool, sideways);
        PodProject p;
        for (int i = 0; i < words; ++i)
            p.videoDesign.emphasisWords.append(QStringLiteral("強調ワード%1").arg(i));
        PropertiesScreen s(p);
        EmphasisPanel panel(s.screen());
        panel.resize(360, 600);
        panel.show();
        // The strip has a real scroll range only once the window is laid out at its size, so the
        // panel is shown at a narrow width first.
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto* strip = panel.findChild<QScrollArea*>();
        QVERIFY(strip);
        QCOMPARE(strip->horizontalScrollBar()->value(), 0);
        const QPointF at(strip->viewport()->rect().center());
        // An angle delta of -240 is two notches down on an ordinary wheel, with no pixel delta and
        // no horizontal part. Any sideways movement therefore comes from the strip turning the
        // vertical wheel.
        QWheelEvent wheel(at, strip->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(strip->viewport(), &wheel);
        QCOMPARE(strip->horizontalScrollBar()->value() > 0, sideways);
        // An event left unaccepted goes on to the parent widgets, which is how the surrounding
        // page gets to scroll when all the chips fit.
        QCOMPARE(wheel.isAccepted(), sideways);
    }

    void scaleRowReadsPercent_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::newRow("0.8") << 0.8 << "80%";
        QTest::newRow("1.3") << 1.3 << "130%";
        QTest::newRow("2.0") << 2.0 << "200%";
    }
    void scaleRowReadsPercent()
    {
        QFETCH(double, scale);
        QFETCH(QString, text);
        PodProject p;
        p.videoDesign.emphasisWords = { QStringLiteral("a") };
        PropertiesScreen s(p);
        EmphasisPanel panel(s.screen());
        panel.scaleRow()->setSliderValue(scale);
        QCOMPARE(panel.scaleRow()->valueText(), text);
        // Setting the slider changes the text without adding an undo step.
        QCOMPARE(s.undo.count(), 0);
    }

    void motionChoicesAreUndoSteps()
    {
        PodProject p;
        p.videoDesign.emphasisWords = { QStringLiteral("a") };
        PropertiesScreen s(p);
        EmphasisPanel panel(s.screen());
        QCOMPARE(panel.motionPicker()->count(), 3);
        panel.motionPicker()->setCurrentIndex(1);
        // setCurrentIndex doesn't emit activated, which Qt keeps for choices made by the user, so
        // the test sends it by hand.
        Q_EMIT panel.motionPicker()->activated(1);
        panel.motionPicker()->setCurrentIndex(2);
        Q_EMIT panel.motionPicker()->activated(2);
        QCOMPARE(s.project().videoDesign.emphasisMotion, EmphasisMotion::Bounce);
        QCOMPARE(s.undo.count(), 2);
        // Each choice is its own step: one undo goes from Bounce back to Pulse, not to the
        // starting value, and the picker's text follows.
        s.undo.undo();
        QCOMPARE(s.project().videoDesign.emphasisMotion, EmphasisMotion::Pulse);
        QCOMPARE(panel.motionPicker()->currentText(), QStringLiteral("パルス"));
    }

    // Chapters

    void addingAtThePlayheadMakesOneChapter()
    {
        PropertiesScreen s(blocksProject(12));
        ChapterPanel panel(s.screen());
        QVERIFY(panel.showsEmptyText());
        QVERIFY(panel.addButton()->isEnabled()); // the playhead at 0 is on block 0
        s.player.setCurrentBlockID(s.project().blocks.at(5).id);
        panel.addButton()->click();
        QCOMPARE(s.project().groups.size(), 1);
        QCOMPARE(s.project().groups.first().title, QStringLiteral("新しい章"));
        // The first chapter takes in all 12 blocks even though the playhead is on block 5, so its
        // time is 0:00 and not 0:50.
        QCOMPARE(s.project().groups.first().blockIDs.size(), 12);
        QCOMPARE(topicMarkerCount(s.project()), 1);
        QCOMPARE(s.undo.count(), 1);
        QVERIFY(!panel.showsEmptyText());
        QCOMPARE(panel.rows().size(), 1);
        QCOMPARE(panel.rows().first()->timeButton()->text(), QStringLiteral("0:00"));

        // A second add splits at the playhead: the new chapter starts at block 7, and one undo
        // removes it.
        s.player.setCurrentBlockID(s.project().blocks.at(7).id);
        panel.addButton()->click();
        QCOMPARE(panel.rows().size(), 2);
        QCOMPARE(panel.rows().at(1)->timeButton()->text(), QStringLiteral("1:10"));
        saveScreenshot(&panel, QStringLiteral("chapters-two"));
        s.undo.undo();
        QCOMPARE(panel.rows().size(), 1);
    }

    void addIsDisabledWithoutABlock()
    {
        PropertiesScreen s;
        ChapterPanel panel(s.screen());
        QVERIFY(!panel.addButton()->isEnabled());
        // Calls the action directly, past the disabled button, to show that it also does nothing
        // by itself when there is no current block.
        texttab::addChapterAtPlayhead(s.screen());
        QCOMPARE(s.undo.count(), 0);
    }

    void typingATitleIsLive()
    {
        PodProject p = blocksProject(4);
        BlockGroup g;
        g.title = QStringLiteral("A");
        for (const TranscriptBlock& b : p.blocks)
            g.blockIDs.append(b.id);
        p.groups = { g };
        PropertiesScreen s(p);
        ChapterPanel panel(s.screen());
        // Clears the markers without an undo step, so that the empty list checked after typing
        // shows that typing a title made none.
        s.document.updateProject(nullptr, [](PodProject& p) { p.markers.clear(); });
        QLineEdit* field = panel.rows().first()->titleField();
        QCOMPARE(field->text(), QStringLiteral("A"));
        typeText(field, QStringLiteral("BC"));
        QCOMPARE(s.project().groups.first().title, QStringLiteral("ABC"));
        QCOMPARE(s.undo.count(), 0);
        QVERIFY(s.project().markers.isEmpty()); // markers wait for the next add or delete
        // An ID that matches no chapter gives an empty title.
        QCOMPARE(texttab::chapterTitle(s.screen(), QStringLiteral("gone")), QString());
    }

    void jumpMovesThePlayheadWithoutPlaying()
    {
        PodProject p = blocksProject(6);
        // The chapter's first block is deleted, so its time and jump target come from block 4 at
        // 40 seconds, not from block 3 at 30.
        p.blocks[3].isDeleted = true;
        BlockGroup g;
        g.title = QStringLiteral("A");
        g.blockIDs = { p.blocks.at(3).id, p.blocks.at(4).id };
        p.groups = { g };
        PropertiesScreen s(p);
        ChapterPanel panel(s.screen());
        QCOMPARE(panel.rows().first()->timeButton()->text(), QStringLiteral("0:40"));
        panel.rows().first()->playButton()->click();
        QCOMPARE(s.player.clock().sourceTime(), 40.0);
        QCOMPARE(s.player.currentBlockID(), std::optional<QString>(s.project().blocks.at(4).id));
        QVERIFY(!s.player.isPlaying());
        // The player's clock, the player's block and the screen's current block must all agree
        // after the jump.
        QCOMPARE(s.screen().currentBlock()->id, s.project().blocks.at(4).id);
        panel.rows().first()->deleteButton()->click();
        // The delete button records which chapter is waiting to be deleted. The project's copy of
        // g has the same ID.
        QCOMPARE(s.screen().topicPendingDelete(), std::optional<QString>(g.id));
    }

    void titleSettingsFollowTheSwitches()
    {
        PropertiesScreen s(blocksProject(2));
        ChapterPanel panel(s.screen());
        QVERIFY(!panel.showsTitleSettings());
        panel.enabledRow()->toggle()->click();
        QVERIFY(s.project().videoDesign.topicTitle.enabled);
        QVERIFY(panel.showsTitleSettings());
        QVERIFY(panel.holdRow()->isVisibleTo(&panel));
        QCOMPARE(panel.holdRow()->valueText(), QStringLiteral("3.5秒"));
        panel.alwaysOnRow()->toggle()->click();
        QVERIFY(!panel.holdRow()->isVisibleTo(&panel));
        // Always-on hides the hold time but keeps its value, so switching it off again brings 3.5
        // back.
        QCOMPARE(s.project().videoDesign.topicTitle.holdSeconds, 3.5);
        QCOMPARE(s.undo.count(), 2);
        panel.alwaysOnRow()->toggle()->click();
        panel.holdRow()->setSliderValue(4.75);
        QCOMPARE(s.project().videoDesign.topicTitle.holdSeconds, 4.75);
        // Three switch clicks made the three steps, and the slider's 4.75 added none.
        QCOMPARE(s.undo.count(), 3);
        // The chapter titles' editor never writes the captions' style.
        const TelopStyle captions = s.project().videoDesign.telop;
        QVERIFY(panel.styleEditor());
        saveScreenshot(&panel, QStringLiteral("chapters-title-settings"), 380);
        QCOMPARE(s.project().videoDesign.telop, captions);
    }
};

// The class is declared in this source file, so the moc output has to be included here for its
// Q_OBJECT code to be defined.
QUILTRA_TEST_MAIN(TextTabPanelsTest)
#include "tst_TextTabPanels.moc"
