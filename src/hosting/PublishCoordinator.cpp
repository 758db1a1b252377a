#include "hosting/PublishCoordinator.h"

#include "hosting/HostingStore.h"

#include <QUuid>
#include <QWidget>

PublishCoordinator::PublishCoordinator(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

PublishCoordinator::~PublishCoordinator() = default;

HostingStore& PublishCoordinator::store()
{
    if (!m_store)
        m_store = std::make_unique<HostingStore>(m_defaults);
    return *m_store;
}

void PublishCoordinator::watch(QWidget* panel)
{
    m_watchers.removeAll(QPointer<QWidget>());
    m_watchers.append(panel);
}

bool PublishCoordinator::isWatched() const
{
    for (const QPointer<QWidget>& panel : m_watchers) {
        if (panel && panel->isVisible())
            return true;
    }
    return false;
}

void PublishCoordinator::prepareFor(const std::optional<PendingEpisode>& pending)
{
    if (!pending || m_running || !m_store)
        return;
    if (pending->audioFilePath != m_lastAudioFile)
        m_store->clearPublishResult();
}

QFuture<void> PublishCoordinator::publish(
    const PendingEpisode& episode, const RemoteShowSummary& show, const QString& title)
{
    HostingStore& s = store();
    const QUuid errorBefore = s.lastError() ? s.lastError()->id : QUuid();
    m_running = episode;
    m_runningShow = show;
    m_lastAudioFile = episode.audioFilePath;
    QFuture<void> done = s.publish(episode.audioFilePath, show, title, episode.notes,
        episode.durationSec, episode.chapters, episode.transcriptVTT);
    done.then(this, [this, title, show, errorBefore] {
        m_running.reset();
        m_runningShow.reset();
        reportEnd(title, show, errorBefore);
    });
    return done;
}

void PublishCoordinator::reportEnd(
    const QString& episodeTitle, const RemoteShowSummary& show, const QUuid& errorBefore)
{
    if (isWatched() || !m_store)
        return;
    QString title;
    QString body;
    if (m_store->publishedFeedURL()) {
        title = QStringLiteral("エピソードを公開しました");
        body = QStringLiteral("「%1」を「%2」に公開しました。").arg(episodeTitle, show.title);
    } else if (const auto& error = m_store->lastError(); error && error->id != errorBefore) {
        title = QStringLiteral("エピソードを公開できませんでした");
        body = QStringLiteral("「%1」: %2").arg(episodeTitle, error->title);
        if (!error->cause.isEmpty())
            body += QLatin1Char(' ') + error->cause;
    } else {
        return; // signed out before it started: nothing ran
    }
    if (m_notify)
        m_notify(title, body);
    Q_EMIT reportedEnd(title, body);
}
