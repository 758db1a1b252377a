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

#include <functional>
#include <memory>

using testsupport::waitFor;
using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;

namespace
{

using Operation = std::function<QFuture<void>(HostingStore&)>;

template <typename T> QFuture<void> done(QFuture<T> f)
{
    return QFuture<void>(f);
}

QJsonObject bodyOf(const Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace

Q_DECLARE_METATYPE(Operation)

class TestHostingShowOperations : public QObject
{
    Q_OBJECT
    FakeHostingService m_service;
    Defaults m_defaults;
    std::unique_ptr<HostingStore> m_store;

    FakeHttpServer& server() { return m_service.server(); }

    template <typename T> T await(QFuture<T> f)
    {
        [&] { QVERIFY(waitFor(f)); }();
        if constexpr (!std::is_void_v<T>)
            return f.result();
    }

    QList<Request> sent(const QByteArray& method)
    {
        QList<Request> out;
        for (const Request& r : server().requests()) {
            if (r.method == method)
                out.append(r);
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_service.configure(m_defaults);
        QFile audio(testsupport::environmentRoot() + QStringLiteral("/ep.m4a"));
        QVERIFY(audio.open(QIODevice::WriteOnly));
        audio.write(QByteArray(1000, 'a'));
    }
    void init()
    {
        m_service.reset();
        m_defaults.remove(QStringLiteral("rssListingConsent"));
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
        m_store = std::make_unique<HostingStore>(m_defaults);
        QVERIFY(testsupport::waitFor(m_store->loaded()));
        await(m_store->refreshShows());
        server().clearLog();
    }

    // Slugs and ids each stay one path segment, also where they hold "/" or spaces.
    void pathsCarryEncodedSegments_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("updateEpisode id with slash and space") << Operation([](HostingStore& s) {
            return done(s.updateEpisode(QStringLiteral("my-show"), QStringLiteral("a/b c"),
                QStringLiteral("t"), QStringLiteral("n")));
        }) << QByteArray("PATCH") << QByteArray("/api/v1/shows/my-show/episodes/a%2Fb%20c");
        QTest::newRow("updateEpisode plain id") << Operation([](HostingStore& s) {
            return done(s.updateEpisode(QStringLiteral("my-show"), QStringLiteral("A-1._~"),
                QStringLiteral("t"), QStringLiteral("n")));
        }) << QByteArray("PATCH") << QByteArray("/api/v1/shows/my-show/episodes/A-1._~");
        QTest::newRow("updateShow slug with slash") << Operation([](HostingStore& s) {
            return done(s.updateShow(QStringLiteral("../me"), QJsonObject {}));
        }) << QByteArray("PATCH") << QByteArray("/api/v1/shows/..%2Fme");
        QTest::newRow("publish slug with space") << Operation([](HostingStore& s) {
            RemoteShowSummary show;
            show.slug = QStringLiteral("a b");
            return s.publish(testsupport::environmentRoot() + QStringLiteral("/ep.m4a"), show,
                QStringLiteral("t"), QString(), 1.0, {}, std::nullopt);
        }) << QByteArray("POST") << QByteArray("/api/v1/shows/a%20b/episodes");
    }
    void pathsCarryEncodedSegments()
    {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        await(operation(*m_store));
        QVERIFY(!sent(method).isEmpty());
        QCOMPARE(sent(method).last().path, path);
    }

    void createShowWithoutConsentSwitchesTheListingOff()
    {
        const auto created = await(m_store->createShow(QStringLiteral("new-show"),
            QStringLiteral("新番組"), QStringLiteral("説明"), QStringLiteral("山田")));
        QVERIFY(created);
        QVERIFY(created->radioZorvaiOptIn);
        QCOMPARE(created->role, std::optional<QString>(QStringLiteral("owner")));
        QCOMPARE(created->episodeCount, 0);
        QCOMPARE(created->feedURL, server().baseUrl() + QStringLiteral("/feed/new-show.xml"));

        const QList<Request> requests = server().requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].path, QByteArray("/api/v1/shows"));
        QCOMPARE(bodyOf(requests[0]),
            (QJsonObject { { QStringLiteral("slug"), QStringLiteral("new-show") },
                { QStringLiteral("title"), QStringLiteral("新番組") },
                { QStringLiteral("description"), QStringLiteral("説明") },
                { QStringLiteral("author"), QStringLiteral("山田") } }));
        QCOMPARE(requests[1].method, QByteArray("PATCH"));
        QCOMPARE(requests[1].path, QByteArray("/api/v1/shows/new-show"));
        QCOMPARE(requests[1].body, QByteArray(R"({"radioZorvaiOptIn":false})"));

        QCOMPARE(m_store->shows().size(), 2);
        QVERIFY(!m_store->shows().last().radioZorvaiOptIn);
        HostingStore reread(m_defaults);
        QVERIFY(testsupport::waitFor(reread.loaded()));
        QVERIFY(!reread.shows().last().radioZorvaiOptIn);
        QVERIFY(!m_store->isBusy());
    }

    void createShowWithConsentKeepsTheListing()
    {
        m_defaults.setBool(QStringLiteral("rssListingConsent"), true);
        const auto created = await(m_store->createShow(
            QStringLiteral("new-show"), QStringLiteral("新番組"), QString(), QString()));
        QVERIFY(created);
        QCOMPARE(server().requests().size(), 1);
        QVERIFY(m_store->shows().last().radioZorvaiOptIn);
    }

    void createShowFailureAddsNothing()
    {
        server().route("POST", "/api/v1/shows", Response::json(409, R"({"message":"taken"})"));
        QVERIFY(!await(m_store->createShow(QStringLiteral("x"), QStringLiteral("x"), {}, {})));
        QCOMPARE(m_store->shows().size(), 1);
        QCOMPARE(m_store->lastError()->title, QStringLiteral("処理に失敗しました"));
        QVERIFY(!m_store->isBusy());
    }

    void joiningAKnownShowKeepsTheList()
    {
        const QList<RemoteShowSummary> before = m_store->shows();
        QJsonArray shows = m_service.shows;
        QJsonObject changed = shows.first().toObject();
        changed.insert(QStringLiteral("role"), QStringLiteral("member"));
        m_service.shows = QJsonArray { changed };
        QVERIFY(await(m_store->joinShow(QStringLiteral("INVITE"))));
        QCOMPARE(m_store->shows(), before);
        QVERIFY(!m_store->isBusy());
    }

    void importAppendsEvenTwice()
    {
        QSignalSpy status(m_store.get(), &HostingStore::statusTextChanged);
        const QString rss = QStringLiteral("https://example.com/feed.xml");
        QVERIFY(await(m_store->importShow(rss, QStringLiteral("old"))));
        QVERIFY(await(m_store->importShow(rss, QStringLiteral("old"))));
        QCOMPARE(m_store->shows().size(), 3);
        QCOMPARE(m_store->shows()[1].slug, m_store->shows()[2].slug);
        QCOMPARE(status.size(), 4);
        QVERIFY(m_store->statusText().isEmpty());
    }

    void updateShowChangesOnlyTitleAndArtwork_data()
    {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("artwork");
        const QString old = QStringLiteral("わたしの番組");
        QTest::newRow("description only")
            << QJsonObject { { QStringLiteral("description"), QStringLiteral("新しい説明") } }
            << old << std::optional<QString>();
        QTest::newRow("title not a string")
            << QJsonObject { { QStringLiteral("title"), 5 } } << old << std::optional<QString>();
        QTest::newRow("title and artwork")
            << QJsonObject { { QStringLiteral("title"), QStringLiteral("改題") },
                   { QStringLiteral("artworkURL"), QStringLiteral("https://a.example/x.png") } }
            << QStringLiteral("改題")
            << std::optional<QString>(QStringLiteral("https://a.example/x.png"));
    }
    void updateShowChangesOnlyTitleAndArtwork()
    {
        QFETCH(QJsonObject, fields);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, artwork);
        QVERIFY(await(m_store->updateShow(QStringLiteral("my-show"), fields)));
        QCOMPARE(bodyOf(sent("PATCH").last()), fields);
        QCOMPARE(m_store->shows().first().title, title);
        QCOMPARE(m_store->shows().first().artworkURL, artwork);
    }

    void listingSwitchFindsTheShowBySlug()
    {
        RemoteShowSummary stale = m_store->shows().first();
        stale.title = QStringLiteral("古い題");
        await(m_store->setRadioZorvaiOptIn(stale, true));
        QVERIFY(m_store->shows().first().radioZorvaiOptIn);
        QCOMPARE(m_store->shows().first().title, QStringLiteral("わたしの番組"));
    }

    void deletingRefreshesAndChangingDoesNot()
    {
        QVERIFY(await(m_store->deleteEpisode(QStringLiteral("my-show"), QStringLiteral("ep-1"))));
        QCOMPARE(server().requestsTo("/api/v1/me").size(), 1);
        server().clearLog();
        QVERIFY(await(m_store->updateEpisode(QStringLiteral("my-show"), QStringLiteral("ep-2"),
            QStringLiteral("新しい題"), QStringLiteral("メモ"))));
        QCOMPARE(server().requestsTo("/api/v1/me").size(), 0);
        const QList<RemoteEpisode> episodes
            = await(m_store->loadEpisodes(QStringLiteral("my-show")));
        QCOMPARE(episodes.size(), 1);
        QCOMPARE(episodes.first().title, QStringLiteral("新しい題"));
        QCOMPARE(episodes.first().notes, std::optional<QString>(QStringLiteral("メモ")));
    }

    void readsAndTeam()
    {
        QCOMPARE(await(m_store->loadShowDetail(QStringLiteral("my-show")))->author,
            QStringLiteral("山田"));
        QCOMPARE(await(m_store->loadMembers(QStringLiteral("my-show"))),
            (QStringList { QStringLiteral("user-1"), QStringLiteral("user-2") }));
        QCOMPARE(await(m_store->createInvite(QStringLiteral("my-show"))),
            std::optional<QString>(QStringLiteral("INVITE-my-show")));
        QVERIFY(await(m_store->removeMember(QStringLiteral("my-show"), QStringLiteral("user-2"))));
        QVERIFY(!m_store->lastError());
    }

    // Failures set lastError (none for the team list) and never sign out, even on 401.
    void failuresKeepTheSession_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<bool>("reported");
        const QString slug = QStringLiteral("my-show");
        QTest::newRow("loadShowDetail")
            << Operation([slug](HostingStore& s) { return done(s.loadShowDetail(slug)); }) << true;
        QTest::newRow("loadEpisodes")
            << Operation([slug](HostingStore& s) { return done(s.loadEpisodes(slug)); }) << true;
        QTest::newRow("loadMembers")
            << Operation([slug](HostingStore& s) { return done(s.loadMembers(slug)); }) << false;
        QTest::newRow("deleteEpisode") << Operation([slug](HostingStore& s) {
            return done(s.deleteEpisode(slug, QStringLiteral("ep-1")));
        }) << true;
        QTest::newRow("removeMember") << Operation([slug](HostingStore& s) {
            return done(s.removeMember(slug, QStringLiteral("me")));
        }) << true;
    }
    void failuresKeepTheSession()
    {
        QFETCH(Operation, operation);
        QFETCH(bool, reported);
        m_service.sessionToken = QStringLiteral("expired"); // every call answers 401
        await(operation(*m_store));
        QVERIFY(m_store->sessionToken());
        QCOMPARE(m_store->shows().size(), 1);
        QCOMPARE(m_store->lastError().has_value(), reported);
        if (reported)
            QCOMPARE(m_store->lastError()->title, QStringLiteral("処理に失敗しました"));
        QCOMPARE(server().requestsTo("/api/v1/me").size(), 0);
    }

    void withoutSessionNoRequest()
    {
        m_store->signOut();
        server().clearLog();
        QVERIFY(!await(m_store->joinShow(QStringLiteral("x"))));
        QVERIFY(!await(m_store->createShow(QStringLiteral("x"), QStringLiteral("x"), {}, {})));
        QVERIFY(await(m_store->loadEpisodes(QStringLiteral("my-show"))).isEmpty());
        QVERIFY(!await(
            m_store->updateEpisode(QStringLiteral("my-show"), QStringLiteral("ep-1"), {}, {})));
        QCOMPARE(server().requests().size(), 0);
        QVERIFY(!m_store->isBusy());
    }
};

QUILTRA_TEST_MAIN(TestHostingShowOperations)
#include "tst_HostingShowOperations.moc"
