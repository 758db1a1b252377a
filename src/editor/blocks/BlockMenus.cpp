/*
 * Builds the block list's menus as tables of MenuEntry values; no widget is made and no action
 * runs while a table is built. Titles, check marks and enabled states are fixed from the block,
 * the project and the player at that moment, while the work waits in lambdas that call the
 * controller once an entry is chosen. The lambdas keep the controller by pointer, so it must
 * outlive the table, and keep blocks, groups, presets and markers as copies, so they hand over the
 * values as they stood at build time. blockMenuEntries nests the focus and sound tables as
 * submenus.
 */
#include "editor/blocks/BlockMenus.h"

#include "audio/PlaybackEngine.h"
#include "editor/blocks/BlockListController.h"
#include "editor/blocks/BlockListItems.h"

namespace
{

// Kind and enabled keep their defaults (action, true); a caller that needs a tooltip or a disabled
// entry sets it on the returned value.
MenuEntry entry(const QString& title, const QString& symbol, std::function<void()> action,
    bool destructive = false)
{
    MenuEntry e;
    e.title = title;
    e.symbol = symbol;
    e.action = std::move(action);
    e.destructive = destructive;
    return e;
}

MenuEntry submenu(const QString& title, const QString& symbol, QList<MenuEntry> children)
{
    MenuEntry e;
    e.kind = MenuEntry::Kind::submenu;
    e.title = title;
    e.symbol = symbol;
    e.children = std::move(children);
    return e;
}

} // namespace

QList<MenuEntry> blockMenuEntries(BlockListController& list, const TranscriptBlock& block)
{
    QList<MenuEntry> entries;
    BlockListController* l = &list;
    const bool speech = block.kind == BlockKind::Speech;
    const bool silence = block.kind == BlockKind::Silence;
    if (speech) {
        entries.append(entry(QStringLiteral("テロップ(テキスト)を編集"),
            QStringLiteral("character.cursor.ibeam"), [l, block] { l->setEditingBlock(block); }));
        // Without focus regions the submenu would hold just the automatic choice, so it is left
        // out.
        if (!list.project().videoDesign.focusRegions.isEmpty())
            entries.append(submenu(QStringLiteral("人物 / カメラを切り替え"),
                QStringLiteral("person.crop.rectangle.stack"), focusMenuEntries(list, block)));
        entries.append(MenuEntry::separator());
    }
    if (speech || silence) {
        const double t = list.player().clock().sourceTime();
        MenuEntry atPlayhead = entry(QStringLiteral("再生位置で分割"), QStringLiteral("scissors"),
            [l, block] { l->splitBlock(block, l->player().clock().sourceTime()); });
        // Strict on both sides: a block from 2.0 to 5.0 needs the playhead after 2.1 and before
        // 4.9, and a block shorter than 0.2 never enables the entry.
        atPlayhead.enabled = block.start + 0.1 < t && t < block.end - 0.1;
        entries.append(atPlayhead);
        // The middle comes from the copied block: 2.0 to 5.0 splits at 3.5.
        entries.append(entry(QStringLiteral("中央で分割"), QStringLiteral("square.split.2x1"),
            [l, block] { l->splitBlock(block, (block.start + block.end) * 0.5); }));
        entries.append(MenuEntry::separator());
    }
    entries.append(submenu(QStringLiteral("サウンドを挿入(この後ろに)"),
        QStringLiteral("music.note"), soundMenuEntries(list, block)));
    entries.append(MenuEntry::separator());
    // Both forms call the same toggle; just the wording, the symbol and the destructive mark
    // follow the block's state.
    entries.append(block.isDeleted
            ? entry(QStringLiteral("復元"), QStringLiteral("arrow.uturn.backward"),
                [l, block] { l->toggleDelete(block); })
            : entry(
                QStringLiteral("削除"), QStringLiteral("trash"),
                [l, block] { l->toggleDelete(block); }, true));
    if (silence) {
        entries.append(MenuEntry::separator());
        MenuEntry transcribe = entry(QStringLiteral("この区間を文字起こし"),
            QStringLiteral("text.bubble"), [l, block] { l->transcribeSilence(block); });
        transcribe.toolTip = QStringLiteral(
            "小さな声で無音判定された区間を音量を持ち上げて文字起こしし、発話ブロックに分割する");
        entries.append(transcribe);
        // Acts on the whole list, so it captures no block.
        entries.append(entry(
            QStringLiteral("すべての無音ブロックを削除"), QStringLiteral("speaker.slash"),
            [l] { l->deleteAllSilenceBlocks(); }, true));
    }
    return entries;
}

QList<MenuEntry> focusMenuEntries(BlockListController& list, const TranscriptBlock& block)
{
    BlockListController* l = &list;
    QList<MenuEntry> entries;
    // No focus region on the block means automatic; choosing this entry passes nullopt to return
    // to that.
    entries.append(
        entry(block.focusRegionID ? QStringLiteral("自動 / 全体") : QStringLiteral("✓ 自動 / 全体"),
            QStringLiteral("person.2"), [l, block] { l->setFocus(block, std::nullopt); }));
    for (const FocusRegion& region : list.project().videoDesign.focusRegions) {
        const QString id = region.id;
        // An unset focusRegionID equals no region's id, so the mark then stays on the automatic
        // entry above.
        entries.append(entry(
            (block.focusRegionID == id ? QStringLiteral("✓ ") : QString()) + region.name,
            QStringLiteral("person.crop.rectangle"), [l, block, id] { l->setFocus(block, id); }));
    }
    return entries;
}

QList<MenuEntry> soundMenuEntries(BlockListController& list, const TranscriptBlock& block)
{
    BlockListController* l = &list;
    QList<MenuEntry> entries;
    const QList<SoundPreset> presets = list.soundPresets();
    // One entry without symbol or action tells why the submenu has nothing to insert.
    if (presets.isEmpty()) {
        entries.append(
            entry(QStringLiteral("プリセットなし(ツールバー「サウンド」で登録)"), {}, {}));
        return entries;
    }
    for (const SoundPreset& preset : presets)
        entries.append(entry(preset.name,
            preset.kind == SoundPresetKind::Bgm ? QStringLiteral("music.note")
                                                : QStringLiteral("bell"),
            [l, preset, block] { l->insertSoundAfterBlock(preset, block); }));
    return entries;
}

QList<MenuEntry> topicMenuEntries(BlockListController& list, const BlockGroup& group)
{
    BlockListController* l = &list;
    // Delete and restore pass the wanted state instead of toggling, because the blocks of one
    // topic can be in different states.
    return { entry(QStringLiteral("このトピックから再生"), QStringLiteral("play"),
                 [l, group] { l->playFromTopic(group); }),
        entry(
            QStringLiteral("トピック内のブロックを削除"), QStringLiteral("trash"),
            [l, group] { l->setTopicBlocksDeleted(group, true); }, true),
        entry(QStringLiteral("トピック内のブロックを復元"), QStringLiteral("arrow.uturn.backward"),
            [l, group] { l->setTopicBlocksDeleted(group, false); }),
        MenuEntry::separator(),
        entry(QStringLiteral("グループ解除"), QStringLiteral("xmark.circle"),
            [l, group] { l->ungroupTopic(group); }) };
}

QList<MenuEntry> focusPickerEntries(BlockListController& list, const TranscriptBlock& block)
{
    BlockListController* l = &list;
    QList<MenuEntry> entries;
    for (const FocusOption& option : focusOptions(list.project())) {
        // The check mark is the entry's symbol here, taking the place of the person symbol, and
        // not a title prefix as in focusMenuEntries.
        const bool checked = option.id == block.focusRegionID;
        entries.append(entry(option.name,
            checked ? QStringLiteral("checkmark") : QStringLiteral("person.crop.rectangle"),
            [l, block, id = option.id] { l->setFocus(block, id); }));
    }
    return entries;
}

QList<MenuEntry> markerMenuEntries(BlockListController& list, const Marker& marker)
{
    BlockListController* l = &list;
    return { entry(
        QStringLiteral("マーカーを削除"), QStringLiteral("trash"),
        [l, marker] { l->deleteMarker(marker); }, true) };
}
