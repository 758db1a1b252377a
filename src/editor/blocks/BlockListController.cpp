/*
 * Turns the block list's actions into playback, undoable document edits and toasts. An edit goes
 * through updateProject() with a function that changes the project; the document's projectChanged
 * then publishes a new snapshot for playback and emits changed() for the views. Selection,
 * collapsed groups and the show-deleted switch live here and not in the project, so their setters
 * emit changed() themselves. Toast actions run later than the edit, so they hold guarded pointers
 * and copied ids instead of references. Audio path, undo stack and error reporting come from
 * callbacks that may be unset.
 */
#include "editor/blocks/BlockListController.h"

#include "audio/DocumentAudioOps.h"
#include "audio/PlaybackEngine.h"
#include "editor/ProjectEdits.h"
#include "editor/StepUndo.h"
#include "editor/blocks/BlockEdits.h"
#include "library/SoundPresetLibrary.h"
#include "model/BlockSplit.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/AudioFileErrors.h"
#include "platform/QuiltraError.h"
#include "platform/UsageEvents.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace
{

// A QuiltraError carries its message as a QString; for other exceptions the bytes of what() are
// read as UTF-8.
QString describe(const std::exception& error)
{
    if (const auto* q = dynamic_cast<const QuiltraError*>(&error))
        return q->message();
    return QString::fromUtf8(error.what());
}

// Returns the first match as a pointer into the project's own list, so callers copy the block
// before they edit the project.
const TranscriptBlock* findBlock(const PodProject& project, const QString& id)
{
    for (const TranscriptBlock& b : project.blocks)
        if (b.id == id)
            return &b;
    return nullptr;
}

} // namespace

BlockListController::BlockListController(Inputs inputs, QObject* parent)
    : QObject(parent)
    , m_in(std::move(inputs))
    , m_gains([](PodProject& into, const PodProject& from, const QString& id) {
        // Copies one block's gains and nothing else between two project states; a block that is
        // not in the source state leaves the target as it was.
        if (const TranscriptBlock* block = findBlock(from, id))
            setBlockChannelGains(into, id, block->channelGains);
    })
    , m_snapshot(std::make_shared<SnapshotSlot<PodProject>>(m_in.document.project()))
{
    // The snapshot is published before changed() goes out, so a receiver that starts playback in
    // response finds the edited project in it.
    connect(&m_in.document, &QuiltraDocument::projectChanged, this, [this] {
        publishSnapshot();
        Q_EMIT changed();
    });
}

BlockListController::~BlockListController() = default;

const PodProject& BlockListController::project() const
{
    return m_in.document.project();
}

// Without the callback this answers as if the project had no audio, and playback and sound
// insertion then do nothing.
std::optional<QString> BlockListController::primaryAudioPath() const
{
    return m_in.primaryAudioPath ? m_in.primaryAudioPath() : std::nullopt;
}

QSet<QString> BlockListController::transcribingBlockIDs() const
{
    return m_in.transcribingBlockIDs ? m_in.transcribingBlockIDs() : QSet<QString>();
}

QUndoStack* BlockListController::undoStack() const
{
    return m_in.undoStack ? m_in.undoStack() : nullptr;
}

void BlockListController::report(const QString& message) const
{
    if (m_in.onError)
        m_in.onError(message);
}

void BlockListController::publishSnapshot()
{
    m_snapshot->publish(m_in.document.project());
}

// The comparison keeps a repeated selection from rebuilding the views.
void BlockListController::setSelectedID(const std::optional<QString>& id)
{
    if (m_selectedID == id)
        return;
    m_selectedID = id;
    Q_EMIT changed();
}

void BlockListController::setShowDeleted(bool show)
{
    if (m_showDeleted == show)
        return;
    m_showDeleted = show;
    Q_EMIT changed();
}

void BlockListController::toggleCollapse(const QString& groupID)
{
    // QSet::remove() tells whether the id was there, so one call both expands a collapsed group
    // and detects an open one.
    if (!m_collapsedGroups.remove(groupID))
        m_collapsedGroups.insert(groupID);
    Q_EMIT changed();
}

// Emits even when the same block is set again, as no comparison is made.
void BlockListController::setEditingBlock(const std::optional<TranscriptBlock>& block)
{
    m_editingBlock = block;
    Q_EMIT editingBlockChanged();
}

QList<DisplayItem> BlockListController::displayItems() const
{
    // The leading :: selects the free function; the bare name would find this member. The two
    // methods below depend on it as well.
    return ::displayItems(project(), m_collapsedGroups, m_showDeleted);
}

void BlockListController::displayItemRefs(std::vector<DisplayItemRef>& out) const
{
    ::displayItemRefs(project(), m_collapsedGroups, m_showDeleted, out);
}

// Keeps the last count together with the blocks it was taken from, so a call after a small edit
// looks only at the replaced records. With 3 deleted blocks, one more going from kept to deleted
// adds 1 - 0 and gives 4.
int BlockListController::deletedCount() const
{
    const TranscriptBlockList& blocks = project().blocks;
    std::vector<qsizetype> replaced;
    // The full count runs on the first call and whenever replacedRecords() cannot describe the new
    // list as the old one with some records replaced.
    if (!m_counted || !replacedRecords(m_counted->blocks, blocks, replaced)) {
        m_counted = Counted { blocks, ::deletedCount(project()) };
        return m_counted->deleted;
    }
    for (const qsizetype i : replaced)
        m_counted->deleted += int(blocks.at(i).isDeleted) - int(m_counted->blocks.at(i).isDeleted);
    // Has to come after the loop, which compares each replaced record with its old version.
    m_counted->blocks = blocks;
    return m_counted->deleted;
}

// A deleted block can be selected but is not played.
void BlockListController::selectAndPlay(const TranscriptBlock& block)
{
    setSelectedID(block.id);
    if (!block.isDeleted)
        playFromBlock(block);
}

void BlockListController::playFromBlock(const TranscriptBlock& block)
{
    const auto primary = primaryAudioPath();
    if (!primary)
        return;
    try {
        // The providers read the shared snapshot slot, which publishSnapshot() refreshes after
        // each edit, and not the document itself.
        m_in.player.play(*primary, project().blocks, block.id, 0,
            PlaybackProviders::fromSnapshot(m_snapshot), QFileInfo(*primary).path());
    } catch (const std::exception& error) {
        report(QStringLiteral("再生に失敗: ") + describe(error));
    }
}

void BlockListController::stopPlaybackForMenu()
{
    if (m_in.player.isPlaying())
        m_in.player.stop();
}

// Plays the first block that is not deleted in project order, whatever the order of the group's
// ids. A topic whose blocks are all deleted does nothing.
void BlockListController::playFromTopic(const BlockGroup& group)
{
    const QSet<QString> ids(group.blockIDs.cbegin(), group.blockIDs.cend());
    for (const TranscriptBlock& b : project().blocks) {
        if (ids.contains(b.id) && !b.isDeleted) {
            // Copied because setSelectedID() emits changed(), and a receiver that edits the
            // project could invalidate the reference into its list.
            const TranscriptBlock block = b;
            setSelectedID(block.id);
            playFromBlock(block);
            return;
        }
    }
}

void BlockListController::toggleDelete(const TranscriptBlock& block)
{
    // State and id are taken before the edit, since block may refer to the very record that
    // toggleBlockDeleted() flips.
    const bool wasDeleted = block.isDeleted;
    const QString id = block.id;
    // The toast's action may run after the stack is gone; the QPointer is null by then instead of
    // dangling.
    QPointer<QUndoStack> stack = undoStack();
    trackEvent(QStringLiteral("block_delete"),
        blockDeleteEvent(
            wasDeleted, block.kind, block.end - block.start, QStringLiteral("single"), 1));
    m_in.document.updateProject(stack, [&](PodProject& p) { toggleBlockDeleted(p, id); });
    if (wasDeleted) {
        m_in.toast.show(ToastMessage::make(
            QStringLiteral("ブロックを復元しました"), ToastMessage::Style::success, 3.0));
        return;
    }
    QPointer<QuiltraDocument> document(&m_in.document);
    // The action is a new edit, not a step back on the undo stack, so it still works after other
    // edits. It sets the state instead of toggling it, and therefore leaves a block that was
    // restored in the meantime as it is.
    m_in.toast.show(ToastMessage::make(QStringLiteral("ブロックを削除しました"),
        ToastMessage::Style::info, 4.5, QStringLiteral("取り消す"), [document, stack, id] {
            if (document)
                document->updateProject(
                    stack, [&](PodProject& p) { setBlocksDeleted(p, { id }, false); });
        }));
}

void BlockListController::applyTrim(
    const TranscriptBlock& block, std::optional<double> newStart, std::optional<double> newEnd)
{
    // Only the id is used, so the trim is measured against the block as it stands in the project
    // and not against the caller's copy.
    const QString id = block.id;
    m_in.document.updateProject(
        undoStack(), [&](PodProject& p) { trimBlock(p, id, newStart, newEnd); });
}

void BlockListController::deleteMarker(const Marker& marker)
{
    QPointer<QUndoStack> stack = undoStack();
    m_in.document.updateProject(stack, [&](PodProject& p) {
        p.markers.removeIf([&](const Marker& m) { return m.id == marker.id; });
    });
    QPointer<QuiltraDocument> document(&m_in.document);
    m_in.toast.show(ToastMessage::make(QStringLiteral("マーカーを削除しました"),
        ToastMessage::Style::info, 4.5, QStringLiteral("取り消す"), [document, stack, marker] {
            if (!document)
                return;
            document->updateProject(stack, [&](PodProject& p) {
                // The marker may already be back through the ordinary undo; the check prevents a
                // second one with the same id. A marker restored here goes to the end of the list.
                const bool present = std::any_of(p.markers.cbegin(), p.markers.cend(),
                    [&](const Marker& m) { return m.id == marker.id; });
                if (!present)
                    p.markers.append(marker);
            });
        }));
}

// Uncommitted calls come from a gesture that is still running and write the gains live; the
// committed one finishes it.
void BlockListController::applyChannelGains(
    const TranscriptBlock& block, const std::optional<QList<double>>& gains, bool commit)
{
    // A gesture left open on another block is closed first, so that its change is registered as a
    // step of its own before this block's gesture begins.
    if (m_gains.isActive() && m_gains.targetID() != block.id)
        endChannelGainsGesture();
    const QString id = block.id;
    const auto edit = [&](PodProject& p) { setBlockChannelGains(p, id, gains); };
    // Live values for a block that no longer exists are dropped, while a committed call still
    // reaches write() and can finish the gesture.
    if (!commit && !findBlock(project(), id))
        return;
    m_gains.write(m_in.document, undoStack(), id, commit, edit);
}

// Ends a gesture that had no committed call. The project from before it is compared with the
// present one, and a step is registered only if the target block exists in both with different
// gains: dragging a slider away and back to its old value leaves no step.
void BlockListController::endChannelGainsGesture()
{
    const std::optional<PodProject> before = m_gains.take();
    if (!before)
        return;
    const TranscriptBlock* then = findBlock(*before, m_gains.targetID());
    const TranscriptBlock* now = findBlock(project(), m_gains.targetID());
    const bool changedGains = then && now && then->channelGains != now->channelGains;
    if (changedGains)
        m_gains.registerStep(m_in.document, undoStack(), *before);
}

void BlockListController::setFocus(
    const TranscriptBlock& block, const std::optional<QString>& regionID)
{
    const QString id = block.id;
    m_in.document.updateProject(
        undoStack(), [&](PodProject& p) { setBlockFocusRegion(p, id, regionID); });
}

// The text is stored as given; trimming it is up to the caller.
void BlockListController::saveCaptionText(const QString& text, const TranscriptBlock& block)
{
    const QString id = block.id;
    m_in.document.updateProject(undoStack(), [&](PodProject& p) { setBlockText(p, id, text); });
}

void BlockListController::splitBlock(const TranscriptBlock& block, double time)
{
    const BlockSplitResult split
        = splitBlockAt(block, time, m_in.document.project().transcriptionLanguage);
    // A refused split leaves document and selection untouched and only reports the reason: a time
    // outside the block, or a position too close to a word boundary.
    if (!split.halves) {
        report(split.refusal == BlockSplitRefusal::outsideBlock
                ? QStringLiteral("分割位置がブロックの範囲外です。")
                : QStringLiteral("この位置では分割できません(単語境界が近すぎます)。"));
        return;
    }
    QPointer<QUndoStack> stack = undoStack();
    m_in.document.updateProject(stack, [&](PodProject& p) { applyBlockHalves(p, *split.halves); });
    setSelectedID(block.id);
    // The toast undoes the split only while it is still the newest step.
    m_in.toast.show(ToastMessage::make(QStringLiteral("ブロックを分割しました"),
        ToastMessage::Style::info, 4.5, QStringLiteral("取り消す"), undoOfLatestStep(stack)));
}

// Splits at the playhead if it lies more than 0.1 s inside both edges, otherwise in the middle.
// For a block from 10 to 14 s, a playhead at 12.5 splits there, while one at 10.05 gives 12.
void BlockListController::splitFromActionBar(const TranscriptBlock& block)
{
    const double t = m_in.player.clock().sourceTime();
    if (block.start + 0.1 < t && t < block.end - 0.1)
        splitBlock(block, t);
    else
        splitBlock(block, (block.start + block.end) * 0.5);
}

QList<SoundPreset> BlockListController::soundPresets() const
{
    return loadSoundPresets(m_in.defaults);
}

// The returned future is ready at once when there is no audio or the preset's name is refused.
// Otherwise it finishes after the block is inserted or the failure reported; standard exceptions
// are handled at the end of the chain and do not reach the caller.
QFuture<void> BlockListController::insertSoundAfterBlock(
    const SoundPreset& preset, const TranscriptBlock& block)
{
    const auto primary = primaryAudioPath();
    if (!primary)
        return QtFuture::makeReadyFuture();
    QPointer<QUndoStack> stack = undoStack();
    const QString failure = QStringLiteral("サウンド挿入に失敗: ");
    // A name that is not a single file name counts as a missing file.
    const auto source = AppPaths::childPath(soundPresetsDirectory(), preset.fileName);
    if (!source) {
        report(failure + audiofile::openError(preset.fileName).message());
        return QtFuture::makeReadyFuture();
    }
    // The conversion finishes later, when block may no longer be valid, so the continuation works
    // with a copied id. Passing this as context runs it in this object's thread, and not at all
    // once the object is destroyed.
    const QString afterID = block.id;
    const QString documentPath = m_in.documentPath ? m_in.documentPath() : QString();
    return documentaudio::storeConvertedAudio(m_in.document, *primary, *source,
        QStringLiteral("sound-"), QStringLiteral("sound-") + preset.name + QStringLiteral(".wav"),
        documentPath)
        .then(this,
            [this, stack, preset, afterID](const documentaudio::StoredAudio& stored) {
                TranscriptBlock sound;
                // A sound block's times count within its own file, from 0 to the stored length,
                // which is why trimBlock() does not limit it by its neighbours.
                sound.start = 0;
                sound.end = stored.seconds;
                sound.text = preset.name;
                sound.kind = BlockKind::Sound;
                sound.sourceFileName = stored.fileName;
                m_in.document.updateProject(
                    stack, [&](PodProject& p) { p.insertBlock(sound, afterID); });
                m_in.toast.show(
                    ToastMessage::make(QStringLiteral("「%1」を挿入しました").arg(preset.name),
                        ToastMessage::Style::success, 3.0));
            })
        .onFailed(this,
            [this, failure](const std::exception& error) { report(failure + describe(error)); });
}

void BlockListController::deleteAllSilenceBlocks()
{
    QPointer<QUndoStack> stack = undoStack();
    QSet<QString> ids;
    double total = 0;
    for (const TranscriptBlock& b : project().blocks) {
        // Blocks that are already deleted are left out, so undoing from the toast does not bring
        // back silences removed earlier. The contains() test keeps a repeated id from being added
        // to the total twice.
        if (b.kind == BlockKind::Silence && !b.isDeleted && !ids.contains(b.id)) {
            ids.insert(b.id);
            // A block that ends before it starts adds nothing instead of reducing the total:
            // lengths of 0.8, 1.2 and -0.5 give 2.0.
            total += std::max(b.end - b.start, 0.0);
        }
    }
    // With nothing to delete there is no event, no undo step and no toast.
    if (ids.isEmpty())
        return;
    trackEvent(QStringLiteral("block_delete"),
        blockDeleteEvent(
            false, BlockKind::Silence, total, QStringLiteral("bulk_silence"), int(ids.size())));
    m_in.document.updateProject(stack, [&](PodProject& p) { setBlocksDeleted(p, ids, true); });
    QPointer<QuiltraDocument> document(&m_in.document);
    m_in.toast.show(
        ToastMessage::make(QStringLiteral("無音ブロックを%1件削除しました").arg(ids.size()),
            ToastMessage::Style::info, 4.5, QStringLiteral("取り消す"), [document, stack, ids] {
                if (document)
                    restoreBlocks(*document, stack, ids);
            }));
}

// Takes document and stack as parameters and uses no member, so a toast action can call it after
// this controller is gone.
void BlockListController::restoreBlocks(
    QuiltraDocument& document, QUndoStack* undoStack, const QSet<QString>& ids)
{
    document.updateProject(undoStack, [&](PodProject& p) { setBlocksDeleted(p, ids, false); });
}

void BlockListController::setTopicBlocksDeleted(const BlockGroup& group, bool deleted)
{
    const QSet<QString> ids(group.blockIDs.cbegin(), group.blockIDs.cend());
    QPointer<QUndoStack> stack = undoStack();
    m_in.document.updateProject(stack, [&](PodProject& p) { setBlocksDeleted(p, ids, deleted); });
    // Restoring a topic shows no toast; only a deletion offers to be taken back.
    if (!deleted)
        return;
    QPointer<QuiltraDocument> document(&m_in.document);
    m_in.toast.show(
        ToastMessage::make(QStringLiteral("トピック「%1」を削除しました").arg(group.title),
            ToastMessage::Style::info, 4.5, QStringLiteral("取り消す"), [document, stack, ids] {
                if (document)
                    restoreBlocks(*document, stack, ids);
            }));
}

void BlockListController::ungroupTopic(const BlockGroup& group)
{
    // Copied because group may refer into the list that removeIf() is changing. Only the group
    // goes; its blocks stay in the project.
    const QString id = group.id;
    m_in.document.updateProject(undoStack(),
        [&](PodProject& p) { p.groups.removeIf([&](const BlockGroup& g) { return g.id == id; }); });
}

// Toggles, so a selected block that is already deleted is restored. A selection whose block is no
// longer in the project does nothing.
void BlockListController::deleteSelectedBlock()
{
    if (!m_selectedID)
        return;
    if (const TranscriptBlock* b = findBlock(project(), *m_selectedID)) {
        // The edit can invalidate the pointer into the project, so toggleDelete() gets a copy.
        const TranscriptBlock block = *b;
        toggleDelete(block);
    }
}

// Steps through the blocks that the show-deleted switch leaves in the list, so deleted ones are
// skipped while it is off.
void BlockListController::moveSelection(int step)
{
    TranscriptBlockList list;
    for (const TranscriptBlock& b : project().blocks)
        if (m_showDeleted || !b.isDeleted)
            list.append(b);
    if (list.isEmpty())
        return;
    const qsizetype count = list.size();
    qsizetype n = -1;
    if (m_selectedID) {
        for (qsizetype i = 0; i < count; ++i) {
            if (list.at(i).id == *m_selectedID) {
                n = i;
                break;
            }
        }
    }
    // Without a usable selection the start lies just outside the list: a step of 1 goes from -1 to
    // the first block, and a step of -1 goes from count to the last.
    if (n < 0)
        n = step > 0 ? -1 : count;
    // The clamp stops at the ends without wrapping. On the last block a further step down selects
    // it again, and the scroll request and playback below are repeated.
    const TranscriptBlock target = list.at(std::clamp<qsizetype>(n + step, 0, count - 1));
    setSelectedID(target.id);
    Q_EMIT scrollToBlockRequested(target.id, true);
    if (!target.isDeleted)
        playFromBlock(target);
}

// The work is left to the callback; when none is set the request has no effect.
void BlockListController::transcribeSilence(const TranscriptBlock& block)
{
    if (m_in.onTranscribeSilence)
        m_in.onTranscribeSilence(block);
}
