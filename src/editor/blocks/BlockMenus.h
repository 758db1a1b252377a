#pragma once

#include "model/BlockGroup.h"
#include "model/Marker.h"
#include "model/TranscriptBlock.h"

#include <QList>
#include <QString>

#include <functional>

class BlockListController;

// One entry of a block list menu, as data: the list turns a table of them into a
// menu, and tests read the table.
struct MenuEntry {
    enum class Kind { action, separator, submenu };
    Kind kind = Kind::action;
    QString title;
    QString symbol;
    bool destructive = false;
    bool enabled = true;
    QString toolTip;
    std::function<void()> action; // none: the entry does nothing
    QList<MenuEntry> children; // submenu

    static MenuEntry separator() { return { Kind::separator, {}, {}, false, true, {}, {}, {} }; }
};

// The context menu of a block row; the split-at-playhead entry is enabled from the
// playhead at the time the table is built and splits where the playhead is when
// chosen.
QList<MenuEntry> blockMenuEntries(BlockListController& list, const TranscriptBlock& block);
QList<MenuEntry> focusMenuEntries(BlockListController& list, const TranscriptBlock& block);
QList<MenuEntry> soundMenuEntries(BlockListController& list, const TranscriptBlock& block);
QList<MenuEntry> topicMenuEntries(BlockListController& list, const BlockGroup& group);
// The focus picker of a speech row.
QList<MenuEntry> focusPickerEntries(BlockListController& list, const TranscriptBlock& block);
QList<MenuEntry> markerMenuEntries(BlockListController& list, const Marker& marker);
