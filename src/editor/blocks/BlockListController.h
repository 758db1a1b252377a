#pragma once

#include "audio/SnapshotSlot.h"
#include "editor/blocks/BlockListItems.h"
#include "editor/common/LiveEditGesture.h"
#include "library/SoundPreset.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUndoStack>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Defaults;
class PlaybackEngine;
class QuiltraDocument;
class ToastCenter;

// The state and the edits of one window's block list, without widgets: selection,
// folding and the show-deleted switch, playback from a block, delete and restore,
// trims, markers, gains, focus, splits, sound insertion, bulk silence and topics.
// Every edit is one document update on the session stack, else the window's.
// Main thread.
class BlockListController final : public QObject
{
    Q_OBJECT
public:
    // What the editor window hands the list; references outlive the controller.
    struct Inputs {
        QuiltraDocument& document;
        PlaybackEngine& player;
        ToastCenter& toast;
        Defaults& defaults; // the sound library's index
        std::function<std::optional<QString>()> primaryAudioPath;
        std::function<QString()> documentPath;
        std::function<QUndoStack*()> undoStack; // session stack, else the window's
        std::function<QSet<QString>()> transcribingBlockIDs;
        std::function<void(const TranscriptBlock&)> onTranscribeSilence;
        std::function<void(const QString&)> onError;
    };
    static constexpr double kSecondsPerPoint = 0.02;

    explicit BlockListController(Inputs inputs, QObject* parent = nullptr);
    ~BlockListController() override;

    QuiltraDocument& document() const { return m_in.document; }
    PlaybackEngine& player() const { return m_in.player; }
    const PodProject& project() const;
    std::optional<QString> primaryAudioPath() const;
    QSet<QString> transcribingBlockIDs() const;

    // View state.
    const std::optional<QString>& selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QString>& id);
    bool showDeleted() const { return m_showDeleted; }
    void setShowDeleted(bool show);
    const QSet<QString>& collapsedGroups() const { return m_collapsedGroups; }
    void toggleCollapse(const QString& groupID);
    const std::optional<TranscriptBlock>& editingBlock() const { return m_editingBlock; }
    void setEditingBlock(const std::optional<TranscriptBlock>& block);

    QList<DisplayItem> displayItems() const;
    void displayItemRefs(std::vector<DisplayItemRef>& out) const;
    int deletedCount() const;

    // Playback.
    void selectAndPlay(const TranscriptBlock& block);
    void playFromBlock(const TranscriptBlock& block);
    void stopPlaybackForMenu();
    void playFromTopic(const BlockGroup& group);

    // Single-block edits.
    void toggleDelete(const TranscriptBlock& block);
    void applyTrim(
        const TranscriptBlock& block, std::optional<double> newStart, std::optional<double> newEnd);
    void deleteMarker(const Marker& marker);
    void applyChannelGains(
        const TranscriptBlock& block, const std::optional<QList<double>>& gains, bool commit);
    // Ends a gains gesture that never committed: what it wrote becomes one step.
    void endChannelGainsGesture();
    void setFocus(const TranscriptBlock& block, const std::optional<QString>& regionID);
    void saveCaptionText(const QString& text, const TranscriptBlock& block);

    // Block edits.
    void splitBlock(const TranscriptBlock& block, double time);
    void splitFromActionBar(const TranscriptBlock& block);
    QList<SoundPreset> soundPresets() const;
    // Converts and stores on a worker; the block is added back here, only while the
    // list lives. The future ends when the insertion has ended either way.
    QFuture<void> insertSoundAfterBlock(const SoundPreset& preset, const TranscriptBlock& block);
    void deleteAllSilenceBlocks();
    static void restoreBlocks(
        QuiltraDocument& document, QUndoStack* undoStack, const QSet<QString>& ids);

    // Topics.
    void setTopicBlocksDeleted(const BlockGroup& group, bool deleted);
    void ungroupTopic(const BlockGroup& group);

    // Keyboard.
    void deleteSelectedBlock();
    void moveSelection(int step);
    void transcribeSilence(const TranscriptBlock& block);

Q_SIGNALS:
    // Anything the list shows may have changed.
    void changed();
    void editingBlockChanged();
    // The list should bring the block's row to the centre.
    void scrollToBlockRequested(const QString& blockID, bool animated);

private:
    QUndoStack* undoStack() const;
    void report(const QString& message) const;
    void publishSnapshot();

    Inputs m_in;
    std::optional<QString> m_selectedID;
    bool m_showDeleted = false;
    QSet<QString> m_collapsedGroups;
    std::optional<TranscriptBlock> m_editingBlock;
    LiveEditGesture m_gains;
    std::shared_ptr<SnapshotSlot<PodProject>> m_snapshot;
    // The blocks last counted and their deleted ones: the next count reads only the
    // blocks an edit replaced (the others are the very records counted).
    struct Counted {
        TranscriptBlockList blocks;
        int deleted = 0;
    };
    mutable std::optional<Counted> m_counted;
};
