#include "assist/CutDetector.h"

#include "platform/WorkerRun.h"
#include "model/PhraseBreaker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace
{

const QString kFallbackPhrase = QStringLiteral("カット指示");

// A block's position in the whole list, kept in the prompt so answers point straight back.
struct NumberedLine {
    qsizetype n = 0;
    QString text;
};

QString prompt(const QList<NumberedLine>& chunk)
{
    QStringList lines;
    lines.reserve(chunk.size());
    for (const NumberedLine& line : chunk)
        lines.append(QLatin1Char('[') + QString::number(line.n) + QStringLiteral("] ") + line.text);
    return lines.join(QLatin1Char('\n'));
}

// One fresh session for the chunk; its suggestions with their phrases cleaned.
QList<CutSuggestion> detectChunk(const LanguageModel::Server& server,
    const QList<NumberedLine>& chunk, const std::atomic_bool* cancel)
{
    const LanguageModel::Session session { CutDetector::instructions(), prompt(chunk),
        CutDetector::suggestionListSchema() };
    const QJsonObject record = LanguageModel::respond(server, session, cancel);
    QList<CutSuggestion> suggestions;
    for (const QJsonValue& v : record.value(QStringLiteral("cuts")).toArray()) {
        const QJsonObject cut = v.toObject();
        CutSuggestion s;
        s.startIndex = qint64(cut.value(QStringLiteral("startIndex")).toDouble());
        s.endIndex = qint64(cut.value(QStringLiteral("endIndex")).toDouble());
        s.phrase = cut.value(QStringLiteral("phrase")).toString().trimmed();
        if (s.phrase.isEmpty())
            s.phrase = kFallbackPhrase;
        suggestions.append(s);
    }
    return suggestions;
}

} // namespace

CutDetectorError::CutDetectorError()
    : QuiltraError(QStringLiteral("CutDetectorError"), unsupported,
        QStringLiteral("カット検出には端末内の言語モデルが必要です(設定 localModelEndpoint)。"))
{
}

QString CutDetector::instructions()
{
    return QStringList {
        QStringLiteral("あなたはポッドキャスト編集アシスタントです。番号付きの発言を読み、"),
        QStringLiteral("話者が「その部分を編集でカット/"
                       "やり直したい」と実際に指示・要望している発言だけを選びます。"),
        QString(),
        QStringLiteral("該当する例(選ぶ):"),
        QStringLiteral(
            "「ここカットで」「今の無しで」「さっきのところ使わないで」「ここ切っといて」"),
        QStringLiteral("「ちょっと言い直します」「もう一回やり直します」「今のところ編集でお願い」"
                       "「ここ使えないな」"),
        QString(),
        QStringLiteral("該当しない例(選ばない):"),
        QStringLiteral(
            "・「ケーキをカットする」「髪をカットする」「ヘアカット」「カットソー」など、"),
        QStringLiteral("  編集の指示ではなく“切る”という一般的な動作や名詞。"),
        QStringLiteral("・単に話題として編集やカットに触れているだけで、"
                       "その場の収録を切ってほしいと言っていないもの。"),
        QString(),
        QStringLiteral(
            "範囲の決め方: 多くの場合、話者は失敗したあとに「カット/やり直し」と言います。"),
        QStringLiteral("startIndex = 失敗・言い直しが始まったブロック、endIndex = "
                       "「カット/やり直し」と言ったブロック"),
        QStringLiteral("(この指示自体も削除に含める)。言い直した正しいテイクは範囲に含めないこと。"
                       "1ブロックだけなら startIndex = endIndex。"),
        QStringLiteral("編集の意図が明確なものだけを、範囲と根拠フレーズで返してください。"
                       "判断に迷うものは選ばないでください。"),
    }
        .join(QLatin1Char('\n'));
}

GenerationSchema CutDetector::suggestionListSchema()
{
    const GenerationSchema suggestion { QStringLiteral("CutSuggestion"),
        {
            GenerationSchema::integer(QStringLiteral("startIndex"),
                QStringLiteral("削除を始めるブロック番号(失敗・言い直しが始まった所)")),
            GenerationSchema::integer(QStringLiteral("endIndex"),
                QStringLiteral("削除を終えるブロック番号(「カット/"
                               "やり直し」と言ったブロック。ここも削除に含める)")),
            GenerationSchema::string(QStringLiteral("phrase"),
                QStringLiteral("根拠になった短いフレーズ(そのまま抜き出す)")),
        } };
    return { QStringLiteral("CutSuggestionList"),
        { GenerationSchema::recordList(QStringLiteral("cuts"),
            QStringLiteral(
                "話者が編集でカット/やり直したいと指示・要望しているブロックの一覧。無ければ空"),
            suggestion) } };
}

QList<CutDetector::CutRange> CutDetector::detect(const LanguageModel::Server& server,
    const TranscriptBlockList& blocks, const std::atomic_bool* cancel)
{
    QList<NumberedLine> lines;
    for (qsizetype n = 0; n < blocks.size(); ++n) {
        const TranscriptBlock& block = blocks.at(n);
        if (block.kind == BlockKind::Speech && !block.isDeleted && !block.text.isEmpty())
            lines.append({ n, block.text });
    }
    QList<CutRange> ranges;
    QList<NumberedLine> chunk;
    const auto ask = [&] {
        QList<qsizetype> asked;
        for (const NumberedLine& line : std::as_const(chunk))
            asked.append(line.n);
        ranges += rangesFromAnswer(detectChunk(server, chunk, cancel), asked, blocks);
        chunk.clear();
    };
    qsizetype total = 0;
    for (const NumberedLine& line : std::as_const(lines)) {
        chunk.append(line);
        total += graphemeClusters(line.text).size();
        if (total > kChunkCharacters) {
            ask();
            total = 0;
        }
    }
    if (!chunk.isEmpty())
        ask();
    return ranges;
}

QList<CutDetector::CutRange> CutDetector::rangesFromAnswer(const QList<CutSuggestion>& answer,
    const QList<qsizetype>& asked, const TranscriptBlockList& blocks)
{
    // Spans as indexes into asked, merged where they meet or overlap.
    struct Span {
        qsizetype first = 0;
        qsizetype last = 0;
        QString phrase;
    };
    QList<Span> spans;
    for (const CutSuggestion& suggestion : answer) {
        const qsizetype first = asked.indexOf(std::min(suggestion.startIndex, suggestion.endIndex));
        const qsizetype last = asked.indexOf(std::max(suggestion.startIndex, suggestion.endIndex));
        if (first < 0 || last < 0)
            continue;
        const auto overlapping = std::find_if(spans.begin(), spans.end(),
            [&](const Span& s) { return first <= s.last && s.first <= last; });
        if (overlapping == spans.end()) {
            spans.append(
                { first, last, suggestion.phrase.isEmpty() ? kFallbackPhrase : suggestion.phrase });
            continue;
        }
        overlapping->first = std::min(overlapping->first, first);
        overlapping->last = std::max(overlapping->last, last);
    }
    // A span grown by a merge may now meet another one.
    std::sort(
        spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.first < b.first; });
    QList<CutRange> ranges;
    qsizetype reach = -1;
    for (const Span& span : std::as_const(spans)) {
        if (!ranges.isEmpty() && span.first <= reach) {
            for (qsizetype i = reach + 1; i <= span.last; ++i)
                ranges.last().blockIDs.append(blocks.at(asked.at(i)).id);
            reach = std::max(reach, span.last);
            continue;
        }
        CutRange range;
        range.phrase = span.phrase;
        for (qsizetype i = span.first; i <= span.last; ++i)
            range.blockIDs.append(blocks.at(asked.at(i)).id);
        ranges.append(range);
        reach = span.last;
    }
    return ranges;
}

QFuture<QList<CutDetector::CutRange>> CutDetector::detect(
    const LanguageModel& model, const TranscriptBlockList& blocks)
{
    if (!model.server())
        return QtFuture::makeExceptionalFuture<QList<CutRange>>(
            std::make_exception_ptr(CutDetectorError()));
    return runOnWorker<QList<CutRange>>(
        LanguageModel::pool(), [server = *model.server(), blocks, cancel = model.cancelFlag()] {
            return detect(server, blocks, cancel.get());
        });
}

std::optional<CutDetector::CutRange> makeCutRange(
    const CutSuggestion& suggestion, const TranscriptBlockList& blocks)
{
    const qint64 n = blocks.size();
    const qint64 lo = std::max<qint64>(0, std::min(suggestion.startIndex, suggestion.endIndex));
    const qint64 hi = std::min<qint64>(n - 1, std::max(suggestion.startIndex, suggestion.endIndex));
    if (hi < lo)
        return std::nullopt;
    CutDetector::CutRange range;
    for (qint64 i = lo; i <= hi; ++i)
        range.blockIDs.append(blocks.at(i).id);
    range.phrase = suggestion.phrase.isEmpty() ? kFallbackPhrase : suggestion.phrase;
    return range;
}
