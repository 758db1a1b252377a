/*
 * Holds the rows of the block list and brings them in step with the controller on each refresh. A
 * refresh first rereads the values shared by all rows, then either patches the rows of the few
 * replaced blocks or compares the whole list and changes its differing middle. Items, references
 * and height inputs are parallel arrays indexed by row, so an edit of one must be matched in the
 * others. Painting values are put together when asked for, while height inputs are cached so that
 * a refresh can tell whether the layout must run again.
 */
#include "editor/blocks/BlockListModel.h"

#include "audio/PlaybackEngine.h"
#include "editor/blocks/BlockListController.h"

#include <algorithm>
#include <iterator>

// No source has been recorded yet, so this first refresh takes the whole-list path.
BlockListModel::BlockListModel(BlockListController& controller, QObject* parent)
    : QAbstractListModel(parent)
    , m_controller(controller)
{
    refresh();
}

// A flat list: a valid parent is a row, and rows have no children.
int BlockListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(itemCount());
}

QVariant BlockListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= itemCount())
        return {};
    if (role == RowValuesRole)
        return QVariant::fromValue(rowValues(index.row()));
    if (role == HeightInputsRole)
        return QVariant::fromValue(heightInputs(index.row()));
    if (role == ItemIdRole)
        return item(index.row()).id();
    return {};
}

// Puts a row together from its item, the shared values of the last refresh and the controller's
// current project. A header needs only its group and folded state and returns early.
BlockRowValues BlockListModel::rowValues(int row) const
{
    const PodProject& project = m_controller.project();
    BlockRowValues v;
    v.item = item(row);
    v.isFirst = row == 0;
    if (v.item.kind == DisplayItem::Kind::header) {
        v.isFolded = m_controller.collapsedGroups().contains(v.item.group.id);
        return v;
    }
    const TranscriptBlock& b = v.item.block;
    v.audioPath = blockAudioPath(b, m_shared.primaryAudioPath);
    v.isCurrent = m_shared.currentBlockID == b.id;
    v.isSelected = m_shared.selectedID == b.id;
    v.showsActionBar = v.isSelected && !b.isDeleted;
    v.isTranscribing = m_shared.transcribing.contains(b.id);
    v.isTourAnchor = m_shared.tourAnchorID == b.id;
    v.markers = rowMarkers(project, b);
    // Uses the position in the project's array, not the row, so neighbours hidden as deleted or
    // folded still count.
    const NeighbourTimes n = neighbourTimesAt(project, v.item.blockIndex);
    v.prevEnd = n.prevEnd;
    v.nextStart = n.nextStart;
    v.hasChannelButton = m_shared.hasChannelButton;
    v.focusLabel = focusLabel(project, b);
    v.hasFocusPicker = m_shared.hasFocusPicker;
    // The offsets belong to one block at a time; other rows keep their default values.
    if (b.id == m_dragBlockID) {
        v.dragStartOffset = m_dragStart;
        v.dragEndOffset = m_dragEnd;
    }
    return v;
}

// Gathers just the values compared to decide on a new layout. Anything that starts to affect a
// row's height must be added here, or the rows keep their old heights when it changes.
BlockRowHeightInputs BlockListModel::heightInputs(int row) const
{
    const DisplayItem& item = this->item(row);
    BlockRowHeightInputs h;
    h.isFirst = row == 0;
    if (item.kind == DisplayItem::Kind::header) {
        h.isHeader = true;
        return h;
    }
    h.kind = item.block.kind;
    h.text = item.block.text;
    h.showsActionBar = m_shared.selectedID == item.block.id && !item.block.isDeleted;
    h.hasStrip = m_shared.primaryAudioPath.has_value();
    h.hasFocusPicker = m_shared.hasFocusPicker;
    return h;
}

// Gives -1 for a block without a row: unknown, folded away, or deleted while deleted blocks are
// hidden. Both refresh paths mark the map stale when rows come or go.
int BlockListModel::rowOfBlock(const QString& blockID) const
{
    // Built on the first question after a change, not on every edit of a long list.
    if (m_rowOfBlockStale) {
        m_rowOfBlock.clear();
        m_rowOfBlock.reserve(itemCount());
        for (int row = 0; row < itemCount(); ++row)
            if (item(row).kind == DisplayItem::Kind::block)
                m_rowOfBlock.insert(item(row).block.id, row);
        m_rowOfBlockStale = false;
    }
    return m_rowOfBlock.value(blockID, -1);
}

// Two zero offsets end the drag. The previously dragged row is repainted along with the new one,
// so it drops its offsets when the drag passes to another block. Heights do not depend on the
// offsets and are left alone.
void BlockListModel::setDragOffsets(const QString& blockID, double startOffset, double endOffset)
{
    const QString previous = m_dragBlockID;
    m_dragBlockID = startOffset == 0 && endOffset == 0 ? QString() : blockID;
    m_dragStart = startOffset;
    m_dragEnd = endOffset;
    for (const QString& id : { previous, blockID }) {
        if (const int row = rowOfBlock(id); row >= 0)
            Q_EMIT dataChanged(index(row), index(row), { RowValuesRole });
    }
}

void BlockListModel::refresh()
{
    const PodProject& project = m_controller.project();
    // Kept to tell which shared values changed. The new ones must be in place before the rows are
    // updated, because heightInputs reads them.
    const Shared before = m_shared;
    m_shared.primaryAudioPath = m_controller.primaryAudioPath();
    m_shared.currentBlockID = m_controller.player().currentBlockID();
    m_shared.selectedID = m_controller.selectedID();
    m_shared.transcribing = m_controller.transcribingBlockIDs();
    m_shared.tourAnchorID = tourAnchorBlockID(project);
    m_shared.hasChannelButton = !channelInfo(project).isEmpty();
    m_shared.hasFocusPicker = !project.videoDesign.focusRegions.isEmpty();

    std::optional<bool> relayout = refreshReplacedBlocks(project, before);
    if (!relayout)
        relayout = refreshAll(project);
    // Copies that share the lists: the next refresh tells kept records by address.
    m_source = Source { project.blocks, project.groups, m_controller.collapsedGroups(),
        m_controller.showDeleted() };

    // Covers all rows, since a change of playing block, selection or neighbour alters rows whose
    // own block stayed the same.
    if (!m_items.empty())
        Q_EMIT dataChanged(index(0), index(int(itemCount()) - 1), { RowValuesRole });
    if (*relayout)
        Q_EMIT rowHeightsChanged();
}

// Returns whether the cached inputs changed. The row's item must already hold its new value, and
// m_heights must already have an entry for the row.
bool BlockListModel::updateHeightAt(qsizetype row)
{
    BlockRowHeightInputs h = heightInputs(int(row));
    if (h == m_heights.at(row))
        return false;
    m_heights[row] = std::move(h);
    return true;
}

// Looks back for the nearest header above the row; rows before the first header are not folded.
// The group index in the reference is valid because the caller has checked that the groups are
// unchanged.
bool BlockListModel::isFoldedAt(qsizetype row) const
{
    for (qsizetype r = row - 1; r >= 0; --r) {
        const DisplayItemRef& ref = m_refs[size_t(r)];
        if (ref.kind == DisplayItem::Kind::header)
            return m_controller.collapsedGroups().contains(
                m_controller.project().groups.at(ref.index).id);
    }
    return false;
}

// Updates only the rows of replaced blocks. Returns nothing, with no row touched, when the whole
// list must be compared; otherwise whether the caller should announce changed heights.
std::optional<bool> BlockListModel::refreshReplacedBlocks(
    const PodProject& project, const Shared& before)
{
    // Past a few blocks the whole list is as quick.
    constexpr size_t kMaxReplaced = 64;
    const bool showDeleted = m_controller.showDeleted();
    // Folding, the deleted switch and the groups decide which rows exist beyond the replaced
    // blocks, so a change in one of them rules out this path.
    if (!m_source || m_source->showDeleted != showDeleted
        || m_source->collapsedGroups != m_controller.collapsedGroups()
        || m_source->groups != project.groups
        || !replacedRecords(m_source->blocks, project.blocks, m_replaced, kMaxReplaced))
        return std::nullopt;
    // Headers stand before blocks by id: a new id may move one.
    for (const qsizetype i : m_replaced)
        if (project.blocks.at(i).id != m_source->blocks.at(i).id)
            return std::nullopt;

    bool moved = false;
    bool heightsChanged = false;
    for (const qsizetype k : m_replaced) {
        const TranscriptBlock& block = project.blocks.at(k);
        // The block's row, or the one it would take: after a header standing before it.
        const auto it = std::lower_bound(
            m_refs.begin(), m_refs.end(), k, [](const DisplayItemRef& ref, qsizetype at) {
                // References are sorted by block position, header before block. With header 0,
                // block 0 and block 2 listed, looking for block 1 stops at row 2, where it would
                // be inserted; looking for block 0 passes its header and stops at row 1.
                return ref.at < at || (ref.at == at && ref.kind == DisplayItem::Kind::header);
            });
        const qsizetype row = it - m_refs.begin();
        // The search has passed a header at the same position, so a match here is the block's own
        // row.
        const bool listed = it != m_refs.end() && it->at == k;
        // A listed block cannot be under a folded header, so the walk back is needed only for
        // unlisted ones.
        const bool shown = (showDeleted || !block.isDeleted) && (listed || !isFoldedAt(row));
        if (listed && shown) {
            m_items[size_t(row)]->block = block;
            heightsChanged = updateHeightAt(row) || heightsChanged;
        } else if (listed) {
            // All three arrays lose the row between the begin and end calls, so listeners told of
            // the removal find them in step.
            beginRemoveRows({}, int(row), int(row));
            m_items.erase(m_items.begin() + row);
            m_heights.removeAt(row);
            m_refs.erase(it);
            // The row that moves up to the top becomes the first one, which is part of its height
            // inputs.
            if (row == 0 && !m_items.empty())
                updateHeightAt(0);
            endRemoveRows();
            moved = true;
        } else if (shown) {
            beginInsertRows({}, int(row), int(row));
            m_items.insert(m_items.begin() + row,
                std::make_unique<DisplayItem>(
                    DisplayItem { DisplayItem::Kind::block, DisplayItem::blankGroup(), block, k }));
            m_refs.insert(it, { DisplayItem::Kind::block, k, k });
            // Must follow the insertion into m_items, as heightInputs reads the item at this row.
            m_heights.insert(row, heightInputs(int(row)));
            // The former top row is now row 1 and no longer first, so its inputs are taken again.
            if (row == 0 && itemCount() > 1)
                updateHeightAt(1);
            endInsertRows();
            moved = true;
        }
    }
    // A selection moving the action bar, the strip or the focus picker coming or
    // going: any row's height may change.
    if (before.selectedID != m_shared.selectedID
        || before.primaryAudioPath.has_value() != m_shared.primaryAudioPath.has_value()
        || before.hasFocusPicker != m_shared.hasFocusPicker) {
        for (qsizetype row = 0; row < itemCount(); ++row)
            heightsChanged = updateHeightAt(row) || heightsChanged;
    }
    if (moved)
        m_rowOfBlockStale = true;
    // Removed or inserted rows relay the list anyway.
    return !moved && heightsChanged;
}

// Keeps the rows that match at the start and at the end, and replaces the middle. Old A B C D
// against new A X D gives head 1 and tail 1: rows 1 and 2 are removed and one row is inserted at
// 1. Returns whether heights changed while the rows stayed the same.
bool BlockListModel::refreshAll(const PodProject& project)
{
    // The new items as references, and the rows updated in place: a fresh list of
    // 10,000 items on every edit cost more than a frame (mostly its new memory).
    m_controller.displayItemRefs(m_next);
    const qsizetype oldCount = itemCount();
    const qsizetype newCount = qsizetype(m_next.size());
    // Compares kind and id, not content, so an edited block keeps its row and takes its new text
    // further down.
    const auto sameItem = [&](qsizetype row, const DisplayItemRef& ref) {
        const DisplayItem& item = this->item(int(row));
        if (item.kind != ref.kind)
            return false;
        return ref.kind == DisplayItem::Kind::header
            ? item.group.id == project.groups.at(ref.index).id
            : item.block.id == project.blocks.at(ref.index).id;
    };
    qsizetype head = 0;
    while (head < oldCount && head < newCount && sameItem(head, m_next[size_t(head)]))
        ++head;
    qsizetype tail = 0;
    // The limits stop the tail from counting a row already in the head. Old A A against new A
    // gives head 1 and tail 0, so row 1 is removed.
    while (tail < oldCount - head && tail < newCount - head
        && sameItem(oldCount - 1 - tail, m_next[size_t(newCount - 1 - tail)]))
        ++tail;

    // The cached height inputs follow the rows through removal and insertion, so a
    // layout run at any point reads the row it asks for.
    const bool removes = head + tail < oldCount;
    if (removes) {
        beginRemoveRows({}, int(head), int(oldCount - tail - 1));
        m_items.erase(m_items.begin() + head, m_items.begin() + (oldCount - tail));
        m_heights.remove(head, std::min(m_heights.size() - head, oldCount - tail - head));
        endRemoveRows();
    }
    const bool inserts = head + tail < newCount;
    if (inserts) {
        beginInsertRows({}, int(head), int(newCount - tail - 1));
        // Blank items hold the places; the loop below fills them before endInsertRows tells
        // listeners about them.
        std::vector<std::unique_ptr<DisplayItem>> added(size_t(newCount - tail - head));
        for (auto& item : added)
            item = std::make_unique<DisplayItem>();
        m_items.insert(m_items.begin() + head, std::make_move_iterator(added.begin()),
            std::make_move_iterator(added.end()));
        m_heights.insert(
            std::min(head, m_heights.size()), newCount - tail - head, BlockRowHeightInputs {});
    }
    // Kept rows take their new values only where they differ.
    for (qsizetype row = 0; row < newCount; ++row) {
        const DisplayItemRef& ref = m_next[size_t(row)];
        DisplayItem& item = *m_items[size_t(row)];
        if (ref.kind == DisplayItem::Kind::header) {
            const BlockGroup& group = project.groups.at(ref.index);
            item.kind = DisplayItem::Kind::header;
            if (item.group != group)
                item.group = group;
        } else {
            const TranscriptBlock& block = project.blocks.at(ref.index);
            if (item.block != block)
                item.block = block;
            // Written even when the block is equal, because blocks added or removed before it
            // shift its position.
            item.blockIndex = ref.index;
        }
    }
    if (removes || inserts)
        m_rowOfBlockStale = true;
    bool heightsChanged = false;
    // A separate pass after the values, since heightInputs reads the updated items. It also fills
    // the blank entries of inserted rows.
    for (qsizetype row = 0; row < newCount; ++row)
        heightsChanged = updateHeightAt(row) || heightsChanged;
    // With the same rows, only a change of inputs (a selection moving the action bar,
    // a text edit) relays the list; removed or inserted rows relay it anyway.
    const bool relayout = !removes && !inserts && heightsChanged;
    // The old references become the buffer that the next whole-list refresh writes over, keeping
    // their storage.
    std::swap(m_refs, m_next);
    // Held back until items, heights and references all describe the new list, because views may
    // read rows in response.
    if (inserts)
        endInsertRows();
    return relayout;
}
