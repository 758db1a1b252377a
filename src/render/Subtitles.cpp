#include "render/Subtitles.h"

#include "model/PackageFiles.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "render/ExportNames.h"
#include "model/PhraseBreaker.h"
#include "model/TextRules.h"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr double kMinimumBlockSeconds = 0.01;
constexpr int kNeverBreakBefore = 6;

// Milliseconds rounded half away from zero; negative times print as zero.
qint64 milliseconds(double seconds)
{
    if (!std::isfinite(seconds))
        return 0;
    const qint64 ms = std::llround(seconds * 1000.0);
    return ms < 0 ? 0 : ms;
}

QString timestamp(double seconds, QChar separator)
{
    const qint64 ms = milliseconds(seconds);
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg((ms % 3600000) / 60000, 2, 10, QLatin1Char('0'))
        .arg((ms % 60000) / 1000, 2, 10, QLatin1Char('0'))
        .arg(separator)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

bool isBreakCharacter(const QString& cluster)
{
    static const QStringList breaks { QStringLiteral("、"), QStringLiteral("。"),
        QStringLiteral("!"), QStringLiteral("?"), QStringLiteral("！") };
    return breaks.contains(cluster);
}

QString trimSpacesAndTabs(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

bool isSpaceCluster(const QString& cluster)
{
    return cluster.trimmed().isEmpty();
}

// Text written with spaces breaks at a space only: after the first sentence mark
// (",.!?;:") from the seventh character on, else at the space nearest the middle;
// a text without a space stays on one line.
QString wrapAtSpace(const QStringList& chars)
{
    static const QStringList marks { QStringLiteral(","), QStringLiteral("."), QStringLiteral("!"),
        QStringLiteral("?"), QStringLiteral(";"), QStringLiteral(":") };
    const qsizetype n = chars.size();
    const auto lines = [&](qsizetype at) {
        const QString first = trimSpacesAndTabs(chars.mid(0, at).join(QString()));
        const QString second = trimSpacesAndTabs(chars.mid(at).join(QString()));
        return first.isEmpty() || second.isEmpty() ? QString() : first + QLatin1Char('\n') + second;
    };
    for (qsizetype i = kNeverBreakBefore; i + 1 < n; ++i) {
        if (marks.contains(chars.at(i)) && isSpaceCluster(chars.at(i + 1))) {
            const QString wrapped = lines(i + 1);
            if (!wrapped.isEmpty())
                return wrapped;
            break;
        }
    }
    qsizetype best = -1;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        if (isSpaceCluster(chars.at(i))
            && (best < 0 || std::abs(i - n / 2) < std::abs(best - n / 2)))
            best = i;
    }
    const QString wrapped = best < 0 ? QString() : lines(best);
    return wrapped.isEmpty() ? chars.join(QString()) : wrapped;
}

// A blank line ends a cue in both formats: an edited caption with an empty line in it
// would cut its own text short and, in WebVTT, swallow the next cue.
QString withoutBlankLines(const QString& text)
{
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.trimmed().isEmpty(); });
    return lines.join(QLatin1Char('\n'));
}

// WebVTT reads "<" as the start of a tag and "&" as the start of a character
// reference, so "1<2" showed only "1"; escaped, the text shows as typed. ">" too, so a
// "-->" in a caption is never taken for a time line.
QString vttCueText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&amp;"))
        .replace(QLatin1Char('<'), QStringLiteral("&lt;"))
        .replace(QLatin1Char('>'), QStringLiteral("&gt;"));
}

} // namespace

QList<SubtitleCue> subtitleCues(const TranscriptBlockList& blocks)
{
    QList<SubtitleCue> cues;
    double t = 0;
    for (const TranscriptBlock& block : blocks) {
        if (block.isDeleted)
            continue;
        const double d = block.end - block.start;
        if (!(d > kMinimumBlockSeconds))
            continue;
        const QString text = withoutBlankLines(block.text.trimmed());
        if (block.kind == BlockKind::Speech && !text.isEmpty())
            cues.append({ t, t + d, wrapCaptionLine(text, kCaptionLineLimit) });
        t += d;
    }
    return cues;
}

QString subtitleCuesSRT(const TranscriptBlockList& blocks)
{
    QStringList parts;
    int number = 1;
    for (const SubtitleCue& cue : subtitleCues(blocks))
        parts.append(QStringLiteral("%1\n%2 --> %3\n%4\n")
                         .arg(number++)
                         .arg(srtTimestamp(cue.start), srtTimestamp(cue.end), cue.text));
    return parts.join(QLatin1Char('\n'));
}

QString subtitleCuesVTT(const TranscriptBlockList& blocks)
{
    QString text = QStringLiteral("WEBVTT\n");
    for (const SubtitleCue& cue : subtitleCues(blocks))
        text += QStringLiteral("\n%1 --> %2\n%3\n")
                    .arg(vttTimestamp(cue.start), vttTimestamp(cue.end), vttCueText(cue.text));
    return text;
}

QString wrapCaptionLine(const QString& text, int limit)
{
    const QStringList chars = graphemeClusters(text);
    if (chars.size() <= limit)
        return text;
    if (breaksLinesAtSpaces(text))
        return wrapAtSpace(chars);
    for (qsizetype i = kNeverBreakBefore; i < chars.size(); ++i) {
        if (!isBreakCharacter(chars.at(i)))
            continue;
        const QString first = trimSpacesAndTabs(chars.mid(0, i + 1).join(QString()));
        const QString second = trimSpacesAndTabs(chars.mid(i + 1).join(QString()));
        if (!first.isEmpty() && !second.isEmpty())
            return first + QLatin1Char('\n') + second;
        break;
    }
    const qsizetype half = chars.size() / 2;
    return chars.mid(0, half).join(QString()) + QLatin1Char('\n') + chars.mid(half).join(QString());
}

QString srtTimestamp(double seconds)
{
    return timestamp(seconds, QLatin1Char(','));
}

QString vttTimestamp(double seconds)
{
    return timestamp(seconds, QLatin1Char('.'));
}

QString writeSRTFile(const TranscriptBlockList& blocks, const QString& projectName)
{
    QString base = exportBaseName(projectName);
    if (base.isEmpty())
        base = QStringLiteral("OrvantaStudio");
    const QString text = subtitleCuesSRT(blocks);
    const QByteArray bytes = text.toUtf8();
    // Lone surrogates do not survive the trip: refuse rather than write replacement marks.
    if (QString::fromUtf8(bytes) != text)
        throw QuiltraError(
            QStringLiteral("Subtitle"), 1, QStringLiteral("字幕データを作れませんでした"));
    const QString path
        = AppPaths::temporaryFolder() + QLatin1Char('/') + base + QStringLiteral(".srt");
    packagefiles::writeReplacing(bytes, path);
    return path;
}
