#pragma once

#include "hosting/HostingRecords.h"
#include "hosting/PendingEpisode.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Defaults;
class HostingStore;
class QUuid;
class QWidget;

// One per application: the hosting store of the publish sheets. It outlives every
// sheet, so a publish started in one runs to its end when the sheet is closed, and a
// sheet opened again shows it. An end that no open sheet shows is reported through
// the notify hook. Main thread.
class PublishCoordinator final : public QObject
{
    Q_OBJECT
public:
    using Notify = std::function<void(const QString& title, const QString& body)>;

    explicit PublishCoordinator(Defaults& defaults, QObject* parent = nullptr);
    ~PublishCoordinator() override;

    // Created on first use (reading the keyring starts then).
    HostingStore& store();
    void setNotify(Notify notify) { m_notify = std::move(notify); }

    // A sheet showing the store; its end is shown there while it stays visible.
    void watch(QWidget* panel);
    bool isWatched() const;

    // The episode a publish is running for, while it runs.
    const std::optional<PendingEpisode>& running() const { return m_running; }
    const std::optional<RemoteShowSummary>& runningShow() const { return m_runningShow; }

    // A sheet opening for another episode starts without the last one's result.
    void prepareFor(const std::optional<PendingEpisode>& pending);

    QFuture<void> publish(
        const PendingEpisode& episode, const RemoteShowSummary& show, const QString& title);

Q_SIGNALS:
    // The publish ended and no visible sheet showed it; the notice has been sent.
    void reportedEnd(const QString& title, const QString& body);

private:
    void reportEnd(
        const QString& episodeTitle, const RemoteShowSummary& show, const QUuid& errorBefore);

    Defaults& m_defaults;
    std::unique_ptr<HostingStore> m_store;
    QList<QPointer<QWidget>> m_watchers;
    std::optional<PendingEpisode> m_running;
    std::optional<RemoteShowSummary> m_runningShow;
    QString m_lastAudioFile;
    Notify m_notify;
};
