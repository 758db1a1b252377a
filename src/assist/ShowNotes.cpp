#include "assist/ShowNotes.h"

#include "assist/TopicPlanning.h"
#include "platform/WorkerRun.h"
#include "model/PhraseBreaker.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace
{

QString firstCharacters(const QString& text, qsizetype count)
{
    const QStringList clusters = graphemeClusters(text);
    if (clusters.size() <= count)
        return text;
    return clusters.mid(0, count).join(QString());
}

QString transcriptOf(const TranscriptBlockList& blocks)
{
    QStringList lines;
    for (const TranscriptBlock& b : blocks) {
        if (!b.isDeleted && b.kind == BlockKind::Speech)
            lines.append(b.text);
    }
    return lines.join(QLatin1Char('\n')).trimmed();
}

} // namespace

GenerationSchema showNotesSchema()
{
    return { QStringLiteral("ShowNotesAI"),
        {
            GenerationSchema::stringList(QStringLiteral("titles"),
                QStringLiteral("SNS で目を引く日本語のエピソードタイトル案。3つ")),
            GenerationSchema::string(QStringLiteral("summary"),
                QStringLiteral("エピソードの概要(日本語・200〜300字・です/ます調)")),
        } };
}

QString showNotesInstructions(const QString& showName)
{
    return QStringLiteral("あなたはポッドキャストの編集者です。文字起こしを読み、番組「") + showName
        + QStringLiteral(
            "」のエピソードの\nタイトル案(3つ)と概要(200〜300字)を日本語で作ってください。"
            "誇張せず内容に忠実に。");
}

ShowNotesAI generateShowNotes(const LanguageModel::Server& server, const QString& transcript,
    const QString& showName, const std::atomic_bool* cancel)
{
    const LanguageModel::Session session { showNotesInstructions(showName),
        firstCharacters(transcript, 6000), showNotesSchema() };
    const QJsonObject record = LanguageModel::respond(server, session, cancel);
    ShowNotesAI ai;
    for (const QJsonValue& v : record.value(QStringLiteral("titles")).toArray())
        ai.titles.append(v.toString());
    ai.summary = record.value(QStringLiteral("summary")).toString();
    return ai;
}

QList<ShowNotesChapter> showNotesChapters(
    const TranscriptBlockList& blocks, const QList<BlockGroup>& groups)
{
    QHash<QString, double> startOf;
    double t = 0;
    for (const TranscriptBlock& b : blocks) {
        if (b.isDeleted)
            continue;
        startOf.insert(b.id, t);
        t += std::max(0.0, b.end - b.start);
    }
    QList<ShowNotesChapter> chapters;
    for (const BlockGroup& group : groups) {
        if (group.blockIDs.isEmpty())
            continue;
        const auto it = startOf.constFind(group.blockIDs.first());
        if (it != startOf.cend())
            chapters.append({ *it, group.title });
    }
    std::stable_sort(chapters.begin(), chapters.end(),
        [](const ShowNotesChapter& a, const ShowNotesChapter& b) { return a.time < b.time; });
    return chapters;
}

QString showNotesMarkdown(const QString& heading, const QStringList& titles, const QString& summary,
    const QList<ShowNotesChapter>& chapters)
{
    QString text = QStringLiteral("# ") + heading + QStringLiteral("\n\n");
    if (!titles.isEmpty()) {
        QStringList lines;
        for (const QString& title : titles)
            lines.append(QStringLiteral("- ") + title);
        text += QStringLiteral("## タイトル案\n") + lines.join(QLatin1Char('\n'))
            + QStringLiteral("\n\n");
    }
    if (!summary.isEmpty())
        text += QStringLiteral("## 概要\n") + summary + QStringLiteral("\n\n");
    if (!chapters.isEmpty()) {
        QStringList lines;
        for (const ShowNotesChapter& chapter : chapters)
            lines.append(plannerClockText(chapter.time) + QLatin1Char(' ') + chapter.title);
        text += QStringLiteral("## チャプター\n") + lines.join(QLatin1Char('\n'))
            + QLatin1Char('\n');
    }
    return text;
}

ShowNotesContent buildShowNotes(const std::optional<LanguageModel::Server>& server,
    const TranscriptBlockList& blocks, const QList<BlockGroup>& groups, const QString& showName,
    const std::atomic_bool* cancel)
{
    ShowNotesContent content;
    content.chapters = showNotesChapters(blocks, groups);
    const QString transcript = transcriptOf(blocks);
    if (server && !transcript.isEmpty()) {
        try {
            const ShowNotesAI ai = generateShowNotes(*server, transcript, showName, cancel);
            content.titles = ai.titles;
            content.summary = ai.summary;
            return content;
        } catch (const std::exception&) {
            // A failed request gives the plain text below; the sheet shows no error.
        }
    }
    content.summary = firstCharacters(transcript, 280);
    for (qsizetype i = 0; i < std::min<qsizetype>(3, content.chapters.size()); ++i) {
        if (!content.chapters.at(i).title.isEmpty())
            content.titles.append(content.chapters.at(i).title);
    }
    if (content.titles.isEmpty())
        content.titles.append(showName);
    return content;
}

QFuture<ShowNotesContent> buildShowNotes(const LanguageModel& model,
    const TranscriptBlockList& blocks, const QList<BlockGroup>& groups, const QString& showName)
{
    return runOnWorker<ShowNotesContent>(LanguageModel::pool(),
        [server = model.server(), blocks, groups, showName, cancel = model.cancelFlag()] {
            return buildShowNotes(server, blocks, groups, showName, cancel.get());
        });
}
