#include "editor/PipelineRun.h"

#include "platform/FinishedOn.h"

#include "editor/ProjectEdits.h"
#include "model/QuiltraDocument.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"
#include "transcription/LiveTranscriber.h"
#include "transcription/PipelineProgress.h"
#include "transcription/TranscriptionService.h"
#include "ui/ToastCenter.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

using Step = PipelineProgress::Step;
using Status = PipelineProgress::Status;

namespace
{

// Any failure of a transcription future, as the error the alert shows.
template <typename Body>
void catchingAll(Body body, const std::function<void(const std::exception&)>& onError)
{
    try {
        body();
    } catch (const std::exception& error) {
        onError(error);
    } catch (...) {
        onError(QuiltraError(0, QStringLiteral("文字起こしに失敗しました。")));
    }
}

} // namespace

PipelineRun::PipelineRun(ProjectViewModel& view, bool useCloud, QString audioPath, QString language,
    ProjectViewModel::Channels channels)
    : QObject(&view)
    , m_view(view)
    , m_useCloud(useCloud)
    , m_audioPath(std::move(audioPath))
    , m_language(std::move(language))
    , m_channels(std::move(channels))
{
}

void PipelineRun::start()
{
    m_view.drainLiveTranscript([this] {
        PipelineProgress& progress = m_view.pipeline();
        progress.start();
        progress.setStatus(Step::transcribe, Status::running);
        progress.setDetail(QStringLiteral("音声を文字に変換しています…"));
        transcribe();
    });
}

void PipelineRun::transcribe()
{
    TranscriptionService& service = m_view.transcription();
    QFuture<TranscriptBlockList> future;
    m_view.m_transcribingInCloud = m_useCloud;
    try {
        if (m_useCloud) {
            service.setWorking(true);
            service.setStatusText(QStringLiteral("クラウド文字起こしを開始…"));
            QPointer<TranscriptionService> status(&service);
            future = m_view.m_services.transcribeInCloud(
                m_audioPath, m_language, [status](const QString& text) {
                    if (status)
                        status->setStatusText(text);
                });
        } else {
            future = m_view.m_services.transcribeFile(service, m_audioPath, m_language);
        }
    } catch (...) {
        future = QtFuture::makeExceptionalFuture<TranscriptBlockList>(std::current_exception());
    }
    // From here the service's busy flag refuses other starts.
    m_view.m_pipelineStarting = false;
    whenFinishedOn(this, future, [this](QFuture<TranscriptBlockList> done) {
        if (m_useCloud) {
            QPointer<TranscriptionService> service(&m_view.transcription());
            QMetaObject::invokeMethod(
                service, [service] { service->finishWork(); }, Qt::QueuedConnection);
        }
        TranscriptBlockList blocks;
        bool failed = false;
        catchingAll([&] { blocks = done.result(); },
            [&](const std::exception& error) {
                failed = true;
                fail(error);
            });
        if (!failed)
            assignSpeakers(std::move(blocks));
    });
}

void PipelineRun::assignSpeakers(TranscriptBlockList blocks)
{
    if (m_channels.indices.size() <= 1 || !m_view.m_services.assignSpeakers) {
        m_blocks = std::move(blocks);
        findClaps();
        return;
    }
    auto assign = m_view.m_services.assignSpeakers;
    auto assigned = QtConcurrent::run([assign, blocks, path = m_audioPath, channels = m_channels] {
        try {
            return assign(blocks, path, channels.indices, channels.names);
        } catch (...) {
            return blocks; // without speakers
        }
    });
    whenFinishedOn(this, assigned, [this](QFuture<TranscriptBlockList> done) {
        m_blocks = done.result();
        findClaps();
    });
}

void PipelineRun::findClaps()
{
    PipelineProgress& progress = m_view.pipeline();
    progress.setStatus(Step::transcribe, Status::done);
    progress.setStatus(Step::claps, Status::running);
    progress.setDetail(QStringLiteral("拍手を探しています…"));
    auto detect = m_view.m_services.detectClaps;
    auto claps = QtConcurrent::run([detect, path = m_audioPath] {
        try {
            return detect ? detect(path) : QList<double>();
        } catch (...) {
            return QList<double>();
        }
    });
    whenFinishedOn(this, claps, [this](QFuture<QList<double>> done) { apply(done.result()); });
}

void PipelineRun::apply(const QList<double>& clapTimes)
{
    const TranscriptBlockList blocks = m_blocks;
    m_view.document().updateProject(m_view.activeUndoStack(),
        [&](PodProject& project) { applyTranscriptionResult(project, blocks, clapTimes); });
    m_view.pipeline().setStatus(Step::claps, Status::done);
    if (m_view.m_services.postNotification) {
        m_view.m_services.postNotification(QStringLiteral("文字起こしが完了しました"),
            QStringLiteral("ブロック編集を始められます(%1 ブロック)").arg(blocks.size()));
    }
    m_view.showTranscriptionToast(blocks.size());
    connect(&m_view.pipeline(), &PipelineProgress::cancelRequested, this, &PipelineRun::cancelAI);
    topicsStep();
}

bool PipelineRun::mayAsk(ProjectViewModel::AITask task) const
{
    // A language model named in the settings that failed its last probe is asked
    // again before the step gives up on it.
    const LanguageModel* model = m_view.m_services.languageModel.get();
    return m_view.aiRoute(task) != ProjectViewModel::AIRoute::none
        || (model && model->configured());
}

void PipelineRun::topicsStep()
{
    PipelineProgress& progress = m_view.pipeline();
    if (!mayAsk(ProjectViewModel::AITask::topics)) {
        progress.setStatus(Step::topics, Status::skipped);
        cutsStep();
        return;
    }
    progress.setStatus(Step::topics, Status::running);
    progress.setDetail(QStringLiteral("話題ごとに区切っています…"));
    whenFinishedOn(this, m_view.suggestTopicGroups(m_blocks),
        [this](QFuture<std::optional<QList<BlockGroup>>> done) {
            if (m_cancelled)
                return;
            const std::optional<QList<BlockGroup>> groups = done.result();
            if (groups && !groups->isEmpty()) {
                m_view.document().updateProject(m_view.activeUndoStack(), [&](PodProject& project) {
                    project.groups = *groups;
                    syncTopicMarkers(project);
                });
            }
            // A route that failed gave nothing: the step did not run.
            m_view.pipeline().setStatus(Step::topics, groups ? Status::done : Status::skipped);
            cutsStep();
        });
}

void PipelineRun::cutsStep()
{
    PipelineProgress& progress = m_view.pipeline();
    if (!mayAsk(ProjectViewModel::AITask::cuts)) {
        progress.setStatus(Step::cuts, Status::skipped);
        finish(ProjectViewModel::kFinishDelaySeconds);
        return;
    }
    progress.setStatus(Step::cuts, Status::running);
    progress.setDetail(QStringLiteral("カット指示を探しています…"));
    whenFinishedOn(this, m_view.suggestCutRanges(m_blocks),
        [this](QFuture<std::optional<QList<CutDetector::CutRange>>> done) {
            if (m_cancelled)
                return;
            const std::optional<QList<CutDetector::CutRange>> ranges = done.result();
            if (ranges && !ranges->isEmpty()) {
                qsizetype leftOut = 0;
                m_view.document().updateProject(m_view.activeUndoStack(),
                    [&](PodProject& project) { leftOut = applyCutMarkers(project, *ranges); });
                if (leftOut > 0)
                    m_view.toast().show(
                        ToastMessage::make(cutMarkerCapNote(), ToastMessage::Style::warning, 4.5));
            }
            m_view.pipeline().setStatus(Step::cuts, ranges ? Status::done : Status::skipped);
            finish(ProjectViewModel::kFinishDelaySeconds);
        });
}

void PipelineRun::cancelAI()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    // The request stops on its worker; its answer, if any, is dropped.
    if (m_view.m_services.languageModel)
        m_view.m_services.languageModel->cancelRequests();
    PipelineProgress& progress = m_view.pipeline();
    for (Step step : { Step::topics, Step::cuts }) {
        if (progress.statusOf(step) != Status::done)
            progress.setStatus(step, Status::skipped);
    }
    m_view.toast().show(ToastMessage::make(
        QStringLiteral("AI の処理を中止しました。ここまでの結果で編集できます。"),
        ToastMessage::Style::info, 3.0));
    finish(0);
}

void PipelineRun::finish(double delaySeconds)
{
    m_view.pipeline().setDetail(QString());
    QPointer<ProjectViewModel> view(&m_view);
    whenFinishedOn(&m_view, m_view.pipeline().finish(delaySeconds), [view](QFuture<void>) {
        if (view)
            Q_EMIT view->pipelineRunEnded();
    });
    deleteLater();
}

void PipelineRun::fail(const std::exception& error)
{
    m_view.showTranscriptionFailure(error, m_useCloud);
    Q_EMIT m_view.pipelineRunEnded();
    deleteLater();
}
