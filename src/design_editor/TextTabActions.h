#pragma once

#include <QString>

class VideoDesignView;

// What the text tab's emphasis and chapter panels do to the project, the playhead
// and the design screen. Main thread.
namespace texttab
{

// Adds the screen's entry as an emphasis word (one undo step when it is new) and
// clears the entry in every case.
void addEmphasisWord(VideoDesignView& screen);
// Removes the word and its canonical equivalents: one undo step.
void removeEmphasisWord(VideoDesignView& screen, const QString& word);

// A chapter at the block at the playhead: one undo step; nothing without a block.
void addChapterAtPlayhead(VideoDesignView& screen);
// Moves the playhead to the chapter's first block without starting playback.
void jumpToChapter(VideoDesignView& screen, const QString& groupId);
// The chapter's title, "" when it is gone; the write goes straight into the project
// and leaves the topic markers as they are.
QString chapterTitle(const VideoDesignView& screen, const QString& groupId);
void setChapterTitle(VideoDesignView& screen, const QString& groupId, const QString& title);
// The confirmed deletion: one undo step when the chapter still exists.
void confirmDeleteChapter(VideoDesignView& screen);

} // namespace texttab
