#pragma once

#include "hosting/HostingRecords.h"

#include "ui/AppError.h"

#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class Defaults;

// The signed-in session with the hosting service as screens see it: the token, the
// user's shows (kept in "hosting-shows.json"), busy and status flags, upload progress,
// the last failure and the feed of the last publish. Every show, team and episode
// operation goes through it. Operations return futures that never fail; failures end
// up in lastError. Instances share only the keyring item and the cache file. Main
// thread.
class HostingStore final : public QObject
{
    Q_OBJECT
public:
    // Starts reading the token; once it arrives, the cache is read (and written
    // straight back). Until then the store is signed out. A locked keyring leaves it
    // signed out, and sign-in says so.
    explicit HostingStore(Defaults& defaults, QObject* parent = nullptr);
    ~HostingStore() override;

    const std::optional<QString>& sessionToken() const { return m_sessionToken; }
    const QList<RemoteShowSummary>& shows() const { return m_shows; }
    bool isBusy() const { return m_isBusy; }
    const QString& statusText() const { return m_statusText; }
    std::optional<double> uploadProgress() const { return m_uploadProgress; }
    const std::optional<AppError>& lastError() const { return m_lastError; }
    const std::optional<QString>& publishedFeedURL() const { return m_publishedFeedURL; }
    bool isLoadingShows() const { return m_isLoadingShows; }
    // Finished once the token has been read (or the keyring gave up).
    QFuture<void> loaded() const { return m_loaded; }
    bool isKeyringLocked() const { return m_keyringLocked; }

    // Every assignment writes the cache file.
    void setShows(const QList<RemoteShowSummary>& shows);
    // Views clear the error when the user dismisses it.
    void setLastError(const std::optional<AppError>& error);

    // A sheet opened for another episode starts from the publish form.
    void clearPublishResult() { setPublishedFeedURL(std::nullopt); }

    QFuture<void> refreshShows();
    QFuture<void> signIn(const QString& identityToken);
    void signOut();

    // Uploads the audio (streamed from disk), the transcript when it has cues, then the
    // episode record; on success publishedFeedURL is the show's feed.
    QFuture<void> publish(const QString& audioFilePath, const RemoteShowSummary& show,
        const QString& title, const QString& notes, double durationSec,
        const QList<HostingChapter>& chapters, const std::optional<QString>& transcriptVTT);

    QFuture<bool> joinShow(const QString& inviteCode);
    QFuture<void> setRadioZorvaiOptIn(const RemoteShowSummary& show, bool on);
    QFuture<std::optional<RemoteShowSummary>> importShow(
        const QString& rssURL, const QString& slug);
    QFuture<std::optional<RemoteShowSummary>> createShow(const QString& slug, const QString& title,
        const QString& description, const QString& author);
    QFuture<bool> updateShow(const QString& slug, const QJsonObject& fields);
    QFuture<std::optional<RemoteShowDetail>> loadShowDetail(const QString& slug);
    QFuture<std::optional<QString>> uploadArtwork(
        const QString& filePath, const QString& contentType);
    QFuture<QList<RemoteEpisode>> loadEpisodes(const QString& slug);
    QFuture<bool> deleteEpisode(const QString& slug, const QString& episodeId);
    QFuture<bool> updateEpisode(
        const QString& slug, const QString& episodeId, const QString& title, const QString& notes);
    QFuture<std::optional<QString>> createInvite(const QString& slug);
    QFuture<QStringList> loadMembers(const QString& slug);
    QFuture<bool> removeMember(const QString& slug, const QString& memberId);

    // The cache file; these use no instance state and ignore failures.
    static QString showsCachePath();
    static void saveShowsCache(const QList<RemoteShowSummary>& shows);
    static void deleteShowsCache();

    static constexpr qint64 kMaxAudioBytes = 524288000;

Q_SIGNALS:
    void sessionTokenChanged();
    void showsChanged();
    void isBusyChanged();
    void statusTextChanged();
    void uploadProgressChanged();
    void lastErrorChanged();
    void publishedFeedURLChanged();
    void isLoadingShowsChanged();

private:
    struct PublishRun;

    void setSessionToken(const std::optional<QString>& token);
    void setBusy(bool busy);
    void setStatusText(const QString& text);
    void setUploadProgress(std::optional<double> progress);
    void setPublishedFeedURL(const std::optional<QString>& url);
    void setLoadingShows(bool loading);
    void fail(std::exception_ptr error, const QString& title);

    void publishTranscript(std::shared_ptr<PublishRun> run);
    void publishRecord(std::shared_ptr<PublishRun> run);
    void publishFailed(std::shared_ptr<PublishRun> run, std::exception_ptr error);
    void finishPublish(std::shared_ptr<PublishRun> run);

    Defaults& m_defaults;
    std::optional<QString> m_sessionToken;
    QList<RemoteShowSummary> m_shows;
    bool m_isBusy = false;
    QString m_statusText;
    std::optional<double> m_uploadProgress;
    std::optional<AppError> m_lastError;
    std::optional<QString> m_publishedFeedURL;
    bool m_isLoadingShows = false;
    QFuture<void> m_loaded;
    bool m_keyringLocked = false;
};
