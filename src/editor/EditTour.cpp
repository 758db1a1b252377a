#include "editor/EditTour.h"

#include "model/QuiltraDocument.h"
#include "ui/GuideFlags.h"

#include <QPointer>

namespace
{

qsizetype deletedCount(const PodProject& project)
{
    return std::count_if(project.blocks.cbegin(), project.blocks.cend(),
        [](const TranscriptBlock& b) { return b.isDeleted; });
}

// Moves with any block bound.
double boundsSignature(const PodProject& project)
{
    double sum = 0;
    for (const TranscriptBlock& b : project.blocks)
        sum += 7 * b.start + 13 * b.end;
    return sum;
}

TourStep step(const char* id, const QString& title, const QString& body, bool waits,
    const char* target, const char* hint)
{
    TourStep s;
    s.id = QString::fromLatin1(id);
    s.title = title;
    s.body = body;
    s.waitsForAction = waits;
    s.target = QString::fromLatin1(target);
    s.hint = QString::fromLatin1(hint);
    return s;
}

} // namespace

EditTour::EditTour(
    QuiltraDocument& document, CoachTourController& tour, Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_document(document)
    , m_tour(tour)
    , m_defaults(defaults)
{
    const PodProject& project = m_document.project();
    m_hadBlocks = !project.blocks.isEmpty();
    m_deletedCount = deletedCount(project);
    m_boundsSignature = boundsSignature(project);
    connect(&m_document, &QuiltraDocument::projectChanged, this, [this] { observe(); });
}

QList<TourStep> EditTour::steps()
{
    return {
        step("transcribe", QStringLiteral("⑤ まず文字起こし"),
            QStringLiteral(
                "この「ツール」ボタン →「文字起こし」で、いま録った音声が文字ブロックに変わ"
                "ります。押してみてください。"),
            true, "tools", "tap"),
        step("delete", QStringLiteral("⑥ いらない所を消す(醍醐味①)"),
            QStringLiteral(
                "この🗑ゴミ箱アイコンをタップすると、言い間違いや不要なくだりをカッ"
                "ト"
                "。"
                "文"
                "章"
                "を"
                "消す感覚で音声が編集できます。しかも取り消せます。ひとつ消してみてください"
                "。"),
            true, "blockTrash", "tap"),
        step("trim", QStringLiteral("⑦ 話し始め・終わりを微調整(醍醐味②)"),
            QStringLiteral(
                "この波形の左右の端(◀ ▶)をドラッグすると、話し始め/話し終わりのタイミング"
                "を詰められます。頭の「えー」や余分な間、語尾の伸びを削って歯切れよく。試し"
                "てみてください。"),
            true, "blockTrim", "trim"),
        step("topic", QStringLiteral("⑧ トピック抽出・仕上げ"),
            QStringLiteral(
                "「ツール」→「トピック抽出」で、さっきの3つの話題(自己紹介/散歩/目標)が自動"
                "で章立てされます。デザイン・テロップもここから。"),
            false, "tools", "tap"),
        step("export", QStringLiteral("⑨ 書き出して完成"),
            QStringLiteral(
                "「ツール」→「書き出し」で音声/動画に。ホスティング公開や共有もここからできま"
                "す。"),
            false, "tools", "tap"),
    };
}

void EditTour::start()
{
    QPointer<EditTour> self(this);
    m_tour.start(steps(), [self](bool suppressed) {
        if (self)
            self->finish(suppressed);
    });
    // A project transcribed before the tour began has its first step done already, and
    // the tools menu no longer offers the row it points at: waiting there is a dead end.
    const std::optional<TourStep> first = m_tour.currentStep();
    if (first && first->id == QLatin1String("transcribe") && !m_document.project().blocks.isEmpty())
        m_tour.advance();
}

void EditTour::finish(bool suppressed)
{
    if (suppressed)
        guide::suppressOrientation(m_defaults);
    else
        guide::completeEditOrientation(m_defaults);
}

void EditTour::observe()
{
    const PodProject& project = m_document.project();
    const bool hasBlocks = !project.blocks.isEmpty();
    const qsizetype deleted = deletedCount(project);
    const double bounds = boundsSignature(project);
    const bool becameFilled = hasBlocks && !m_hadBlocks;
    const bool deletedMore = deleted > m_deletedCount;
    const bool boundsMoved = bounds != m_boundsSignature;
    m_hadBlocks = hasBlocks;
    m_deletedCount = deleted;
    m_boundsSignature = bounds;

    const std::optional<TourStep> current = m_tour.currentStep();
    if (!m_tour.isActive() || !current || !current->waitsForAction)
        return;
    if ((current->id == QLatin1String("transcribe") && becameFilled)
        || (current->id == QLatin1String("delete") && deletedMore)
        || (current->id == QLatin1String("trim") && boundsMoved))
        m_tour.advance();
}
