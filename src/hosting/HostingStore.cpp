#include "hosting/HostingStore.h"

#include "hosting/HostingAPI.h"
#include "hosting/HostingAPIAccount.h"

#include "platform/AppPaths.h"
#include "platform/FutureSteps.h"
#include "platform/QuiltraError.h"
#include "platform/SecretStore.h"
#include "platform/ServiceErrors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using namespace futuresteps;

namespace
{

const QString kCacheName = QStringLiteral("hosting-shows.json");

// The whole file or nothing: one element that does not decode spoils the list.
QList<RemoteShowSummary> readShowsCache()
{
    QFile file(HostingStore::showsCachePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray())
        return {};
    QList<RemoteShowSummary> shows;
    try {
        for (const QJsonValue& value : doc.array()) {
            if (!value.isObject())
                return {};
            shows.append(RemoteShowSummary::fromJson(value.toObject()));
        }
    } catch (...) {
        return {};
    }
    return shows;
}

} // namespace

HostingStore::HostingStore(Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    // Never a nested wait here: a locked keyring would hold the window that builds us.
    auto promise = startPromise<void>();
    m_loaded = promise->future();
    whenDone(this, HostingAPI::loadSessionTokenAsync(),
        [this, promise](QFuture<std::optional<QString>> done) {
            if (std::exception_ptr error = failureOf(done)) {
                m_keyringLocked = SecretStore::isLocked(error);
            } else if (!m_sessionToken && done.result()) {
                // A sign-in that finished first keeps its token.
                setSessionToken(done.result());
                setShows(readShowsCache());
            }
            promise->finish();
        });
}

HostingStore::~HostingStore() = default;

QString HostingStore::showsCachePath()
{
    return AppPaths::applicationDataFolder() + QLatin1Char('/') + kCacheName;
}

void HostingStore::saveShowsCache(const QList<RemoteShowSummary>& shows)
{
    QJsonArray array;
    for (const RemoteShowSummary& show : shows)
        array.append(show.toJson());
    QSaveFile file(showsCachePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    file.commit();
}

void HostingStore::deleteShowsCache()
{
    QFile::remove(showsCachePath());
}

void HostingStore::setShows(const QList<RemoteShowSummary>& shows)
{
    const bool changed = shows != m_shows;
    m_shows = shows;
    saveShowsCache(m_shows);
    if (changed)
        Q_EMIT showsChanged();
}

void HostingStore::setLastError(const std::optional<AppError>& error)
{
    const bool changed = error.has_value() != m_lastError.has_value()
        || (error && m_lastError && error->id != m_lastError->id);
    m_lastError = error;
    if (changed)
        Q_EMIT lastErrorChanged();
}

void HostingStore::setSessionToken(const std::optional<QString>& token)
{
    if (token == m_sessionToken)
        return;
    m_sessionToken = token;
    Q_EMIT sessionTokenChanged();
}

void HostingStore::setBusy(bool busy)
{
    if (busy == m_isBusy)
        return;
    m_isBusy = busy;
    Q_EMIT isBusyChanged();
}

void HostingStore::setStatusText(const QString& text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    Q_EMIT statusTextChanged();
}

void HostingStore::setUploadProgress(std::optional<double> progress)
{
    if (progress == m_uploadProgress)
        return;
    m_uploadProgress = progress;
    Q_EMIT uploadProgressChanged();
}

void HostingStore::setPublishedFeedURL(const std::optional<QString>& url)
{
    if (url == m_publishedFeedURL)
        return;
    m_publishedFeedURL = url;
    Q_EMIT publishedFeedURLChanged();
}

void HostingStore::setLoadingShows(bool loading)
{
    if (loading == m_isLoadingShows)
        return;
    m_isLoadingShows = loading;
    Q_EMIT isLoadingShowsChanged();
}

void HostingStore::fail(std::exception_ptr error, const QString& title)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        setLastError(makeAppError(e, title));
    } catch (...) {
        setLastError(
            makeAppError(QuiltraError(0, QStringLiteral("不明なエラーが発生しました。")), title));
    }
}

QFuture<void> HostingStore::refreshShows()
{
    if (!m_loaded.isFinished()) {
        // Asked before the token was read: refresh once it is.
        auto promise = startPromise<void>();
        whenDone(this, m_loaded, [this, promise](QFuture<void>) {
            whenDone(this, refreshShows(), [promise](QFuture<void>) { promise->finish(); });
        });
        return promise->future();
    }
    if (!m_sessionToken)
        return ready();
    setLoadingShows(true);
    auto promise = startPromise<void>();
    whenDone(this, HostingAPI::fetchShows(*m_sessionToken),
        [this, promise](QFuture<QList<RemoteShowSummary>> done) {
            if (std::exception_ptr error = failureOf(done)) {
                if (isExpiredSession(error))
                    signOut();
                else
                    fail(error, QStringLiteral("処理に失敗しました"));
            } else {
                setShows(done.result());
            }
            setLoadingShows(false);
            promise->finish();
        });
    return promise->future();
}

QFuture<void> HostingStore::signIn(const QString& identityToken)
{
    setBusy(true);
    auto promise = startPromise<void>();
    whenDone(
        this, HostingAPI::signInWithApple(identityToken), [this, promise](QFuture<QString> done) {
            if (std::exception_ptr error = failureOf(done)) {
                fail(error, QStringLiteral("サインインできませんでした"));
                setBusy(false);
                promise->finish();
                return;
            }
            const QString token = done.result();
            whenDone(this, HostingAPI::storeSessionToken(token),
                [this, promise, token](QFuture<void> stored) {
                    if (std::exception_ptr error = failureOf(stored);
                        error && SecretStore::isLocked(error)) {
                        // Nothing is kept where the token cannot be stored safely.
                        m_keyringLocked = true;
                        fail(error, QStringLiteral("サインインできませんでした"));
                        setBusy(false);
                        promise->finish();
                        return;
                    }
                    m_keyringLocked = false;
                    setSessionToken(token);
                    whenDone(this, refreshShows(), [this, promise](QFuture<void>) {
                        setBusy(false);
                        promise->finish();
                    });
                });
        });
    return promise->future();
}

void HostingStore::signOut()
{
    HostingAPI::deleteSessionToken();
    setSessionToken(std::nullopt);
    setShows({});
    deleteShowsCache();
}
