#include "assist/PlannerGenerators.h"

#include "assist/TopicExtractor.h"
#include "platform/WorkerRun.h"
#include "model/PhraseBreaker.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <limits>

namespace
{

QStringList cleanedTexts(const QJsonArray& list)
{
    QStringList out;
    for (const QJsonValue& v : list) {
        const QString text = v.toString().trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

template <typename T, typename Ask> QFuture<T> askOnWorker(const LanguageModel& model, Ask ask)
{
    if (!model.server())
        return QtFuture::makeExceptionalFuture<T>(
            std::make_exception_ptr(TopicExtractorError(TopicExtractorError::unsupported)));
    return runOnWorker<T>(LanguageModel::pool(),
        [server = *model.server(), cancel = model.cancelFlag(), ask = std::move(ask)] {
            return ask(server, cancel.get());
        });
}

} // namespace

GenerationSchema topicPlanDraftSchema()
{
    const GenerationSchema draft { QStringLiteral("TopicDraft"),
        {
            GenerationSchema::string(
                QStringLiteral("title"), QStringLiteral("トピックの短い日本語見出し(20文字以内)")),
            GenerationSchema::string(
                QStringLiteral("note"), QStringLiteral("話すポイントや問いかけ(1行)")),
        } };
    return { QStringLiteral("TopicPlanDraft"),
        { GenerationSchema::recordList(QStringLiteral("topics"),
            QStringLiteral("収録で話すトピックのリスト(5〜10件、話す順)"), draft) } };
}

GenerationSchema keyPhraseDraftSchema()
{
    return { QStringLiteral("KeyPhraseDraft"),
        { GenerationSchema::stringList(QStringLiteral("phrases"),
            QStringLiteral(
                "この話題を広げるための切り口・問いかけ・キーフレーズ。各15〜25文字の日本"
                "語で5〜6個。具体的で、その場で話を続けやすいもの")) } };
}

GenerationSchema coverageDraftSchema()
{
    return { QStringLiteral("CoverageDraft"),
        {
            GenerationSchema::integerList(QStringLiteral("coveredIndices"),
                QStringLiteral("すでに十分話し終えたトピックの番号。まだ途中のものは含めない。"
                               "なければ空")),
            GenerationSchema::stringList(QStringLiteral("newTopics"),
                QStringLiteral("リストにない新しく出た話題の短い見出し(最大3件、なければ空)")),
        } };
}

QList<PlannedTopic> suggestTopics(const LanguageModel::Server& server, const QString& theme,
    const QStringList& plannedTitles, int count, const std::atomic_bool* cancel)
{
    const QString trimmedTheme = theme.trimmed();
    QString avoid;
    if (!plannedTitles.isEmpty()) {
        QStringList lines;
        for (const QString& title : plannedTitles.mid(0, 30))
            lines.append(QStringLiteral("・") + title);
        avoid = QStringLiteral("\n次の話題とは重複しないでください:\n")
            + lines.join(QLatin1Char('\n'));
    }
    const QString instructions
        = QStringLiteral("あなたはポッドキャストの企画作家です。リスナーが思わず聞き入る、"
                         "面白くて話が広がるトークテーマを")
        + QString::number(count) + QStringLiteral("件提案してください。\n")
        + (trimmedTheme.isEmpty()
                ? QStringLiteral("ジャンルは自由。日常・カルチャー・仕事・エンタメなど幅広く。")
                : QStringLiteral("番組のコンセプト/テーマ「") + trimmedTheme
                    + QStringLiteral("」に沿って。"))
        + QStringLiteral("\n各テーマは短い日本語の見出し(20文字以内)と、なぜ盛り上がるか/"
                         "どう切り込むかの一言を添えてください。")
        + avoid;
    const QString prompt
        = trimmedTheme.isEmpty() ? QStringLiteral("面白いトークテーマを提案して") : trimmedTheme;
    const QJsonObject record
        = LanguageModel::respond(server, { instructions, prompt, topicPlanDraftSchema() }, cancel);

    const QSet<QString> given(plannedTitles.cbegin(), plannedTitles.cend());
    QList<PlannedTopic> topics;
    for (const QJsonValue& v : record.value(QStringLiteral("topics")).toArray()) {
        const QJsonObject draft = v.toObject();
        const QString title = draft.value(QStringLiteral("title")).toString().trimmed();
        if (title.isEmpty() || given.contains(title))
            continue;
        PlannedTopic topic;
        topic.title = title;
        topic.note = draft.value(QStringLiteral("note")).toString().trimmed();
        topic.isSuggested = true;
        topics.append(topic);
    }
    return topics;
}

QStringList generateKeyPhrases(const LanguageModel::Server& server, const QString& topicText,
    const QString& recentText, const std::atomic_bool* cancel)
{
    const QString instructions = QStringLiteral(
        "あなたはラジオ番組の放送作家です。パーソナリティが話に詰まらないよう、"
        "今のトークテーマを広げる「カンペ」を作ります。\n"
        "切り口・具体的な問いかけ・あるある・対比・体験を引き出す質問などを、"
        "その場ですぐ使える短いフレーズで5〜6個。説明文ではなく、口に出せる一言で。");
    QString prompt = QStringLiteral("トークテーマ: ") + topicText;
    const QString recent = recentText.trimmed();
    if (!recent.isEmpty()) {
        const QStringList clusters = graphemeClusters(recent);
        prompt += QStringLiteral("\n\n直近の会話:\n")
            + (clusters.size() <= 1500 ? recent
                                       : clusters.mid(clusters.size() - 1500).join(QString()));
    }
    const QJsonObject record
        = LanguageModel::respond(server, { instructions, prompt, keyPhraseDraftSchema() }, cancel);
    return cleanedTexts(record.value(QStringLiteral("phrases")).toArray());
}

CoverageResult assessCoverage(const LanguageModel::Server& server,
    const QList<PendingTopic>& pending, const QString& recentText, const std::atomic_bool* cancel)
{
    QStringList lines;
    QSet<int> indices;
    for (const PendingTopic& topic : pending) {
        lines.append(
            QLatin1Char('[') + QString::number(topic.index) + QStringLiteral("] ") + topic.title);
        indices.insert(topic.index);
    }
    const QString instructions = QStringLiteral(
        "あなたはポッドキャスト収録のディレクターです。未消化のトピックリストと\n"
        "直近の文字起こしを比較してください。\n"
        "- すでに十分話し終えたトピックの番号を挙げる(まだ途中・一言触れただけのものは含めない)\n"
        "- リストにない新しい話題が出ていれば短い見出しで最大3件挙げる(なければ空)");
    const QString prompt = QStringLiteral("未消化トピック:\n") + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n直近の文字起こし:\n") + recentText;
    const QJsonObject record
        = LanguageModel::respond(server, { instructions, prompt, coverageDraftSchema() }, cancel);
    CoverageResult result;
    for (const QJsonValue& v : record.value(QStringLiteral("coveredIndices")).toArray()) {
        const double n = v.toDouble();
        if (n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()
            && indices.contains(int(n)))
            result.coveredIndices.append(int(n));
    }
    result.newTopics = cleanedTexts(record.value(QStringLiteral("newTopics")).toArray()).mid(0, 3);
    return result;
}

QFuture<QList<PlannedTopic>> suggestTopics(
    const LanguageModel& model, const QString& theme, const QStringList& plannedTitles, int count)
{
    return askOnWorker<QList<PlannedTopic>>(model,
        [theme, plannedTitles, count](
            const LanguageModel::Server& server, const std::atomic_bool* cancel) {
            return suggestTopics(server, theme, plannedTitles, count, cancel);
        });
}

QFuture<QStringList> generateKeyPhrases(
    const LanguageModel& model, const QString& topicText, const QString& recentText)
{
    return askOnWorker<QStringList>(model,
        [topicText, recentText](
            const LanguageModel::Server& server, const std::atomic_bool* cancel) {
            return generateKeyPhrases(server, topicText, recentText, cancel);
        });
}

QFuture<CoverageResult> assessCoverage(
    const LanguageModel& model, const QList<PendingTopic>& pending, const QString& recentText)
{
    return askOnWorker<CoverageResult>(model,
        [pending, recentText](const LanguageModel::Server& server, const std::atomic_bool* cancel) {
            return assessCoverage(server, pending, recentText, cancel);
        });
}
