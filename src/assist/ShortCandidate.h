#pragma once

#include "model/BlockGroup.h"
#include "model/TranscriptBlock.h"

#include <QList>
#include <QString>
#include <QStringList>

// One proposed short excerpt of the edited show: a run of speech blocks with where it
// starts on the edited timeline, its speech length, a title and a preview. Made anew
// each time; never stored.
struct ShortCandidate {
    QString id; // new at each run, upper case
    QList<QString> blockIDs; // the window's speech blocks, in project order
    double outputStart = 0; // seconds on the edited timeline
    double duration = 0; // the window's speech only
    QString title; // the topic's title, else the first 18 characters (whole words)
    QString previewText; // the first 70 characters (whole words)
    double score = 0;
};

// The windows of 20 to 60 s of speech (the sheet's values) that score best on keywords,
// topic starts and closeness to the target, at most six, in timeline order. Pure and
// deterministic but for the ids; any thread. Block texts join as the project's
// language joins words.
QList<ShortCandidate> findShortCandidates(const TranscriptBlockList& blocks,
    const QList<BlockGroup>& groups, const QStringList& keywords, double minDuration,
    double maxDuration, double targetDuration, const QString& language);
