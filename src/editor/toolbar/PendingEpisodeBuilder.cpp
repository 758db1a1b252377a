#include "editor/toolbar/PendingEpisodeBuilder.h"

#include "render/Subtitles.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cmath>

std::optional<PendingEpisode> makePendingEpisode(
    const std::optional<QString>& exportedFile, const PodProject& project)
{
    if (!exportedFile)
        return std::nullopt;
    PendingEpisode episode;
    episode.audioFilePath = *exportedFile;

    QHash<QString, double> outputStart;
    double total = 0;
    for (const TranscriptBlock& block : project.blocks) {
        if (block.isDeleted)
            continue;
        const double d = block.end - block.start;
        if (d > 0.01) {
            outputStart.insert(block.id, total);
            total += d;
        }
    }
    episode.durationSec = total;

    for (const BlockGroup& group : project.groups) {
        const QSet<QString> members(group.blockIDs.cbegin(), group.blockIDs.cend());
        for (const TranscriptBlock& block : project.blocks) {
            if (block.isDeleted || !members.contains(block.id))
                continue;
            // Only the first kept member counts, even when it takes no time.
            if (outputStart.contains(block.id))
                episode.chapters.append({ outputStart.value(block.id), group.title });
            break;
        }
    }

    QString notes = project.showTheme.trimmed();
    if (!episode.chapters.isEmpty()) {
        if (!notes.isEmpty())
            notes += QStringLiteral("\n\n");
        QStringList lines;
        for (const HostingChapter& chapter : episode.chapters)
            lines.append(formatHMS(chapter.start) + QLatin1Char(' ') + chapter.title);
        notes += lines.join(QLatin1Char('\n'));
    }
    episode.notes = notes;

    const QString vtt = subtitleCuesVTT(project.blocks);
    if (vtt.contains(QStringLiteral("-->")))
        episode.transcriptVTT = vtt;
    episode.suggestedTitle
        = project.name == QStringLiteral("New Project") ? QString() : project.name;
    return episode;
}

QString formatHMS(double seconds)
{
    const qint64 s = std::isfinite(seconds) ? qint64(std::trunc(seconds)) : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg((s % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}
