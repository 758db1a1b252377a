#include "transcription/PipelineProgress.h"

#include <QPromise>
#include <QTimer>

#include <cmath>
#include <memory>

QString PipelineProgress::title(Step step)
{
    switch (step) {
    case Step::transcribe: return QStringLiteral("文字起こし");
    case Step::claps: return QStringLiteral("クラップ検出");
    case Step::topics: return QStringLiteral("トピック抽出");
    case Step::cuts: return QStringLiteral("カット検出");
    }
    return {};
}

std::optional<PipelineProgress::Step> PipelineProgress::stepFromRawValue(const QString& raw)
{
    for (Step step : allSteps()) {
        if (title(step) == raw)
            return step;
    }
    return std::nullopt;
}

PipelineProgress::PipelineProgress(QObject* parent) : QObject(parent) {}

void PipelineProgress::setDetail(const QString& detail)
{
    if (m_detail == detail)
        return;
    m_detail = detail;
    Q_EMIT changed();
}

void PipelineProgress::setActive(bool active)
{
    if (m_isActive == active)
        return;
    m_isActive = active;
    Q_EMIT changed();
}

void PipelineProgress::setShowGreeting(bool show)
{
    if (m_showGreeting == show)
        return;
    m_showGreeting = show;
    Q_EMIT changed();
}

void PipelineProgress::start()
{
    m_detail.clear();
    m_status.clear();
    for (Step step : allSteps())
        m_status.insert(step, Status::pending);
    m_showGreeting = true;
    m_isActive = true;
    Q_EMIT changed();
    // Not kept: a second start does not restart the first one's timer.
    QTimer::singleShot(kGreetingMs, this, [this] { setShowGreeting(false); });
}

void PipelineProgress::setStatus(Step step, Status status)
{
    if (m_status.contains(step) && m_status.value(step) == status)
        return;
    m_status.insert(step, status);
    Q_EMIT changed();
}

QFuture<void> PipelineProgress::finish(double delaySeconds)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const double ms = std::isfinite(delaySeconds) && delaySeconds > 0 ? delaySeconds * 1000.0 : 0.0;
    QTimer::singleShot(int(std::llround(ms)), this, [this, promise] {
        setActive(false);
        promise->finish();
    });
    return promise->future();
}

void PipelineProgress::hideGreeting()
{
    setShowGreeting(false);
}

bool PipelineProgress::isCancellable() const
{
    return m_isActive
        && (statusOf(Step::topics) == Status::running || statusOf(Step::cuts) == Status::running);
}

void PipelineProgress::requestCancel()
{
    if (isCancellable())
        Q_EMIT cancelRequested();
}
