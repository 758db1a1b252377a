/*
 * Carries out the edits of emphasis words and chapters on the project behind the screen. The edits
 * go through the document's updateProject(), with the screen's undo stack or, for a chapter title,
 * with null. Chapters are addressed by group id and looked up afresh in each call, so an id whose
 * group is gone changes nothing in the project.
 */
#include "design_editor/TextTabActions.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "design_editor/ChapterRules.h"
#include "design_editor/EmphasisWords.h"
#include "design_editor/VideoDesignView.h"
#include "model/QuiltraDocument.h"

namespace texttab
{

namespace
{

// The result points into project.groups and holds only until that list changes.
const BlockGroup* findGroup(const PodProject& project, const QString& groupId)
{
    for (const BlockGroup& group : project.groups) {
        if (group.id == groupId)
            return &group;
    }
    return nullptr;
}

} // namespace

void addEmphasisWord(VideoDesignView& screen)
{
    const QString entry = screen.newEmphasisWord();
    // Tested before the update, so a refused entry does not reach the undo stack.
    if (canAddEmphasisWord(screen.project().videoDesign, entry)) {
        screen.document().updateProject(screen.undoStack(),
            [&](PodProject& p) { ::addEmphasisWord(p.videoDesign, entry); });
    }
    screen.setNewEmphasisWord(QString());
}

void removeEmphasisWord(VideoDesignView& screen, const QString& word)
{
    screen.document().updateProject(screen.undoStack(),
        [&](PodProject& p) { ::removeEmphasisWord(p.videoDesign, word); });
}

void addChapterAtPlayhead(VideoDesignView& screen)
{
    const std::optional<TranscriptBlock> block = screen.currentBlock();
    if (!block)
        return;
    screen.document().updateProject(
        screen.undoStack(), [&](PodProject& p) { addChapterStart(p, *block); });
}

void jumpToChapter(VideoDesignView& screen, const QString& groupId)
{
    const BlockGroup* group = findGroup(screen.project(), groupId);
    if (!group)
        return;
    const std::optional<TranscriptBlock> first = chapterFirstBlock(screen.project(), *group);
    if (!first)
        return;
    PlaybackClock& clock = screen.clock();
    // Only the first time moves to the block's start; the clock gets its own output time back
    // unchanged.
    clock.setTimes(first->start, clock.outputTime());
    // Set along with the clock, so that both name the same block.
    screen.player().setCurrentBlockID(first->id);
}

QString chapterTitle(const VideoDesignView& screen, const QString& groupId)
{
    const BlockGroup* group = findGroup(screen.project(), groupId);
    return group ? group->title : QString();
}

void setChapterTitle(VideoDesignView& screen, const QString& groupId, const QString& title)
{
    if (!findGroup(screen.project(), groupId))
        return;
    screen.document().updateProject(nullptr, [&](PodProject& p) {
        for (BlockGroup& group : p.groups) {
            if (group.id == groupId) {
                group.title = title;
                return;
            }
        }
    });
}

void confirmDeleteChapter(VideoDesignView& screen)
{
    const std::optional<QString> pending = screen.topicPendingDelete();
    if (pending) {
        if (const BlockGroup* group = findGroup(screen.project(), *pending)) {
            // A copy, because the pointer leads into the very list that the update changes.
            const BlockGroup chapter = *group;
            screen.document().updateProject(
                screen.undoStack(), [&](PodProject& p) { removeChapter(p, chapter); });
        }
    }
    // Cleared even when the chapter was already gone, so the request does not stay pending.
    screen.setTopicPendingDelete(std::nullopt);
}

} // namespace texttab
