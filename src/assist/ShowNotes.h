#pragma once

#include "model/BlockGroup.h"
#include "model/TranscriptBlock.h"
#include "platform/LanguageModel.h"

#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>

// One chapter line: seconds on the edited timeline (deleted blocks take no time).
struct ShowNotesChapter {
    double time = 0;
    QString title;
    bool operator==(const ShowNotesChapter&) const = default;
};

// What the model writes: title ideas and a summary.
struct ShowNotesAI {
    QStringList titles;
    QString summary;
};

struct ShowNotesContent {
    QStringList titles;
    QString summary;
    QList<ShowNotesChapter> chapters;
};

// The record the model fills.
GenerationSchema showNotesSchema();
QString showNotesInstructions(const QString& showName);

// Title ideas and summary from the model when it answers, else from the transcript and
// the chapters; never fails. The gate is read on the main thread, the rest on a worker.
QFuture<ShowNotesContent> buildShowNotes(const LanguageModel& model,
    const TranscriptBlockList& blocks, const QList<BlockGroup>& groups, const QString& showName);
// The same, blocking; no server = the fallback.
ShowNotesContent buildShowNotes(const std::optional<LanguageModel::Server>& server,
    const TranscriptBlockList& blocks, const QList<BlockGroup>& groups, const QString& showName,
    const std::atomic_bool* cancel = nullptr);
// One model request on the transcript's first 6000 characters; its error unchanged.
ShowNotesAI generateShowNotes(const LanguageModel::Server& server, const QString& transcript,
    const QString& showName, const std::atomic_bool* cancel = nullptr);
// One chapter per group whose first block is kept, sorted by time (stable).
QList<ShowNotesChapter> showNotesChapters(
    const TranscriptBlockList& blocks, const QList<BlockGroup>& groups);
QString showNotesMarkdown(const QString& heading, const QStringList& titles, const QString& summary,
    const QList<ShowNotesChapter>& chapters);
