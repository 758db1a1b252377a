#include "assist/TopicExtractor.h"

#include "platform/WorkerRun.h"
#include "model/PhraseBreaker.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <optional>

namespace
{

QString chunkPrompt(const QList<NumberedBlock>& chunk)
{
    QStringList lines;
    lines.reserve(chunk.size());
    for (const NumberedBlock& b : chunk)
        lines.append(QLatin1Char('[') + QString::number(b.n) + QStringLiteral("] ") + b.block.text);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

TopicExtractorError::TopicExtractorError(Case c)
    : QuiltraError(QStringLiteral("TopicExtractorError"), c,
        c == unsupported
            ? QStringLiteral(
                "トピック抽出には端末内の言語モデルが必要です(設定 localModelEndpoint)。")
            : QStringLiteral("文字起こしブロックがありません。先に文字起こしを実行してください。"))
{
}

GenerationSchema topicSegmentListSchema()
{
    const GenerationSchema segment { QStringLiteral("TopicSegment"),
        {
            GenerationSchema::string(
                QStringLiteral("title"), QStringLiteral("トピックの短い日本語見出し(15文字以内)")),
            GenerationSchema::integer(
                QStringLiteral("startIndex"), QStringLiteral("このトピックの最初のブロック番号")),
            GenerationSchema::integer(
                QStringLiteral("endIndex"), QStringLiteral("このトピックの最後のブロック番号")),
        } };
    return { QStringLiteral("TopicSegmentList"),
        { GenerationSchema::recordList(QStringLiteral("topics"),
            QStringLiteral("会話をトピックごとに区切ったリスト。順番どおり、抜け・重複なし"),
            segment) } };
}

QString topicExtractionInstructions()
{
    return QStringLiteral(
        "あなたはポッドキャスト編集アシスタントです。番号付きの発言ブロックを読み、\n"
        "話題(トピック)の切れ目で区切って、各トピックに短い日本語の見出しを付けてください。\n"
        "各トピックは連続したブロック番号の範囲で、番号順・抜けなし・重複なしにしてください。");
}

QList<BlockGroup> extractTopicsChunk(const LanguageModel::Server& server,
    const QList<NumberedBlock>& chunk, const std::atomic_bool* cancel)
{
    if (chunk.isEmpty())
        return {};
    const LanguageModel::Session session { topicExtractionInstructions(), chunkPrompt(chunk),
        topicSegmentListSchema() };
    const QJsonObject record = LanguageModel::respond(server, session, cancel);
    const qint64 first = chunk.first().n;
    const qint64 last = chunk.last().n;
    QList<BlockGroup> groups;
    for (const QJsonValue& v : record.value(QStringLiteral("topics")).toArray()) {
        const QJsonObject segment = v.toObject();
        const qint64 start
            = std::max(qint64(segment.value(QStringLiteral("startIndex")).toDouble()), first);
        const qint64 end
            = std::min(qint64(segment.value(QStringLiteral("endIndex")).toDouble()), last);
        if (end < start)
            continue;
        BlockGroup group;
        for (const NumberedBlock& b : chunk) {
            if (b.n >= start && b.n <= end)
                group.blockIDs.append(b.block.id);
        }
        if (group.blockIDs.isEmpty())
            continue;
        group.title = segment.value(QStringLiteral("title")).toString().trimmed();
        if (group.title.isEmpty())
            group.title = QStringLiteral("トピック ") + QString::number(groups.size() + 1);
        groups.append(group);
    }
    return groups;
}

QList<BlockGroup> makeTopicGroups(
    const QList<QList<BlockGroup>>& chunks, const TranscriptBlockList& blocks)
{
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < blocks.size(); ++i)
        position.insert(blocks.at(i).id, position.value(blocks.at(i).id, i));
    auto extreme = [&position](const QList<QString>& ids, bool largest) {
        std::optional<qsizetype> found;
        for (const QString& id : ids) {
            const auto it = position.constFind(id);
            if (it == position.cend())
                continue;
            if (!found || (largest ? *it > *found : *it < *found))
                found = *it;
        }
        return found;
    };
    QList<BlockGroup> result;
    for (const QList<BlockGroup>& chunk : chunks) {
        qsizetype from = 0;
        if (!result.isEmpty() && !chunk.isEmpty()) {
            const std::optional<qsizetype> lastEnd = extreme(result.last().blockIDs, true);
            const std::optional<qsizetype> nextStart = extreme(chunk.first().blockIDs, false);
            if (lastEnd && nextStart && *nextStart == *lastEnd + 1) {
                result.last().blockIDs += chunk.first().blockIDs;
                from = 1;
            }
        }
        for (qsizetype i = from; i < chunk.size(); ++i)
            result.append(chunk.at(i));
    }
    return result;
}

QList<BlockGroup> extractTopics(const LanguageModel::Server& server,
    const TranscriptBlockList& blocks, const std::atomic_bool* cancel)
{
    QList<NumberedBlock> selected;
    for (qsizetype n = 0; n < blocks.size(); ++n) {
        const TranscriptBlock& b = blocks.at(n);
        if (b.kind == BlockKind::Speech && !b.text.isEmpty())
            selected.append({ n, b });
    }
    if (selected.isEmpty())
        throw TopicExtractorError(TopicExtractorError::noBlocks);

    QList<QList<BlockGroup>> chunks;
    QList<NumberedBlock> chunk;
    qsizetype total = 0;
    for (const NumberedBlock& b : std::as_const(selected)) {
        chunk.append(b);
        total += graphemeClusters(b.block.text).size();
        if (total > kTopicChunkCharacters) {
            chunks.append(extractTopicsChunk(server, chunk, cancel));
            chunk.clear();
            total = 0;
        }
    }
    if (!chunk.isEmpty())
        chunks.append(extractTopicsChunk(server, chunk, cancel));
    return makeTopicGroups(chunks, blocks);
}

QFuture<QList<BlockGroup>> extractTopics(
    const LanguageModel& model, const TranscriptBlockList& blocks)
{
    if (!model.server())
        return QtFuture::makeExceptionalFuture<QList<BlockGroup>>(
            std::make_exception_ptr(TopicExtractorError(TopicExtractorError::unsupported)));
    return runOnWorker<QList<BlockGroup>>(
        LanguageModel::pool(), [server = *model.server(), blocks, cancel = model.cancelFlag()] {
            return extractTopics(server, blocks, cancel.get());
        });
}
