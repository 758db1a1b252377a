#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>

#include <memory>

using testsupport::waitFor;
using Response = FakeHttpServer::Response;

namespace
{

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keys in the order the writer puts them, so the file compares byte for byte.
const QByteArray kCachedShow = "[{\"episodeCount\":3,\"feedURL\":\"https:/"
                               "/f.example/a.xml\","
                               "\"radioZorvaiOptIn\":true,\"slug\":\"a\",\"title\":\"A\"}]";

} // namespace

class TestHostingStore : public QObject
{
    Q_OBJECT
    FakeHostingService m_service;
    Defaults m_defaults;

    FakeHttpServer& server() { return m_service.server(); }
    const QString m_token = QStringLiteral("session-token-1");

    std::unique_ptr<HostingStore> signedInStore()
    {
        HostingAPI::saveSessionToken(m_token);
        auto store = std::make_unique<HostingStore>(m_defaults);
        [&] { QVERIFY(waitFor(store->loaded())); }();
        return store;
    }

    template <typename T> T await(QFuture<T> f)
    {
        [&] { QVERIFY(waitFor(f)); }();
        if constexpr (!std::is_void_v<T>)
            return f.result();
    }

    qsizetype requestsTo(const QByteArray& method, const QByteArray& path)
    {
        qsizetype n = 0;
        for (const FakeHttpServer::Request& r : server().requests())
            n += r.method == method && r.path == path;
        return n;
    }

private Q_SLOTS:
    void initTestCase() { m_service.configure(m_defaults); }
    void init()
    {
        m_service.reset();
        HostingAPI::deleteSessionToken();
        HostingStore::deleteShowsCache();
        m_defaults.remove(QStringLiteral("rssListingConsent"));
    }

    // The cache is read once at creation, only when signed in, and written straight back.
    void creationReadsTheCache_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<int>("shows");
        QTest::addColumn<QByteArray>("fileAfter");

        QByteArray noFeed = kCachedShow;
        noFeed.replace("\"feedURL\":\"https:/"
                       "/f.example/a.xml\",",
            "");
        QTest::newRow("valid cache") << true << kCachedShow << 1 << kCachedShow;
        QTest::newRow("one show without feedURL") << true << noFeed << 0 << QByteArray("[]");
        QTest::newRow("not JSON") << true << QByteArray("[{") << 0 << QByteArray("[]");
        QTest::newRow("no file") << true << QByteArray() << 0 << QByteArray("[]");
        QTest::newRow("signed out") << false << kCachedShow << 0 << kCachedShow;
    }
    void creationReadsTheCache()
    {
        QFETCH(bool, signedIn);
        QFETCH(QByteArray, file);
        QFETCH(int, shows);
        QFETCH(QByteArray, fileAfter);
        if (!file.isEmpty())
            writeFile(HostingStore::showsCachePath(), file);
        if (signedIn)
            HostingAPI::saveSessionToken(m_token);
        HostingStore store(m_defaults);
        QVERIFY(waitFor(store.loaded()));
        QCOMPARE(store.sessionToken().has_value(), signedIn);
        QCOMPARE(store.shows().size(), shows);
        QCOMPARE(readFile(HostingStore::showsCachePath()), fileAfter);
        QCOMPARE(server().requests().size(), 0);
    }

    void cacheLeavesOutAbsentOptionals()
    {
        auto store = signedInStore();
        RemoteShowSummary show;
        show.slug = QStringLiteral("a");
        show.title = QStringLiteral("A");
        show.feedURL = QStringLiteral("https://f.example/a.xml");
        show.role = QStringLiteral("member");
        store->setShows({ show });
        const QByteArray bytes = readFile(HostingStore::showsCachePath());
        QVERIFY(!bytes.contains('\n'));
        QVERIFY(bytes.contains(R"("role":"member")"));
        QVERIFY(!bytes.contains("artworkURL"));
        QVERIFY(!bytes.contains("null"));
        HostingStore again(m_defaults);
        QVERIFY(waitFor(again.loaded()));
        QCOMPARE(again.shows(), store->shows());
    }

    void refreshReplacesTheList()
    {
        auto store = signedInStore();
        QSignalSpy loading(store.get(), &HostingStore::isLoadingShowsChanged);
        await(store->refreshShows());
        QCOMPARE(loading.size(), 2);
        QVERIFY(!store->isLoadingShows());
        QCOMPARE(store->shows().size(), 1);
        QCOMPARE(store->shows().first().slug, QStringLiteral("my-show"));
        QVERIFY(readFile(HostingStore::showsCachePath()).contains(R"("slug":"my-show")"));
    }

    void refreshWithoutTokenDoesNothing()
    {
        HostingStore store(m_defaults);
        QSignalSpy loading(&store, &HostingStore::isLoadingShowsChanged);
        await(store.refreshShows());
        QCOMPARE(loading.size(), 0);
        QCOMPARE(server().requests().size(), 0);
    }

    // Only 401 ends the session; other failures keep it and show an error.
    void refreshFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("401") << 401 << true;
        QTest::newRow("403") << 403 << false;
        QTest::newRow("500") << 500 << false;
    }
    void refreshFailures()
    {
        QFETCH(int, status);
        QFETCH(bool, signedOut);
        writeFile(HostingStore::showsCachePath(), kCachedShow);
        auto store = signedInStore();
        server().route("GET", "/api/v1/me", Response::json(status, R"({"message":"no"})"));
        await(store->refreshShows());
        QVERIFY(!store->isLoadingShows());
        QCOMPARE(!store->sessionToken().has_value(), signedOut);
        QCOMPARE(!HostingAPI::loadSessionToken().has_value(), signedOut);
        QCOMPARE(QFile::exists(HostingStore::showsCachePath()), !signedOut);
        QCOMPARE(store->shows().isEmpty(), signedOut);
        QCOMPARE(!store->lastError().has_value(), signedOut);
        if (!signedOut)
            QCOMPARE(store->lastError()->title, QStringLiteral("処理に失敗しました"));
    }

    void signInStoresTheTokenAndRefreshes()
    {
        HostingStore store(m_defaults);
        await(store.signIn(QStringLiteral("apple-identity-token")));
        QCOMPARE(store.sessionToken(), std::optional<QString>(m_token));
        QCOMPARE(HostingAPI::loadSessionToken(), std::optional<QString>(m_token));
        QCOMPARE(store.shows().size(), 1);
        QVERIFY(!store.isBusy());
    }

    void failedSignInKeepsTheSession()
    {
        HostingStore store(m_defaults);
        server().route("POST", "/api/v1/auth/apple", Response::json(400, R"({"message":"bad"})"));
        await(store.signIn(QStringLiteral("x")));
        QVERIFY(!store.sessionToken());
        QVERIFY(!store.isBusy());
        QCOMPARE(store.lastError()->title, QStringLiteral("サインインできませんでした"));
    }

    void signOutForgetsEverything()
    {
        auto store = signedInStore();
        await(store->refreshShows());
        store->signOut();
        QVERIFY(!store->sessionToken());
        QVERIFY(store->shows().isEmpty());
        QVERIFY(!QFile::exists(HostingStore::showsCachePath()));
        QVERIFY(!HostingAPI::loadSessionToken());
    }
};

QUILTRA_TEST_MAIN(TestHostingStore)
#include "tst_HostingStore.moc"
