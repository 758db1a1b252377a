/*
 * Checks the edits behind the transcript's block list: deleting, trimming, splitting, captions,
 * topics, markers, channel gains, key moves and inserted sounds. Each test builds a small project,
 * hands it to a fixture and calls the controller directly, then reads the project, undo stack,
 * toast, recorded events and errors. A separate model test listens to the controller and compares
 * its kept rows with a list built afresh after each step. Sound insertion runs asynchronously
 * against a saved package with a real recording, so those tests wait on the returned future before
 * they look.
 */
#include "BlockListFixture.h"
#include "editor/blocks/BlockListModel.h"
#include "library/SoundPresetLibrary.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace
{

// Lists converted sounds left in the temporary folder, to show that both finished and failed
// insertions clean up after themselves.
QStringList soundTempFiles()
{
    return QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("sound-*") }, QDir::Files);
}

// A saved package with a 48 kHz primary recording, blocks a (speech), b (speech).
struct SoundPackage {
    BlockListFixture f;
    SoundPackage()
    {
        PodProject p;
        p.blocks = { makeBlock(0, 1, QStringLiteral("a")), makeBlock(1, 2, QStringLiteral("b")) };
        // Without an undo stack, so the setup adds no step to the counts that the tests check.
        f.document.replaceProject(p, nullptr);
        f.documentPath = f.dir.filePath(QStringLiteral("show.quiltra"));
        f.document.save(f.documentPath);
        // The recording below goes straight into this folder, so it has to exist first.
        QDir(f.documentPath).mkpath(QStringLiteral("Audio"));
        f.primary = f.documentPath + QStringLiteral("/Audio/main.wav");
        // Mono at 48 kHz. Inserted sounds take on this rate but keep their own channel count,
        // which is why the bell is stereo at another rate.
        fixtures::tone(*f.primary, 1.0, 440, 48000, 1);
    }
};

// Writes the preset's file as well as its entry, and replaces the saved presets with this single
// one. The file is called bell-source.wav whatever the preset is called, so a test can tell that
// names in the package come from the preset's name.
SoundPreset bellPreset(Defaults& defaults, const QString& name = QStringLiteral("Bell"))
{
    SoundPreset preset;
    preset.name = name;
    preset.fileName = QStringLiteral("bell-source.wav");
    // 44.1 kHz stereo: converted to the recording's 48 kHz.
    fixtures::tone(QDir(soundPresetsDirectory()).filePath(preset.fileName), 0.5, 880, 44100, 2);
    saveSoundPresets(defaults, { preset });
    return preset;
}

} // namespace

// Every test sets up its project before the fixture takes it, and reads blocks back by index
// through the fixture, so an index means the position at that moment and shifts after a split or
// an insertion.
class BlockListControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deleteAndRestore()
    {
        PodProject p;
        // 1.25 s is chosen to show the rounding in the event, which reports 1.3. The silence after
        // it starts out deleted, so the same call can be tried in both directions.
        p.blocks = { makeBlock(0, 1.25, QStringLiteral("話す")),
            makeBlock(1.25, 3, {}, BlockKind::Silence) };
        p.blocks[1].isDeleted = true;
        BlockListFixture f(p);
        f.list->toggleDelete(f.block(0));
        QVERIFY(f.block(0).isDeleted);
        QCOMPARE(f.undo.count(), 1);
        QCOMPARE(f.events.size(), 1);
        const QJsonObject e = f.events.at(0).second;
        QCOMPARE(f.events.at(0).first, QStringLiteral("block_delete"));
        // One block deleted on its own: the method is "single" and the count 1.
        QCOMPARE(e,
            (QJsonObject { { "action", "delete" }, { "kind", "speech" }, { "duration_s", 1.3 },
                { "method", "single" }, { "count", 1 } }));
        QCOMPARE(f.toast.current()->text, QStringLiteral("ブロックを削除しました"));
        QCOMPARE(f.toast.current()->actionLabel, QStringLiteral("取り消す"));
        QCOMPARE(f.toast.current()->duration, 4.5);
        // "取り消す" restores as a new step, and sets rather than flips.
        const auto action = f.toast.current()->action;
        action();
        QVERIFY(!f.block(0).isDeleted);
        QCOMPARE(f.undo.count(), 2);
        // Pressed again on a kept block. An action that flipped the state would delete it here.
        action();
        QVERIFY(!f.block(0).isDeleted);

        // The same call on a deleted block restores it, and the event and the toast say so.
        f.list->toggleDelete(f.block(1));
        QVERIFY(!f.block(1).isDeleted);
        QCOMPARE(f.events.last().second.value("action").toString(), QStringLiteral("restore"));
        QCOMPARE(f.events.last().second.value("kind").toString(), QStringLiteral("silence"));
        QCOMPARE(f.toast.current()->text, QStringLiteral("ブロックを復元しました"));
        QCOMPARE(f.toast.current()->style, ToastMessage::Style::success);
        QCOMPARE(f.toast.current()->duration, 3.0);
        // A restore offers no button to take it back, and its toast is gone sooner, after 3 s
        // against 4.5.
        QVERIFY(!f.toast.current()->hasAction());
    }

    // The list's rows are kept across edits and changed in place: after each edit and
    // each undo they match the items built afresh, heights' inputs and rows by id too.
    void modelRowsFollowEdits_data()
    {
        // A key that picks one branch in the test below. A new row needs a branch with the same
        // key, or it would check no more than the deletion that all the rows share.
        QTest::addColumn<QString>("edit");
        QTest::newRow("delete the first block under a header") << "deleteFirst";
        QTest::newRow("delete the last block") << "deleteLast";
        QTest::newRow("new text") << "text";
        QTest::newRow("split: later blocks move along the array") << "split";
        QTest::newRow("every silence deleted") << "silences";
        QTest::newRow("a topic's blocks deleted") << "topic";
        QTest::newRow("topic ungrouped") << "ungroup";
        QTest::newRow("topic folded") << "fold";
        QTest::newRow("deleted ones shown") << "showDeleted";
        QTest::newRow("selected: the action bar") << "select";
        QTest::newRow("every block removed") << "clear";
        QTest::newRow("trimmed in place") << "trim";
        QTest::newRow("restored under a folded topic") << "restoreFolded";
        QTest::newRow("first row deleted, no header above") << "deleteFirstRow";
        QTest::newRow("deleted with its row selected") << "deleteSelected";
    }

    void modelRowsFollowEdits()
    {
        QFETCH(QString, edit);
        // The rows rely on this project having at least eight blocks and two topics.
        BlockListFixture f(blockListShowcase());
        BlockListModel model(*f.list);
        // The model hears of an edit through this signal alone. Both live on one thread, so the
        // refresh has run before the edit's call returns and the match can be checked at once.
        connect(f.list.get(), &BlockListController::changed, &model, &BlockListModel::refresh);
        // Compares the kept rows with a fresh list: count, items, the values each height is
        // computed from, and the lookup from block id to row. The controller's deleted count is
        // checked against a count made from the project itself.
        const auto matches = [&] {
            const QList<DisplayItem> fresh = f.list->displayItems();
            if (model.rowCount() != fresh.size()
                || f.list->deletedCount() != deletedCount(f.project()))
                return false;
            for (int row = 0; row < fresh.size(); ++row) {
                // The cached height inputs must equal newly computed ones, or a row would keep a
                // height that belongs to its old content.
                if (!(model.item(row) == fresh.at(row))
                    || !(model.cachedHeightInputs(row) == model.heightInputs(row)))
                    return false;
                const DisplayItem& item = fresh.at(row);
                // Headers and other rows have no block id to look up, so this is limited to block
                // rows.
                if (item.kind == DisplayItem::Kind::block && model.rowOfBlock(item.block.id) != row)
                    return false;
            }
            return true;
        };
        QVERIFY(matches());
        // Done before each edit. Without it "showDeleted" would have nothing to show and
        // "restoreFolded" nothing to restore.
        f.list->toggleDelete(f.block(2)); // one deleted block to show or bring back
        QVERIFY(matches());
        if (edit == u"deleteFirst")
            f.list->toggleDelete(f.block(0));
        else if (edit == u"deleteLast")
            f.list->toggleDelete(f.block(7));
        else if (edit == u"text")
            f.list->saveCaptionText(QStringLiteral("新しい文です。"), f.block(4));
        else if (edit == u"split")
            f.list->splitBlock(f.block(0), 1.6);
        else if (edit == u"silences")
            f.list->deleteAllSilenceBlocks();
        else if (edit == u"topic")
            f.list->setTopicBlocksDeleted(f.project().groups.at(1), true);
        else if (edit == u"ungroup")
            f.list->ungroupTopic(f.project().groups.at(0));
        else if (edit == u"fold")
            f.list->toggleCollapse(f.project().groups.at(0).id);
        else if (edit == u"showDeleted")
            f.list->setShowDeleted(true);
        else if (edit == u"select")
            f.list->setSelectedID(f.block(4).id);
        else if (edit == u"clear")
            f.document.updateProject(&f.undo, [](PodProject& p) { p.blocks.clear(); });
        else if (edit == u"trim")
            f.list->applyTrim(f.block(4), 9.3, 13.0);
        else if (edit == u"restoreFolded") {
            // Folds the topic, restores the block while its row is hidden, then unfolds. The check
            // after the branches sees the unfolded result.
            f.list->toggleCollapse(f.project().groups.at(0).id);
            QVERIFY(matches());
            f.list->toggleDelete(f.block(2));
            QVERIFY(matches());
            f.list->toggleCollapse(f.project().groups.at(0).id);
        } else if (edit == u"deleteFirstRow") {
            // Removes the header above the first block, so that block becomes row 0. The
            // comparison below proves it before the block is deleted.
            f.list->ungroupTopic(f.project().groups.at(0));
            QVERIFY(matches());
            QCOMPARE(model.item(0).block.id, f.block(0).id);
            f.list->toggleDelete(f.block(0));
        } else if (edit == u"deleteSelected") {
            // The selected row is in a different state from the others, so deleting it changes the
            // selection's look and the list together.
            f.list->setSelectedID(f.block(4).id);
            QVERIFY(matches());
            f.list->toggleDelete(f.block(4));
        }
        QVERIFY(matches());
        // Two empty lists would match as well, so an empty model is accepted just for the edit
        // that clears the project.
        QVERIFY(model.rowCount() > 0 || edit == u"clear");
        // Walks the whole stack back, at least through the deletion made at the start, and checks
        // the rows after each single undo.
        while (f.undo.canUndo()) {
            f.undo.undo();
            QVERIFY(matches());
        }
    }

    void trimAndMarkers()
    {
        PodProject p;
        p.blocks
            = { makeBlock(10, 12, QStringLiteral("a")), makeBlock(12, 14, QStringLiteral("b")) };
        Marker m;
        m.time = 12.5;
        Marker other;
        other.time = 1;
        p.markers = { m, other };
        BlockListFixture f(p);
        // Asks for a start at 9.0, before the previous block's own start at 10. The start stops at
        // 10.05, leaving the earlier block 0.05 s. No new end is given.
        f.list->applyTrim(f.block(1), 9.0, std::nullopt);
        QCOMPARE(f.block(1).start, 10.05);
        QCOMPARE(f.undo.count(), 1);
        f.undo.undo();
        QCOMPARE(f.block(1).start, 12.0);

        f.list->deleteMarker(m);
        QCOMPARE(f.project().markers, QList<Marker> { other });
        QCOMPARE(f.toast.current()->text, QStringLiteral("マーカーを削除しました"));
        // Kept for use after later edits, when the toast may have changed.
        const auto action = f.toast.current()->action;
        action();
        // The marker comes back at the end of the list and not in its old place, so the order
        // differs from the original.
        QCOMPARE(f.project().markers, (QList<Marker> { other, m }));
        // Once the marker is back (here by undo), the action changes nothing.
        f.undo.undo();
        // Two steps to take back, the restore and then the delete, which puts the marker in its
        // old place.
        f.undo.undo();
        QCOMPARE(f.project().markers, (QList<Marker> { m, other }));
        action();
        // The action finds the marker present and adds no second one.
        QCOMPARE(f.project().markers, (QList<Marker> { m, other }));
    }

    void bulkSilence()
    {
        PodProject p;
        // Three silences are still kept: 0.5, 0.5 and 0.25 s, which make 1.25 and are reported as
        // 1.3. The last one, 7 s long, is deleted below and so is left out of both the sum and the
        // count of 3.
        p.blocks = { makeBlock(0, 0.5, {}, BlockKind::Silence),
            makeBlock(0.5, 1, QStringLiteral("x")), makeBlock(1, 1.5, {}, BlockKind::Silence),
            makeBlock(1.5, 1.75, {}, BlockKind::Silence), makeBlock(2, 9, {}, BlockKind::Silence) };
        p.blocks[4].isDeleted = true;
        BlockListFixture f(p);
        f.list->deleteAllSilenceBlocks();
        QCOMPARE(f.undo.count(), 1);
        QCOMPARE(f.events.size(), 1);
        QCOMPARE(f.events.at(0).second.value("duration_s").toDouble(), 1.3);
        QCOMPARE(f.events.at(0).second.value("count").toInteger(), 3);
        QCOMPARE(f.events.at(0).second.value("method").toString(), QStringLiteral("bulk_silence"));
        QCOMPARE(f.toast.current()->text, QStringLiteral("無音ブロックを3件削除しました"));
        QVERIFY(f.block(0).isDeleted && f.block(2).isDeleted && f.block(3).isDeleted);
        QVERIFY(!f.block(1).isDeleted);
        // Brings back just the three that this call deleted. The silence that was already deleted
        // stays so.
        f.toast.current()->action();
        QVERIFY(!f.block(0).isDeleted && !f.block(3).isDeleted);
        QVERIFY(f.block(4).isDeleted);
        QCOMPARE(f.undo.count(), 2);
        // The restore is a step of its own: undoing it deletes them again.
        f.undo.undo();
        QVERIFY(f.block(0).isDeleted && f.block(3).isDeleted);
        // Nothing left to delete: no step, no event.
        PodProject none;
        none.blocks = { makeBlock(0, 1, QStringLiteral("x")) };
        BlockListFixture g(none);
        // Block x is speech, so there is no silence to act on.
        g.list->deleteAllSilenceBlocks();
        QCOMPARE(g.undo.count(), 0);
        QVERIFY(g.events.isEmpty());
    }

    void channelGainsGesture()
    {
        PodProject p;
        p.blocks = { makeBlock(0, 1, QStringLiteral("a")) };
        p.blocks[0].channelGains = QList<double> { 0.8, 1 };
        BlockListFixture f(p);
        // A copy from before the gesture, passed to each call below. It goes stale after the first
        // write, so the starting gains for undo cannot depend on the caller sending a fresh one.
        const TranscriptBlock b = f.block(0);
        // False means the slider is still moving: the project changes at once and the step waits
        // for the release.
        f.list->applyChannelGains(b, QList<double> { 0.5, 1 }, false);
        f.list->applyChannelGains(b, QList<double> { 0.2, 1 }, false);
        QCOMPARE(f.block(0).channelGains, (QList<double> { 0.2, 1 }));
        QCOMPARE(f.undo.count(), 0);
        f.list->applyChannelGains(b, QList<double> { 0.1, 1 }, true);
        QCOMPARE(f.undo.count(), 1);
        f.undo.undo();
        // One undo crosses the whole gesture, from 0.1 back to 0.8, and skips the 0.5 and 0.2
        // written on the way.
        QCOMPARE(f.block(0).channelGains, (QList<double> { 0.8, 1 }));
        f.undo.redo();
        QCOMPARE(f.block(0).channelGains, (QList<double> { 0.1, 1 }));

        // A gesture cut short keeps what it wrote as one step; one that wrote
        // nothing new leaves none.
        f.list->applyChannelGains(b, QList<double> { 0.1, 0 }, false);
        f.list->endChannelGainsGesture();
        QCOMPARE(f.undo.count(), 2);
        // Writes the values the block already has, so ending the gesture finds no difference and
        // the count stays at 2.
        f.list->applyChannelGains(b, QList<double> { 0.1, 0 }, false);
        f.list->endChannelGainsGesture();
        QCOMPARE(f.undo.count(), 2);
        f.undo.undo();
        QCOMPARE(f.block(0).channelGains, (QList<double> { 0.1, 1 }));
        // A committed change without live ones is one step of its own.
        f.list->applyChannelGains(b, std::nullopt, true);
        QCOMPARE(f.block(0).channelGains, std::nullopt);
        f.undo.undo();
        QCOMPARE(f.block(0).channelGains, (QList<double> { 0.1, 1 }));
    }

    void split()
    {
        PodProject p;
        p.blocks = { makeBlock(10, 14, QStringLiteral("あいうえお")) };
        BlockListFixture f(p);
        // 10.05 lies inside the block from 10 to 14 but too close to its start, so it is refused
        // like a position outside. The error is the one result; no block or step is added.
        f.list->splitBlock(f.block(0), 10.05);
        QCOMPARE(f.errors, QStringList { QStringLiteral("分割位置がブロックの範囲外です。") });
        QCOMPARE(f.project().blocks.size(), 1);
        QCOMPARE(f.undo.count(), 0);

        const QString id = f.block(0).id;
        f.list->splitBlock(f.block(0), 12);
        QCOMPARE(f.project().blocks.size(), 2);
        // The block that keeps the original id stays selected, so the selection survives the
        // split.
        QCOMPARE(f.list->selectedID(), id);
        QCOMPARE(f.toast.current()->text, QStringLiteral("ブロックを分割しました"));
        // "取り消す" undoes the split while it is the newest step…
        auto undoSplit = f.toast.current()->action;
        undoSplit();
        QCOMPARE(f.project().blocks.size(), 1);
        // …and never a later edit.
        f.list->splitBlock(f.block(0), 12);
        undoSplit = f.toast.current()->action;
        // A newer step now lies on top of the split. Undoing blindly would take back this deletion
        // instead, so the action has to notice and do nothing.
        f.list->toggleDelete(f.block(1));
        undoSplit();
        QCOMPARE(f.project().blocks.size(), 2);
        QVERIFY(f.block(1).isDeleted);
    }

    void focusAndCaption()
    {
        PodProject p;
        p.blocks = { makeBlock(0, 1, QStringLiteral("旧")) };
        BlockListFixture f(p);
        f.list->setFocus(f.block(0), QStringLiteral("R1"));
        QCOMPARE(f.block(0).focusRegionID, QStringLiteral("R1"));
        // Choosing a region for one block leaves the mode of the whole project as it is, and so
        // does clearing it.
        QCOMPARE(f.project().videoDesign.focusMode, FocusMode::Auto);
        f.list->setFocus(f.block(0), std::nullopt);
        QCOMPARE(f.block(0).focusRegionID, std::nullopt);
        QCOMPARE(f.project().videoDesign.focusMode, FocusMode::Auto);

        // Held on to the way an open caption editor would hold it, while the project changes
        // underneath.
        const TranscriptBlock edited = f.block(0);
        f.list->saveCaptionText(QStringLiteral("新"), edited);
        QCOMPARE(f.block(0).text, QStringLiteral("新"));
        // Removes the blocks without an undo step. Saving the caption then finds no block with
        // that id and must not bring one back.
        f.document.updateProject(nullptr, [](PodProject& p) { p.blocks.clear(); });
        f.list->saveCaptionText(QStringLiteral("後"), edited);
        QVERIFY(f.project().blocks.isEmpty());
    }

    void topics()
    {
        PodProject p;
        p.blocks = { makeBlock(0, 1, QStringLiteral("a")), makeBlock(1, 2, QStringLiteral("b")),
            makeBlock(2, 3, QStringLiteral("c")) };
        p.blocks[0].isDeleted = true;
        BlockGroup g;
        g.title = QStringLiteral("冒頭");
        // Listed in another order than the project's, and with the first block deleted, so that
        // the group's order and the project's give different answers.
        g.blockIDs = { p.blocks[2].id, p.blocks[0].id, p.blocks[1].id };
        p.groups = { g };
        BlockListFixture f(p);
        // The first kept block in project order.
        f.list->playFromTopic(g);
        // Block a is deleted, so b is the first kept one in the project. Going by the topic's own
        // list would have chosen c.
        QCOMPARE(f.list->selectedID(), f.block(1).id);

        f.list->setTopicBlocksDeleted(g, true);
        QVERIFY(f.block(0).isDeleted && f.block(1).isDeleted && f.block(2).isDeleted);
        QCOMPARE(f.toast.current()->text, QStringLiteral("トピック「冒頭」を削除しました"));
        f.undo.undo();
        // Undo returns to the exact state before, in which a was already deleted.
        QVERIFY(f.block(0).isDeleted && !f.block(1).isDeleted);
        f.undo.redo();
        f.toast.current()->action();
        // The toast's action is not the same as undo: it restores the whole topic, including a,
        // which had been deleted beforehand.
        QVERIFY(!f.block(0).isDeleted && !f.block(1).isDeleted && !f.block(2).isDeleted);

        // Clears the old toast, so that an empty one afterwards shows that the call below raised
        // none.
        f.toast.dismiss();
        f.list->setTopicBlocksDeleted(g, false);
        QVERIFY(!f.toast.current());

        // All deleted: play from the topic does nothing.
        f.list->setSelectedID(std::nullopt);
        f.list->setTopicBlocksDeleted(g, true);
        f.list->playFromTopic(g);
        QCOMPARE(f.list->selectedID(), std::nullopt);

        f.list->ungroupTopic(g);
        QVERIFY(f.project().groups.isEmpty());
        // Ungrouping takes the topic away and leaves its blocks in the project.
        QCOMPARE(f.project().blocks.size(), 3);
    }

    void keyboard()
    {
        PodProject p;
        p.blocks = { makeBlock(0, 1, QStringLiteral("a")), makeBlock(1, 2, QStringLiteral("b")),
            makeBlock(2, 3, QStringLiteral("c")) };
        p.blocks[1].isDeleted = true;
        BlockListFixture f(p);
        QSignalSpy scrolls(f.list.get(), &BlockListController::scrollToBlockRequested);
        // With nothing selected there is nothing to delete, so no step appears.
        f.list->deleteSelectedBlock();
        QCOMPARE(f.undo.count(), 0);
        // With no selection, moving down starts at the first block, and moving up further below
        // starts at the last.
        f.list->moveSelection(+1);
        QCOMPARE(f.list->selectedID(), f.block(0).id);
        f.list->moveSelection(+1); // the deleted one is skipped
        QCOMPARE(f.list->selectedID(), f.block(2).id);
        f.list->moveSelection(+1); // stays at the end, scrolls again
        QCOMPARE(f.list->selectedID(), f.block(2).id);
        // One request for each of the three moves, the last included although the selection did
        // not change, so a selected block that was scrolled out of view is shown again.
        QCOMPARE(scrolls.size(), 3);
        f.list->setSelectedID(std::nullopt);
        f.list->moveSelection(-1);
        QCOMPARE(f.list->selectedID(), f.block(2).id);
        // Deleted blocks can be reached with the keys once they are shown, so moving up from c now
        // lands on b.
        f.list->setShowDeleted(true);
        f.list->moveSelection(-1);
        QCOMPARE(f.list->selectedID(), f.block(1).id);
        // Delete on a deleted block restores it.
        f.list->deleteSelectedBlock();
        QVERIFY(!f.block(1).isDeleted);
        // The selection stays on the block, so the same key can be pressed again.
        QCOMPARE(f.list->selectedID(), f.block(1).id);
    }

    void playback()
    {
        PodProject p;
        p.blocks = { makeBlock(0, 1, QStringLiteral("a")) };
        BlockListFixture f(p);
        // Tried before the test names a recording: the block is selected and no error is raised.
        f.list->selectAndPlay(f.block(0));
        QCOMPARE(f.list->selectedID(), f.block(0).id);
        QVERIFY(f.errors.isEmpty());
        // A file with a sound's extension and no sound in it, so opening it for playback fails.
        QFile text(f.dir.filePath(QStringLiteral("main.wav")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not audio");
        text.close();
        f.primary = text.fileName();
        f.list->selectAndPlay(f.block(0));
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors.at(0).startsWith(QStringLiteral("再生に失敗: ")));
        QVERIFY(f.errors.at(0).size() > QStringLiteral("再生に失敗: ").size());
        // The failure does not undo the selection, which is made whether or not the sound can
        // play.
        QCOMPARE(f.list->selectedID(), f.block(0).id);
    }

    void soundInsertedTwice()
    {
        SoundPackage pkg;
        BlockListFixture& f = pkg.f;
        const SoundPreset bell = bellPreset(f.defaults);
        QCOMPARE(f.list->soundPresets(), QList<SoundPreset> { bell });
        // Both insertions name the same block, so the second sound goes right behind it and pushes
        // the first one along. Waiting for each in turn keeps that order fixed.
        QVERIFY(testsupport::waitFor(f.list->insertSoundAfterBlock(bell, f.block(0))));
        QVERIFY(testsupport::waitFor(f.list->insertSoundAfterBlock(bell, f.block(0))));
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.project().blocks.size(), 4);
        // The newer sound is at index 1 and the older at 2, with b now at 3.
        const TranscriptBlock second = f.block(1);
        const TranscriptBlock first = f.block(2);
        QCOMPARE(first.sourceFileName, QStringLiteral("sound-Bell.wav"));
        // The first copy's name is taken in the package, so the second gets "-2" and each block
        // has a file of its own.
        QCOMPARE(second.sourceFileName, QStringLiteral("sound-Bell-2.wav"));
        QCOMPARE(first.kind, BlockKind::Sound);
        QCOMPARE(first.text, QStringLiteral("Bell"));
        // The times of a sound block count from the start of its own file, not from its place in
        // the recording.
        QCOMPARE(first.start, 0.0);
        QVERIFY(qAbs(first.end - 0.5) < 0.01);
        for (const QString& name :
            { QStringLiteral("sound-Bell.wav"), QStringLiteral("sound-Bell-2.wav") }) {
            AudioFileReader reader(f.documentPath + QStringLiteral("/Audio/") + name);
            QCOMPARE(reader.fileFormat().encoding, AudioFileFormat::Encoding::Pcm24);
            QCOMPARE(reader.sampleRate(), 48000.0);
            // Still stereo although the recording is mono: the rate was converted and the channels
            // were kept.
            QCOMPARE(reader.channelCount(), 2);
        }
        QCOMPARE(f.toast.current()->text, QStringLiteral("「Bell」を挿入しました"));
        QCOMPARE(f.undo.count(), 2);
        QVERIFY(soundTempFiles().isEmpty());
        // Undo removes the block; the file stays.
        f.undo.undo();
        QCOMPARE(f.project().blocks.size(), 3);
        QVERIFY(QFile::exists(f.documentPath + QStringLiteral("/Audio/sound-Bell-2.wav")));
    }

    void soundInsertionFailures_data()
    {
        // Names the one thing that is broken in each row. The rest of the setup stays valid, so
        // the error can come from nowhere else.
        QTest::addColumn<QString>("failure");
        QTest::newRow("missing preset file") << "missing";
        QTest::newRow("preset name with a path") << "path";
        QTest::newRow("unreadable recording") << "recording";
    }
    void soundInsertionFailures()
    {
        QFETCH(QString, failure);
        SoundPackage pkg;
        BlockListFixture& f = pkg.f;
        SoundPreset preset = bellPreset(f.defaults);
        if (failure == QLatin1String("missing"))
            preset.fileName = QStringLiteral("gone.wav");
        // The name climbs out of the presets folder, and the insertion must fail and not read
        // whatever lies there.
        if (failure == QLatin1String("path"))
            preset.fileName = QStringLiteral("../defaults.json");
        // The preset is in order here. The recording is needed for its sample rate, so insertion
        // fails when it cannot be opened.
        if (failure == QLatin1String("recording"))
            f.primary = f.dir.filePath(QStringLiteral("nothing.wav"));
        QVERIFY(testsupport::waitFor(f.list->insertSoundAfterBlock(preset, f.block(0))));
        QCOMPARE(f.errors.size(), 1);
        QVERIFY2(f.errors.at(0).startsWith(QStringLiteral("サウンド挿入に失敗: ")),
            qPrintable(f.errors.at(0)));
        // Some reason has to follow the prefix; its wording is left open.
        QVERIFY(f.errors.at(0).size() > QStringLiteral("サウンド挿入に失敗: ").size());
        // A failed insertion leaves no trace: the two blocks as before, no undo step, no temporary
        // file and no toast.
        QCOMPARE(f.project().blocks.size(), 2);
        QCOMPARE(f.undo.count(), 0);
        QVERIFY(soundTempFiles().isEmpty());
        QVERIFY(!f.toast.current());
    }

    void soundNameSeparatorsAndClosedList()
    {
        SoundPackage pkg;
        BlockListFixture& f = pkg.f;
        // A slash in a file name would be read as a folder, so it is replaced by a dash.
        const SoundPreset preset = bellPreset(f.defaults, QStringLiteral("A/B"));
        QVERIFY(testsupport::waitFor(f.list->insertSoundAfterBlock(preset, f.block(1))));
        QCOMPARE(f.block(2).sourceFileName, QStringLiteral("sound-A-B.wav"));
        // A list closed while the file converts adds nothing.
        auto future = f.list->insertSoundAfterBlock(preset, f.block(0));
        // Destroys the controller while its work may still be going on. The future must finish all
        // the same, and nothing may touch the controller afterwards.
        f.list.reset();
        QVERIFY(testsupport::waitFor(future));
        // The two original blocks and the one sound inserted before the list was closed.
        QCOMPARE(f.project().blocks.size(), 3);
    }
};

// The moc output is included after this because the test class is defined in this source file and
// has no header for moc to read.
QUILTRA_TEST_MAIN(BlockListControllerTest)
#include "tst_BlockListController.moc"
