// Show, team and episode operations of the hosting store. None signs out on 401.
#include "hosting/HostingStore.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingAPIUploads.h"

#include "platform/FutureSteps.h"
#include "ui/GuideFlags.h"

using namespace futuresteps;

namespace
{

const QString kFailed = QStringLiteral("処理に失敗しました");

// One call: ok(done) gives the result, failed(error) the failure value.
template <typename R, typename T, typename Ok, typename Failed>
QFuture<R> step(QObject* context, QFuture<T> call, Ok ok, Failed failed)
{
    auto promise = startPromise<R>();
    whenDone(context, call, [promise, ok, failed](QFuture<T> done) {
        if (std::exception_ptr error = failureOf(done))
            finish<R>(*promise, failed(error));
        else
            finish<R>(*promise, ok(done));
    });
    return promise->future();
}

// The site the API lives under, without "/api/v1".
QString siteAddress()
{
    QString root = HostingAPI::baseURL().toString();
    root.chop(int(qstrlen("/api/v1")));
    return root;
}

} // namespace

QFuture<bool> HostingStore::joinShow(const QString& inviteCode)
{
    if (!m_sessionToken)
        return ready(false);
    setBusy(true);
    return step<bool>(
        this, HostingAPI::joinShow(*m_sessionToken, inviteCode),
        [this](const QFuture<RemoteShowSummary>& done) {
            const RemoteShowSummary show = done.result();
            const bool known = std::any_of(m_shows.cbegin(), m_shows.cend(),
                [&](const RemoteShowSummary& s) { return s.slug == show.slug; });
            if (!known)
                setShows(m_shows + QList<RemoteShowSummary> { show });
            setBusy(false);
            return true;
        },
        [this](std::exception_ptr error) {
            fail(error, kFailed);
            setBusy(false);
            return false;
        });
}

QFuture<void> HostingStore::setRadioZorvaiOptIn(const RemoteShowSummary& show, bool on)
{
    if (!m_sessionToken)
        return ready();
    auto promise = startPromise<void>();
    const QString slug = show.slug;
    whenDone(this, HostingAPI::setRadioZorvaiOptIn(*m_sessionToken, slug, on),
        [this, promise, slug, on](QFuture<void> done) {
            if (std::exception_ptr error = failureOf(done)) {
                fail(error, kFailed);
            } else {
                for (qsizetype i = 0; i < m_shows.size(); ++i) {
                    if (m_shows.at(i).slug == slug) {
                        QList<RemoteShowSummary> shows = m_shows;
                        shows[i].radioZorvaiOptIn = on;
                        setShows(shows);
                        break;
                    }
                }
            }
            promise->finish();
        });
    return promise->future();
}

QFuture<std::optional<RemoteShowSummary>> HostingStore::importShow(
    const QString& rssURL, const QString& slug)
{
    using Result = std::optional<RemoteShowSummary>;
    if (!m_sessionToken)
        return ready<Result>(std::nullopt);
    setBusy(true);
    setStatusText(QStringLiteral("フィードを読み込み中…"));
    return step<Result>(
        this, HostingAPI::importShow(*m_sessionToken, rssURL, slug),
        [this](const QFuture<RemoteShowSummary>& done) -> Result {
            const RemoteShowSummary show = done.result();
            setShows(m_shows + QList<RemoteShowSummary> { show });
            setBusy(false);
            setStatusText(QString());
            return show;
        },
        [this](std::exception_ptr error) -> Result {
            fail(error, kFailed);
            setBusy(false);
            setStatusText(QString());
            return std::nullopt;
        });
}

QFuture<std::optional<RemoteShowSummary>> HostingStore::createShow(
    const QString& slug, const QString& title, const QString& description, const QString& author)
{
    using Result = std::optional<RemoteShowSummary>;
    if (!m_sessionToken)
        return ready<Result>(std::nullopt);
    setBusy(true);
    auto promise = startPromise<Result>();
    const QJsonObject body { { QStringLiteral("slug"), slug }, { QStringLiteral("title"), title },
        { QStringLiteral("description"), description }, { QStringLiteral("author"), author } };
    whenDone(this, HostingAPI::request(QStringLiteral("shows"), "POST", *m_sessionToken, body),
        [this, promise, slug, title](QFuture<QByteArray> done) {
            std::exception_ptr error = failureOf(done);
            RemoteShowSummary show;
            if (!error) {
                try {
                    show.slug = slug;
                    show.title = title;
                    show.radioZorvaiOptIn = true;
                    show.feedURL
                        = siteAddress() + QStringLiteral("/feed/") + slug + QStringLiteral(".xml");
                    show.role = QStringLiteral("owner");
                } catch (...) {
                    error = std::current_exception();
                }
            }
            if (error) {
                fail(error, kFailed);
                setBusy(false);
                finish<Result>(*promise, std::nullopt);
                return;
            }
            setShows(m_shows + QList<RemoteShowSummary> { show });
            auto done_ = [this, promise, show] {
                setBusy(false);
                finish<Result>(*promise, show);
            };
            if (guide::hasRSSListingConsent(m_defaults))
                return done_();
            whenDone(this, setRadioZorvaiOptIn(show, false), [done_](QFuture<void>) { done_(); });
        });
    return promise->future();
}

QFuture<bool> HostingStore::updateShow(const QString& slug, const QJsonObject& fields)
{
    if (!m_sessionToken)
        return ready(false);
    setBusy(true);
    const QString path = QStringLiteral("shows/") + HostingAPI::encodeSegment(slug);
    return step<bool>(
        this, HostingAPI::request(path, "PATCH", *m_sessionToken, fields),
        [this, slug, fields](const QFuture<QByteArray>&) {
            for (qsizetype i = 0; i < m_shows.size(); ++i) {
                if (m_shows.at(i).slug != slug)
                    continue;
                QList<RemoteShowSummary> shows = m_shows;
                const QJsonValue title = fields.value(QStringLiteral("title"));
                const QJsonValue artwork = fields.value(QStringLiteral("artworkURL"));
                if (title.isString()) {
                    shows[i].title = title.toString();
                    setShows(shows);
                }
                if (artwork.isString()) {
                    shows[i].artworkURL = artwork.toString();
                    setShows(shows);
                }
                break;
            }
            setBusy(false);
            return true;
        },
        [this](std::exception_ptr error) {
            fail(error, kFailed);
            setBusy(false);
            return false;
        });
}

QFuture<std::optional<RemoteShowDetail>> HostingStore::loadShowDetail(const QString& slug)
{
    using Result = std::optional<RemoteShowDetail>;
    if (!m_sessionToken)
        return ready<Result>(std::nullopt);
    return step<Result>(
        this, HostingAPI::fetchShowDetail(*m_sessionToken, slug),
        [](const QFuture<RemoteShowDetail>& done) -> Result { return done.result(); },
        [this](std::exception_ptr error) -> Result {
            fail(error, kFailed);
            return std::nullopt;
        });
}

QFuture<std::optional<QString>> HostingStore::uploadArtwork(
    const QString& filePath, const QString& contentType)
{
    using Result = std::optional<QString>;
    if (!m_sessionToken)
        return ready<Result>(std::nullopt);
    return step<Result>(
        this, HostingAPI::uploadArtwork(*m_sessionToken, filePath, contentType),
        [](const QFuture<QString>& done) -> Result { return done.result(); },
        [this](std::exception_ptr error) -> Result {
            fail(error, kFailed);
            return std::nullopt;
        });
}

QFuture<QList<RemoteEpisode>> HostingStore::loadEpisodes(const QString& slug)
{
    using Result = QList<RemoteEpisode>;
    if (!m_sessionToken)
        return ready(Result());
    return step<Result>(
        this, HostingAPI::fetchEpisodes(*m_sessionToken, slug),
        [](const QFuture<Result>& done) { return done.result(); },
        [this](std::exception_ptr error) {
            fail(error, kFailed);
            return Result();
        });
}

QFuture<bool> HostingStore::deleteEpisode(const QString& slug, const QString& episodeId)
{
    if (!m_sessionToken)
        return ready(false);
    auto promise = startPromise<bool>();
    whenDone(this, HostingAPI::deleteEpisode(*m_sessionToken, slug, episodeId),
        [this, promise](QFuture<void> done) {
            if (std::exception_ptr error = failureOf(done)) {
                fail(error, kFailed);
                return finish(*promise, false);
            }
            whenDone(this, refreshShows(), [promise](QFuture<void>) { finish(*promise, true); });
        });
    return promise->future();
}

QFuture<bool> HostingStore::updateEpisode(
    const QString& slug, const QString& episodeId, const QString& title, const QString& notes)
{
    if (!m_sessionToken)
        return ready(false);
    const QString path = QStringLiteral("shows/") + HostingAPI::encodeSegment(slug)
        + QStringLiteral("/episodes/") + HostingAPI::encodeSegment(episodeId);
    const QJsonObject body { { QStringLiteral("title"), title },
        { QStringLiteral("notes"), notes } };
    return step<bool>(
        this, HostingAPI::request(path, "PATCH", *m_sessionToken, body),
        [](const QFuture<QByteArray>&) { return true; },
        [this](std::exception_ptr error) {
            fail(error, kFailed);
            return false;
        });
}

QFuture<std::optional<QString>> HostingStore::createInvite(const QString& slug)
{
    using Result = std::optional<QString>;
    if (!m_sessionToken)
        return ready<Result>(std::nullopt);
    return step<Result>(
        this, HostingAPI::createInvite(*m_sessionToken, slug),
        [](const QFuture<QString>& done) -> Result { return done.result(); },
        [this](std::exception_ptr error) -> Result {
            fail(error, kFailed);
            return std::nullopt;
        });
}

QFuture<QStringList> HostingStore::loadMembers(const QString& slug)
{
    if (!m_sessionToken)
        return ready(QStringList());
    // A team that cannot be read shows as empty, without an error.
    return step<QStringList>(
        this, HostingAPI::fetchShowTeam(*m_sessionToken, slug),
        [](const QFuture<QStringList>& done) { return done.result(); },
        [](std::exception_ptr) { return QStringList(); });
}

QFuture<bool> HostingStore::removeMember(const QString& slug, const QString& memberId)
{
    if (!m_sessionToken)
        return ready(false);
    return step<bool>(
        this, HostingAPI::removeMember(*m_sessionToken, slug, memberId),
        [](const QFuture<void>&) { return true; },
        [this](std::exception_ptr error) {
            fail(error, kFailed);
            return false;
        });
}
