#include "editor/PlayheadActions.h"

#include "audio/PlaybackEngine.h"
#include "editor/PlayheadEdits.h"
#include "editor/ProjectViewModel.h"
#include "editor/StepUndo.h"
#include "model/BlockSplit.h"
#include "model/QuiltraDocument.h"
#include "platform/UsageEvents.h"
#include "ui/ToastCenter.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QSet>

PlayheadActions::PlayheadActions(ProjectViewModel& model)
    : QObject(&model)
    , m_model(model)
    , m_snapshot(std::make_shared<SnapshotSlot<PodProject>>(model.document().project()))
{
    connect(&m_model.document(), &QuiltraDocument::projectChanged, this,
        [this] { m_snapshot->publish(m_model.document().project()); });
}

void PlayheadActions::togglePlayback()
{
    PlaybackEngine& player = m_model.player();
    if (player.isPlaying()) {
        player.stop();
        return;
    }
    seekAndPlay(player.clock().sourceTime());
}

void PlayheadActions::seekAndPlay(double sourceTime)
{
    if (!m_model.primaryAudioPath())
        return;
    const auto start = playbackStart(m_model.document().project().blocks, sourceTime);
    if (start)
        startPlayback(start->first.id, start->second);
}

void PlayheadActions::playFromBlock(const QString& blockID)
{
    if (m_model.primaryAudioPath())
        startPlayback(blockID, 0);
}

void PlayheadActions::startPlayback(const QString& blockID, double offset)
{
    const QString primary = *m_model.primaryAudioPath();
    try {
        m_model.player().play(primary, m_model.document().project().blocks, blockID, offset,
            PlaybackProviders::fromSnapshot(m_snapshot), QFileInfo(primary).path());
    } catch (const std::exception& error) {
        AppError appError = makeAppError(error, QStringLiteral("再生に失敗しました"));
        appError.category = AppError::Category::Generic;
        appError.nextStep.reset();
        m_model.setAppError(appError);
    }
}

void PlayheadActions::refuseSplit(const QString& cause, const QString& nextStep)
{
    AppError error;
    error.category = AppError::Category::Validation;
    error.title = QStringLiteral("分割できませんでした");
    error.cause = cause;
    error.nextStep = nextStep;
    m_model.setAppError(error);
}

void PlayheadActions::splitAtPlayhead()
{
    const double t = m_model.player().clock().sourceTime();
    const std::optional<TranscriptBlock> block
        = splittableBlockAt(m_model.document().project().blocks, t);
    if (!block) {
        refuseSplit(QStringLiteral("再生位置に分割できるブロックがありません。"),
            QStringLiteral("ブロックの途中で再生を止めてからお試しください。"));
        return;
    }
    splitBlock(*block, t);
}

void PlayheadActions::splitBlock(const TranscriptBlock& block, double t)
{
    QuiltraDocument& document = m_model.document();
    const BlockSplitResult split = splitBlockAt(block, t, document.project().transcriptionLanguage);
    if (!split.halves) {
        if (split.refusal == BlockSplitRefusal::outsideBlock)
            refuseSplit(QStringLiteral("分割位置がブロックの範囲外です。"),
                QStringLiteral("ブロックの途中で再生を止めてからお試しください。"));
        else
            refuseSplit(QStringLiteral("この位置では分割できません(単語境界が近すぎます)。"),
                QStringLiteral("少し離れた位置で分割してください。"));
        return;
    }
    document.updateProject(m_model.activeUndoStack(),
        [&](PodProject& project) { applyBlockHalves(project, *split.halves); });
}

void PlayheadActions::deleteCutCandidates(const QList<QString>& ids)
{
    const qsizetype count = ids.size();
    if (count == 0)
        return;
    const QSet<QString> set(ids.cbegin(), ids.cend());
    const double duration = blocksDuration(m_model.document().project().blocks, set);
    trackEvent(QStringLiteral("block_delete"),
        QJsonObject { { QStringLiteral("action"), QStringLiteral("delete") },
            { QStringLiteral("kind"), QStringLiteral("mixed") },
            { QStringLiteral("duration_s"), roundedTenths(duration) },
            { QStringLiteral("method"), QStringLiteral("cut_candidates") },
            { QStringLiteral("count"), qint64(count) } });
    QUndoStack* stack = m_model.activeUndoStack();
    m_model.document().updateProject(
        stack, [&](PodProject& project) { markBlocksDeleted(project, set); });
    m_model.toast().show(
        ToastMessage::make(QString::number(count) + QStringLiteral(" ブロックを削除しました"),
            ToastMessage::Style::info, 4.5, QStringLiteral("取り消す"), undoOfLatestStep(stack)));
}

void PlayheadActions::addMarkerAtPlayhead()
{
    const double t = m_model.player().clock().sourceTime();
    m_model.document().updateProject(
        m_model.activeUndoStack(), [t](PodProject& project) { addManualMarker(project, t); });
}

void PlayheadActions::nudgePlayhead(double delta)
{
    PlaybackEngine& player = m_model.player();
    if (player.isPlaying())
        player.stop();
    const PodProject& project = m_model.document().project();
    PlaybackClock& clock = player.clock();
    const double target = nudgeTarget(project, clock.sourceTime(), delta);
    clock.setTimes(target, clock.outputTime());
    if (const std::optional<QString> current = currentBlockAt(project.blocks, target))
        player.setCurrentBlockID(*current);
}
