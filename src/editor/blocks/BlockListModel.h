#pragma once

#include "editor/blocks/BlockListItems.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class BlockListController;

// Everything a row of the list draws from.
struct BlockRowValues {
    DisplayItem item;
    bool isFirst = false;
    bool isFolded = false; // header
    std::optional<QString> audioPath;
    bool isCurrent = false;
    bool isSelected = false;
    bool isTranscribing = false;
    bool isTourAnchor = false;
    bool showsActionBar = false; // selected and kept
    QList<Marker> markers;
    std::optional<double> prevEnd;
    std::optional<double> nextStart;
    bool hasChannelButton = false;
    std::optional<QString> focusLabel;
    bool hasFocusPicker = false;
    double dragStartOffset = 0;
    double dragEndOffset = 0;
    bool operator==(const BlockRowValues&) const = default;
};
Q_DECLARE_METATYPE(BlockRowValues)

// What a row's height depends on, read without the rest of its values.
struct BlockRowHeightInputs {
    bool isHeader = false;
    bool isFirst = false;
    BlockKind kind = BlockKind::Speech;
    QString text;
    bool showsActionBar = false;
    bool hasStrip = false;
    bool hasFocusPicker = false;
    // The height last found for these inputs at a row width, kept with them: the list
    // lays out every row on each insertion while nearly all of them stay as they were.
    // Not an input: inputs compare equal whatever it holds.
    struct Measured {
        int width = -1;
        int height = 0;
        bool operator==(const Measured&) const { return true; }
    };
    mutable Measured measured;
    bool operator==(const BlockRowHeightInputs&) const = default;
};
Q_DECLARE_METATYPE(BlockRowHeightInputs)
Q_DECLARE_TYPEINFO(BlockRowHeightInputs, Q_RELOCATABLE_TYPE);

// The list's items as a model: one row per header or block of the controller's
// display items. An edit of a few blocks (the same groups, folding and switch, the
// same number of blocks) touches only their rows; any other change keeps the rows
// whose ids stay and removes and inserts only those between the common head and
// tail. Main thread.
class BlockListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RowValuesRole = Qt::UserRole + 1, HeightInputsRole, ItemIdRole };

    explicit BlockListModel(BlockListController& controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const DisplayItem& item(int row) const { return *m_items[size_t(row)]; }
    BlockRowValues rowValues(int row) const;
    BlockRowHeightInputs heightInputs(int row) const;
    // The inputs as cached at the last refresh: the layout reads these for every row.
    const BlockRowHeightInputs& cachedHeightInputs(int row) const { return m_heights.at(row); }
    // The row of a block; -1 when it is not listed.
    int rowOfBlock(const QString& blockID) const;

    // The live offsets of a handle drag, shown before the trim is stored.
    void setDragOffsets(const QString& blockID, double startOffset, double endOffset);

    // Reads the controller again.
    void refresh();

Q_SIGNALS:
    // Rows kept their ids but something that sets their heights changed.
    void rowHeightsChanged();

private:
    // Values every row shares, read once per refresh.
    struct Shared {
        std::optional<QString> primaryAudioPath;
        std::optional<QString> currentBlockID;
        std::optional<QString> selectedID;
        QSet<QString> transcribing;
        std::optional<QString> tourAnchorID;
        bool hasChannelButton = false;
        bool hasFocusPicker = false;
    };

    // What the rows were last built from. Block lists share every record an edit left
    // alone, so the records an edit replaced are found by address alone.
    struct Source {
        TranscriptBlockList blocks;
        QList<BlockGroup> groups;
        QSet<QString> collapsedGroups;
        bool showDeleted = false;
    };

    // Each gives whether the rows, kept in place, need laying out again.
    bool refreshAll(const PodProject& project);
    // Updates only the rows of replaced blocks; nothing (and nothing changed) when
    // the change was of another kind.
    std::optional<bool> refreshReplacedBlocks(const PodProject& project, const Shared& before);
    // Whether a block that has no row is under a folded header: the nearest header
    // above the row it would take.
    bool isFoldedAt(qsizetype row) const;
    bool updateHeightAt(qsizetype row);

    qsizetype itemCount() const { return qsizetype(m_items.size()); }

    BlockListController& m_controller;
    // Each item on its own: a row inserted or removed in a long list moves pointers.
    std::vector<std::unique_ptr<DisplayItem>> m_items;
    // Where each row comes from, in step with m_items.
    std::vector<DisplayItemRef> m_refs;
    // The items a refresh reads, kept between refreshes for their storage.
    std::vector<DisplayItemRef> m_next;
    std::optional<Source> m_source;
    std::vector<qsizetype> m_replaced;
    mutable QHash<QString, int> m_rowOfBlock;
    mutable bool m_rowOfBlockStale = true;
    QList<BlockRowHeightInputs> m_heights;
    Shared m_shared;
    QString m_dragBlockID;
    double m_dragStart = 0;
    double m_dragEnd = 0;
};
