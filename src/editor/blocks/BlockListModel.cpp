#include "editor/blocks/BlockListModel.h"

#include "audio/PlaybackEngine.h"
#include "editor/blocks/BlockListController.h"

BlockListModel::BlockListModel(BlockListController& controller, QObject* parent)
    : QAbstractListModel(parent)
    , m_controller(controller)
{
    refresh();
}

int BlockListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant BlockListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == RowValuesRole)
        return QVariant::fromValue(rowValues(index.row()));
    if (role == HeightInputsRole)
        return QVariant::fromValue(heightInputs(index.row()));
    if (role == ItemIdRole)
        return m_items.at(index.row()).id();
    return {};
}

BlockRowValues BlockListModel::rowValues(int row) const
{
    const PodProject& project = m_controller.project();
    BlockRowValues v;
    v.item = m_items.at(row);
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
    const NeighbourTimes n = neighbourTimesAt(project, v.item.blockIndex);
    v.prevEnd = n.prevEnd;
    v.nextStart = n.nextStart;
    v.hasChannelButton = m_shared.hasChannelButton;
    v.focusLabel = focusLabel(project, b);
    v.hasFocusPicker = m_shared.hasFocusPicker;
    if (b.id == m_dragBlockID) {
        v.dragStartOffset = m_dragStart;
        v.dragEndOffset = m_dragEnd;
    }
    return v;
}

BlockRowHeightInputs BlockListModel::heightInputs(int row) const
{
    const DisplayItem& item = m_items.at(row);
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

int BlockListModel::rowOfBlock(const QString& blockID) const
{
    // Built on the first question after a change, not on every edit of a long list.
    if (m_rowOfBlockStale) {
        m_rowOfBlock.clear();
        m_rowOfBlock.reserve(m_items.size());
        for (int row = 0; row < m_items.size(); ++row)
            if (m_items.at(row).kind == DisplayItem::Kind::block)
                m_rowOfBlock.insert(m_items.at(row).block.id, row);
        m_rowOfBlockStale = false;
    }
    return m_rowOfBlock.value(blockID, -1);
}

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
    m_shared.primaryAudioPath = m_controller.primaryAudioPath();
    m_shared.currentBlockID = m_controller.player().currentBlockID();
    m_shared.selectedID = m_controller.selectedID();
    m_shared.transcribing = m_controller.transcribingBlockIDs();
    m_shared.tourAnchorID = tourAnchorBlockID(project);
    m_shared.hasChannelButton = !channelInfo(project).isEmpty();
    m_shared.hasFocusPicker = !project.videoDesign.focusRegions.isEmpty();

    // The new items as references, and the rows updated in place: a fresh list of
    // 10,000 items on every edit cost more than a frame (mostly its new memory).
    m_controller.displayItemRefs(m_next);
    const qsizetype oldCount = m_items.size();
    const qsizetype newCount = qsizetype(m_next.size());
    const auto sameItem = [&](qsizetype row, const DisplayItemRef& ref) {
        const DisplayItem& item = m_items.at(row);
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
    while (tail < oldCount - head && tail < newCount - head
        && sameItem(oldCount - 1 - tail, m_next[size_t(newCount - 1 - tail)]))
        ++tail;

    // The cached height inputs follow the rows through removal and insertion, so a
    // layout run at any point reads the row it asks for.
    const bool removes = head + tail < oldCount;
    if (removes) {
        beginRemoveRows({}, int(head), int(oldCount - tail - 1));
        m_items.remove(head, oldCount - tail - head);
        m_heights.remove(head, std::min(m_heights.size() - head, oldCount - tail - head));
        endRemoveRows();
    }
    const bool inserts = head + tail < newCount;
    if (inserts) {
        beginInsertRows({}, int(head), int(newCount - tail - 1));
        m_items.insert(head, newCount - tail - head, DisplayItem {});
        m_heights.insert(
            std::min(head, m_heights.size()), newCount - tail - head, BlockRowHeightInputs {});
    }
    // Kept rows take their new values only where they differ.
    for (qsizetype row = 0; row < newCount; ++row) {
        const DisplayItemRef& ref = m_next[size_t(row)];
        DisplayItem& item = m_items[row];
        if (ref.kind == DisplayItem::Kind::header) {
            const BlockGroup& group = project.groups.at(ref.index);
            item.kind = DisplayItem::Kind::header;
            if (item.group != group)
                item.group = group;
        } else {
            const TranscriptBlock& block = project.blocks.at(ref.index);
            if (item.block != block)
                item.block = block;
            item.blockIndex = ref.index;
        }
    }
    if (removes || inserts)
        m_rowOfBlockStale = true;
    bool heightsChanged = false;
    for (qsizetype row = 0; row < newCount; ++row) {
        BlockRowHeightInputs h = heightInputs(int(row));
        if (h != m_heights.at(row)) {
            m_heights[row] = std::move(h);
            heightsChanged = true;
        }
    }
    // With the same rows, only a change of inputs (a selection moving the action bar,
    // a text edit) relays the list; removed or inserted rows relay it anyway.
    const bool relayout = !removes && !inserts && heightsChanged;
    if (inserts)
        endInsertRows();

    if (!m_items.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), { RowValuesRole });
    if (relayout)
        Q_EMIT rowHeightsChanged();
}
