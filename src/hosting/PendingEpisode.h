#pragma once

#include "hosting/HostingRecords.h"

#include <QList>
#include <QString>

#include <optional>

// An exported episode waiting to be published: the file and what the publishing
// panel proposes for it. A plain value.
struct PendingEpisode {
    QString audioFilePath;
    QString suggestedTitle;
    QString notes;
    double durationSec = 0;
    QList<HostingChapter> chapters;
    std::optional<QString> transcriptVTT; // WebVTT; absent without a cue

    bool operator==(const PendingEpisode&) const = default;
};
