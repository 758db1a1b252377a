/*
 * Checks the typed calls built on the hosting request layer: accounts, shows, templates, voices,
 * AI suggestions, generated audio and live slots. One table runs nearly all calls and compares the
 * method, path, token and body they send. The other cases replace single answers of the fake
 * service through answer() and look at how each call reads them. Two kinds of failure are kept
 * apart throughout: HostingAPIError for a bad status or an answer of the wrong shape, and
 * DecodingError for text or entries that cannot be decoded. Where a list is later written back, an
 * unreadable answer must fail and never pass for an empty list.
 */
#include "hosting/HostingAPIAI.h"
#include "hosting/HostingAPIAccount.h"
#include "hosting/HostingAPILive.h"
#include "hosting/HostingAPIUploads.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <functional>

using testsupport::failureOf;
using testsupport::waitFor;
using Response = FakeHttpServer::Response;

namespace {

using Call = std::function<QFuture<void>(const QString& token)>;

// Drops the result type so that calls with different results fit into one table column. The new
// future shares its state with the old one, so its end and its failure can still be seen.
template <typename T>
QFuture<void> done(QFuture<T> f)
{
    return QFuture<void>(f);
}

// Text that does not parse gives an empty object without any sign, so a typing error in a test
// body shows up later as a missing key.
QJsonObject obj(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// The creation time has whole seconds because fractions are lost on the way to the server. A
// template made here therefore compares equal after a round trip.
ShowTemplate showTemplate(const char* id, const char* name)
{
    ShowTemplate t;
    t.id = QString::fromLatin1(id);
    t.name = QString::fromUtf8(name);
    t.createdAt = QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC);
    t.backgroundImage = QByteArray("\x89PNG", 4);
    return t;
}

} // namespace

// Test data columns hold their values as QVariant, which needs the function type to be known to
// the meta-type system.
Q_DECLARE_METATYPE(Call)

class TestHostingCalls : public QObject {
    Q_OBJECT
    FakeHostingService m_service;
    // Equals the token that the fake service accepts and hands out at sign-in. A case that wants
    // an expired session changes the service's side, not this one.
    const QString m_token = QStringLiteral("session-token-1");

    FakeHttpServer& server() { return m_service.server(); }

    // Waits for the future and returns its result. QVERIFY expands to a plain return, which does
    // not compile in a function that returns a value, hence the lambda around it. If the call
    // failed, result() throws.
    template <typename T>
    T ok(QFuture<T> f)
    {
        [&] { QVERIFY(waitFor(f)); }();
        return f.result();
    }

    // Returns the kind of a HostingAPIError. After a success or another type of error it returns
    // -1, which matches none of the kinds the cases compare with. The status is written just when
    // such an error was found, so otherwise the caller's old value stays.
    template <typename T>
    HostingAPIError::Kind httpFailure(QFuture<T> f, int* status = nullptr)
    {
        [&] { QVERIFY(waitFor(f)); }();
        const auto e = failureOf<HostingAPIError>(f);
        if (!e)
            return HostingAPIError::Kind(-1);
        if (status)
            *status = e->status();
        return e->kind();
    }

    // True just for a DecodingError; a HostingAPIError gives false, which keeps the two kinds of
    // failure apart in the cases below.
    template <typename T>
    bool decodingFailure(QFuture<T> f)
    {
        [&] { QVERIFY(waitFor(f)); }();
        return failureOf<DecodingError>(f).has_value();
    }

    // Takes the place of the service's own reply for one method and path. The path is given
    // without a leading slash, and a second call for the same path replaces the first.
    void answer(const QByteArray& method, const QByteArray& path, const QByteArray& body,
                int status = 200)
    {
        server().route(method, "/api/v1/" + path, Response::json(status, body));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Defaults defaults;
        m_service.configure(defaults);
    }
    // Cases change the service's token, voices and templates. The reset puts these back, so that
    // later cases can use m_token again.
    void init() { m_service.reset(); }

    void everyCallSendsItsRequest_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("authorized");
        QTest::addColumn<QByteArray>("body"); // empty: no body, no content type

        // The indexes 0 and 7 leave a gap on purpose: they are the caller's own numbers and must
        // be sent as they are, not renumbered by position.
        const QList<HostingAPI::TranscriptLine> lines{{0, QStringLiteral("こんにちは")},
                                                      {7, QStringLiteral("えーと")}};
        const QByteArray blocks = R"({"blocks":[{"index":0,"text":"こんにちは"},{"index":7,"text":"えーと"}]})";
        auto row = [](const char* name, Call call, const char* method, const char* path,
                      bool authorized, const QByteArray& body = QByteArray()) {
            QTest::newRow(name) << call << QByteArray(method) << QByteArray(path) << authorized
                                << body;
        };
        const QString slug = QStringLiteral("my-show");
        // The one call without a session: it ignores the token it is given, and the row expects no
        // authorization header.
        row("signInWithApple", [](const QString&) {
                return done(HostingAPI::signInWithApple(QStringLiteral("apple-id")));
            }, "POST", "/api/v1/auth/apple", false, R"({"identityToken":"apple-id"})");
        row("fetchShows", [](const QString& t) { return done(HostingAPI::fetchShows(t)); },
            "GET", "/api/v1/me", true);
        // Reads the same path as fetchShows. Each of the two picks its own part of the answer, as
        // accountAnswers shows.
        row("fetchUserInfo", [](const QString& t) { return done(HostingAPI::fetchUserInfo(t)); },
            "GET", "/api/v1/me", true);
        row("fetchVoices", [](const QString& t) { return done(HostingAPI::fetchVoiceObjects(t)); },
            "GET", "/api/v1/me/voices", true);
        // An empty list is still written out as a list, because this is how an account's voices
        // are cleared.
        row("saveVoices (none)", [](const QString& t) { return HostingAPI::saveVoices(t, {}); },
            "PUT", "/api/v1/me/voices", true, R"({"voices":[]})");
        row("saveVoices", [](const QString& t) {
                return HostingAPI::saveVoices(t, {obj(R"({"id":"A","name":"山田"})")});
            }, "PUT", "/api/v1/me/voices", true, R"({"voices":[{"id":"A","name":"山田"}]})");
        row("fetchShowTemplates", [slug](const QString& t) {
                return done(HostingAPI::fetchShowTemplates(t, slug));
            }, "GET", "/api/v1/shows/my-show/templates", true);
        row("saveShowTemplates (none)", [slug](const QString& t) {
                return HostingAPI::saveShowTemplates(t, slug, {});
            }, "PUT", "/api/v1/shows/my-show/templates", true, R"({"templates":[]})");
        row("createInvite", [slug](const QString& t) { return done(HostingAPI::createInvite(t, slug)); },
            "POST", "/api/v1/shows/my-show/invites", true);
        row("joinShow", [](const QString& t) {
                return done(HostingAPI::joinShow(t, QStringLiteral("INVITE-my-show")));
            }, "POST", "/api/v1/shows/join", true, R"({"code":"INVITE-my-show"})");
        row("fetchShowTeam", [slug](const QString& t) { return done(HostingAPI::fetchShowTeam(t, slug)); },
            "GET", "/api/v1/shows/my-show", true);
        // The slash inside the id becomes %2F, so the id stays one path segment and cannot name a
        // different resource.
        row("removeMember (encoded id)", [slug](const QString& t) {
                return HostingAPI::removeMember(t, slug, QStringLiteral("a/b c"));
            }, "DELETE", "/api/v1/shows/my-show/members/a%2Fb%20c", true);
        row("removeMember (plain id)", [slug](const QString& t) {
                return HostingAPI::removeMember(t, slug, QStringLiteral("user-2"));
            }, "DELETE", "/api/v1/shows/my-show/members/user-2", true);
        // The slug is encoded as a whole. "../me" goes out as ..%2Fme below shows/, where it can
        // only be an unknown show.
        row("slug is one segment", [](const QString& t) {
                return done(HostingAPI::fetchShowDetail(t, QStringLiteral("../me")));
            }, "GET", "/api/v1/shows/..%2Fme", true);
        row("setRadioZorvaiOptIn", [slug](const QString& t) {
                return HostingAPI::setRadioZorvaiOptIn(t, slug, true);
            }, "PATCH", "/api/v1/shows/my-show", true, R"({"radioZorvaiOptIn":true})");
        row("fetchShowDetail", [slug](const QString& t) { return done(HostingAPI::fetchShowDetail(t, slug)); },
            "GET", "/api/v1/shows/my-show", true);
        row("fetchEpisodes", [slug](const QString& t) { return done(HostingAPI::fetchEpisodes(t, slug)); },
            "GET", "/api/v1/shows/my-show", true);
        row("deleteEpisode", [slug](const QString& t) {
                return HostingAPI::deleteEpisode(t, slug, QStringLiteral("ep-1"));
            }, "DELETE", "/api/v1/shows/my-show/episodes/ep-1", true);
        row("importShow", [](const QString& t) {
                return done(HostingAPI::importShow(t, QStringLiteral("https://old.example.com/rss"),
                                                   QStringLiteral("old-show")));
            }, "POST", "/api/v1/shows/import", true,
            "{\"rssURL\":\"https://old.example.com/rss\",\"slug\":\"old-show\"}");
        row("suggestTopics", [lines](const QString& t) { return done(HostingAPI::suggestTopics(t, lines)); },
            "POST", "/api/v1/ai/topics", true, blocks);
        // Having no lines is no reason to skip the request; the empty list of blocks is sent.
        row("suggestCuts (no lines)", [](const QString& t) { return done(HostingAPI::suggestCuts(t, {})); },
            "POST", "/api/v1/ai/cuts", true, R"({"blocks":[]})");
        row("planTopics", [](const QString& t) {
                return done(HostingAPI::planTopics(t, QStringLiteral("旅の話"),
                                                   {QStringLiteral("京都")}, 6));
            }, "POST", "/api/v1/ai/plan", true,
            R"({"concept":"旅の話","count":6,"existing":["京都"]})");
        row("generateAudio", [](const QString& t) {
                return done(HostingAPI::generateAudio(t, QStringLiteral("bgm"),
                                                      QStringLiteral("静かなピアノ"), 12.5));
            }, "POST", "/api/v1/ai/generate-audio", true,
            R"({"durationSec":12.5,"kind":"bgm","prompt":"静かなピアノ"})");
        // The local file does not exist, yet a request is recorded: the call asks for an upload
        // token before it needs the file. The future itself may fail, which this table does not
        // look at.
        row("uploadBlob (client token first)", [](const QString& t) {
                return done(HostingAPI::uploadBlob(t, QStringLiteral("/nonexistent"),
                                                   QStringLiteral("audio/mp4"),
                                                   QStringLiteral("audio/AB12.m4a")));
            }, "POST", "/api/v1/upload", true, QByteArray()); // body checked in its own test
        row("fetchLiveOnboarding", [](const QString& t) { return done(HostingAPI::fetchLiveOnboarding(t)); },
            "GET", "/api/v1/live/onboarding", true);
        // The caller passes just the name. The agreement to the guidelines is added to the body by
        // the call itself, so it must not be made before the user has agreed.
        row("submitLiveOnboarding", [](const QString& t) {
                return done(HostingAPI::submitLiveOnboarding(t, QStringLiteral("やまだ")));
            }, "POST", "/api/v1/live/onboarding", true,
            R"({"agreeGuidelines":true,"displayName":"やまだ"})");
        row("fetchLiveSlots", [](const QString& t) { return done(HostingAPI::fetchLiveSlots(t)); },
            "GET", "/api/v1/live/slots", true);
        row("fetchLiveReservations", [](const QString& t) { return done(HostingAPI::fetchLiveReservations(t)); },
            "GET", "/api/v1/live/reservations", true);
        // The argument left as nullopt has no key in the body at all, not even a null. The next
        // row leaves out all three optional values and sends the start time alone.
        row("bookLiveSlot (only given keys)", [](const QString& t) {
                return done(HostingAPI::bookLiveSlot(t, QStringLiteral("2024-05-01T11:00:00Z"),
                                                     QStringLiteral("朝の放送"), std::nullopt,
                                                     QStringLiteral("my-show")));
            }, "POST", "/api/v1/live/reservations", true,
            R"({"showSlug":"my-show","slotStartUTC":"2024-05-01T11:00:00Z","title":"朝の放送"})");
        row("bookLiveSlot (start only)", [](const QString& t) {
                return done(HostingAPI::bookLiveSlot(t, QStringLiteral("2024-05-01T11:00:00Z"),
                                                     std::nullopt, std::nullopt, std::nullopt));
            }, "POST", "/api/v1/live/reservations", true,
            R"({"slotStartUTC":"2024-05-01T11:00:00Z"})");
        row("fetchGoLiveInfo", [](const QString& t) {
                return done(HostingAPI::fetchGoLiveInfo(t, QStringLiteral("res-1")));
            }, "GET", "/api/v1/live/reservations/res-1", true);
        row("cancelLiveReservation", [](const QString& t) {
                return HostingAPI::cancelLiveReservation(t, QStringLiteral("res 1/x"));
            }, "DELETE", "/api/v1/live/reservations/res%201%2Fx", true);
    }
    void everyCallSendsItsRequest()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(bool, authorized);
        QFETCH(QByteArray, body);
        QFuture<void> f = call(m_token);
        QVERIFY(waitFor(f));
        QVERIFY(!server().requests().isEmpty());
        // Takes the first request because a call may send more than one. That the call ends well
        // is not asked here, so a row can pass with a failed future.
        const FakeHttpServer::Request sent = server().requests().first();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // A header that was not sent reads as an empty array, so this line also proves that a call
        // without a session sends none.
        QCOMPARE(sent.header("authorization"),
                 authorized ? QByteArray("Bearer session-token-1") : QByteArray());
        if (path == "/api/v1/upload")
            return;
        QCOMPARE(sent.header("content-type"),
                 body.isEmpty() ? QByteArray() : QByteArray("application/json"));
        if (body.isEmpty())
            QVERIFY(sent.body.isEmpty());
        else
            QCOMPARE(QJsonDocument::fromJson(sent.body), QJsonDocument::fromJson(body));
    }

    void expiredSessionIsA401()
    {
        // The service now expects another token, which makes m_token stale without any change on
        // the client's side.
        m_service.sessionToken = QStringLiteral("renewed");
        int status = 0;
        QCOMPARE(httpFailure(HostingAPI::fetchShows(m_token), &status), HostingAPIError::Kind::Http);
        QCOMPARE(status, 401);
        // A list of templates that came back empty here could be saved over the team's templates,
        // so the refusal has to reach the caller as a 401.
        auto f = HostingAPI::fetchShowTemplates(m_token, QStringLiteral("my-show"));
        QCOMPARE(httpFailure(f, &status), HostingAPIError::Kind::Http); // not an empty list
        QCOMPARE(status, 401);
    }

    void serverMessagesReachTheCaller()
    {
        answer("POST", "shows/join", R"({"error":{"code":"invite_expired"}})", 410);
        auto f = HostingAPI::joinShow(m_token, QStringLiteral("OLD"));
        QVERIFY(waitFor(f));
        const auto e = failureOf<HostingAPIError>(f);
        QVERIFY(e);
        // message() is the complete sentence with the status, while serverMessage() holds the
        // server's own words alone, so a caller can compare them with known codes.
        QCOMPARE(e->message(), QStringLiteral("サーバーエラー(410): invite_expired"));
        QCOMPARE(e->serverMessage(), QStringLiteral("invite_expired"));
    }

    void signIn()
    {
        QCOMPARE(ok(HostingAPI::signInWithApple(QStringLiteral("x"))), QStringLiteral("session-token-1"));
        // A token of the wrong type, a missing one and an array at the top are all readable JSON
        // of the wrong shape, so they count as invalid responses. The last answer of the case is
        // not JSON at all and fails in decoding.
        answer("POST", "auth/apple", R"({"token":42})");
        QCOMPARE(httpFailure(HostingAPI::signInWithApple(QStringLiteral("x"))),
                 HostingAPIError::Kind::InvalidResponse);
        answer("POST", "auth/apple", R"({"session":"abc"})");
        QCOMPARE(httpFailure(HostingAPI::signInWithApple(QStringLiteral("x"))),
                 HostingAPIError::Kind::InvalidResponse);
        answer("POST", "auth/apple", R"(["abc"])");
        QCOMPARE(httpFailure(HostingAPI::signInWithApple(QStringLiteral("x"))),
                 HostingAPIError::Kind::InvalidResponse);
        answer("POST", "auth/apple", "<html>");
        QVERIFY(decodingFailure(HostingAPI::signInWithApple(QStringLiteral("x"))));
    }

    void accountAnswers()
    {
        const QList<RemoteShowSummary> shows = ok(HostingAPI::fetchShows(m_token));
        QCOMPARE(shows.size(), 1);
        QCOMPARE(shows.first().slug, QStringLiteral("my-show"));
        QCOMPARE(shows.first().role, std::optional<QString>(QStringLiteral("owner")));
        // Five billion does not fit into 32 bits, so this fails if the limit is ever read or kept
        // as an int.
        QCOMPARE(ok(HostingAPI::fetchUserInfo(m_token)).storageLimit, qint64(5000000000));

        // Each call requires just the part it returns. Without "shows" the list of shows fails,
        // while the user data from the very same answer can still be read.
        answer("GET", "me", R"({"user":{"sub":"u","storageUsed":1,"storageLimit":2}})");
        QCOMPARE(httpFailure(HostingAPI::fetchShows(m_token)), HostingAPIError::Kind::InvalidResponse);
        QCOMPARE(ok(HostingAPI::fetchUserInfo(m_token)).sub, QStringLiteral("u"));

        answer("GET", "me", R"({"shows":"my-show"})");
        QCOMPARE(httpFailure(HostingAPI::fetchShows(m_token)), HostingAPIError::Kind::InvalidResponse);

        // An object in place of the list ends as a DecodingError, whereas the string above was an
        // invalid response.
        answer("GET", "me", R"({"shows":{"slug":"s"}})");
        QVERIFY(decodingFailure(HostingAPI::fetchShows(m_token)));
    }

    void oneBadSummaryFailsTheWholeList()
    {
        // The second show lacks "feedURL". The first one is complete but is not returned alone,
        // since a shortened list would look as if a show had vanished. The error names the missing
        // key.
        answer("GET", "me", R"({"shows":[
            {"slug":"a","title":"A","episodeCount":1,"radioZorvaiOptIn":true,"feedURL":"f"},
            {"slug":"b","title":"B","episodeCount":1,"radioZorvaiOptIn":true}]})");
        auto f = HostingAPI::fetchShows(m_token);
        QVERIFY(waitFor(f));
        const auto e = failureOf<DecodingError>(f);
        QVERIFY(e);
        QCOMPARE(e->key(), QStringLiteral("feedURL"));
    }

    void showAnswers()
    {
        QCOMPARE(ok(HostingAPI::fetchShowTeam(m_token, QStringLiteral("my-show"))),
                 QStringList({QStringLiteral("user-1"), QStringLiteral("user-2")}));
        const QList<RemoteEpisode> episodes =
            ok(HostingAPI::fetchEpisodes(m_token, QStringLiteral("my-show")));
        QCOMPARE(episodes.size(), 2);
        QCOMPARE(episodes[1].external, std::optional<bool>(true));
        QCOMPARE(ok(HostingAPI::fetchShowDetail(m_token, QStringLiteral("my-show"))).author,
                 QStringLiteral("山田"));
        QCOMPARE(ok(HostingAPI::createInvite(m_token, QStringLiteral("my-show"))),
                 QStringLiteral("INVITE-my-show"));
        QCOMPARE(ok(HostingAPI::importShow(m_token, QStringLiteral("https://x/rss"),
                                           QStringLiteral("new")))
                     .slug,
                 QStringLiteral("new"));

        // The same answer is read in two ways: a show without "members" has an empty team, but a
        // show without "episodes" is an invalid response.
        answer("GET", "shows/bare", R"({"show":{"slug":"bare"}})");
        QCOMPARE(ok(HostingAPI::fetchShowTeam(m_token, QStringLiteral("bare"))), QStringList());
        QCOMPARE(httpFailure(HostingAPI::fetchEpisodes(m_token, QStringLiteral("bare"))),
                 HostingAPIError::Kind::InvalidResponse);

        // One entry that is not a string empties the whole team list; "a" is not kept on its own.
        answer("GET", "shows/mixed", R"({"show":{"members":["a",3]}})");
        QCOMPARE(ok(HostingAPI::fetchShowTeam(m_token, QStringLiteral("mixed"))), QStringList());

        // Here "show" itself is missing, so the leniency about members does not apply and both
        // calls fail.
        answer("GET", "shows/none", R"({"shows":{}})");
        QCOMPARE(httpFailure(HostingAPI::fetchShowTeam(m_token, QStringLiteral("none"))),
                 HostingAPIError::Kind::InvalidResponse);
        QCOMPARE(httpFailure(HostingAPI::fetchEpisodes(m_token, QStringLiteral("none"))),
                 HostingAPIError::Kind::InvalidResponse);

        answer("POST", "shows/import", R"({"show":"new"})");
        QCOMPARE(httpFailure(HostingAPI::importShow(m_token, QStringLiteral("u"), QStringLiteral("s"))),
                 HostingAPIError::Kind::InvalidResponse);
    }

    void changesSucceedOnEmptyAnswers()
    {
        // The method for each route is worked out from the path: an ending of "my-show" means
        // PATCH, "voices" means PUT, and the episode path is left with DELETE.
        for (const QByteArray& path : {QByteArray("shows/my-show"), QByteArray("me/voices"),
                                       QByteArray("shows/my-show/episodes/ep-9")}) {
            Response r;
            r.status = 204;
            server().route(path.endsWith("my-show") ? "PATCH" : path.contains("voices") ? "PUT" : "DELETE",
                           "/api/v1/" + path, r);
        }
        // All three calls are started before the first wait, so they are under way together. A 204
        // has no body, so none of them may try to parse the answer as JSON.
        auto patch = HostingAPI::setRadioZorvaiOptIn(m_token, QStringLiteral("my-show"), false);
        auto save = HostingAPI::saveVoices(m_token, {});
        auto remove = HostingAPI::deleteEpisode(m_token, QStringLiteral("my-show"), QStringLiteral("ep-9"));
        QVERIFY(waitFor(patch) && waitFor(save) && waitFor(remove));
        QVERIFY(!testsupport::hasFailed(patch));
        QVERIFY(!testsupport::hasFailed(save));
        QVERIFY(!testsupport::hasFailed(remove));
    }

    void voices()
    {
        // The second object has no name. The reader refuses it and it is skipped, so "a" and "c"
        // remain in their order.
        m_service.voices = QJsonArray{obj(R"({"id":"1","name":"a"})"), obj(R"({"id":"2"})"),
                                      obj(R"({"id":"3","name":"c"})")};
        // The reader stands in for the voice profile's own: a name is required.
        std::function<std::optional<QString>(const QJsonObject&)> read =
            [](const QJsonObject& o) -> std::optional<QString> {
            if (!o.value(QStringLiteral("name")).isString())
                return std::nullopt;
            return o.value(QStringLiteral("name")).toString();
        };
        QCOMPARE(ok(HostingAPI::fetchVoices<QString>(m_token, read)),
                 QList<QString>({QStringLiteral("a"), QStringLiteral("c")}));

        // A list that is present but empty is a valid answer and gives no voices, unlike the
        // broken lists of the next case.
        m_service.voices = QJsonArray{};
        QCOMPARE(ok(HostingAPI::fetchVoices<QString>(m_token, read)), QList<QString>());
    }

    // A list that does not read never passes for an empty one: a save that follows
    // would replace the account's voices with fewer.
    void unreadableVoiceListFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        // An entry that is not an object fails the whole call, while an object the reader refuses
        // is just left out, as in the case above.
        QTest::newRow("a number among the objects") << QByteArray(R"({"voices":[{"id":"1","name":"a"},5]})");
        QTest::newRow("not a list") << QByteArray(R"({"voices":{"id":"1"}})");
        QTest::newRow("missing") << QByteArray("{}");
    }
    void unreadableVoiceListFails()
    {
        QFETCH(QByteArray, body);
        answer("GET", "me/voices", body);
        QCOMPARE(httpFailure(HostingAPI::fetchVoiceObjects(m_token)),
                 HostingAPIError::Kind::InvalidResponse);
    }

    void templatesTravelWithInternetDates()
    {
        const QString slug = QStringLiteral("my-show");
        ShowTemplate night = showTemplate("7D1B1E0A-0000-4000-8000-000000000001", "夜");
        // The 250 milliseconds are cut off when the time is written as text with whole seconds.
        // After the round trip this template has the same time as the other one.
        night.createdAt = night.createdAt.addMSecs(250); // fractions are not sent
        const ShowTemplate day = showTemplate("7D1B1E0A-0000-4000-8000-000000000002", "昼");
        auto save = HostingAPI::saveShowTemplates(m_token, slug, {night, day});
        QVERIFY(waitFor(save));
        const QJsonArray sent = QJsonDocument::fromJson(server().requests().last().body)
                                    .object().value(QStringLiteral("templates")).toArray();
        QCOMPARE(sent.size(), 2);
        const QJsonObject first = sent.first().toObject();
        QCOMPARE(first.value(QStringLiteral("createdAt")).toString(), QStringLiteral("2024-05-01T12:34:56Z"));
        QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("夜"));
        // Image bytes travel as Base64 text: the four bytes from showTemplate become eight
        // characters, two of them padding.
        QCOMPARE(first.value(QStringLiteral("backgroundImage")).toString(), QStringLiteral("iVBORw=="));

        const QList<ShowTemplate> back = ok(HostingAPI::fetchShowTemplates(m_token, slug));
        QCOMPARE(back.size(), 2);
        // Only the template with whole seconds can be compared as a whole. The other has lost its
        // fraction, so its id and time are checked singly.
        QCOMPARE(back[1], day);
        QCOMPARE(back[0].id, night.id);
        QCOMPARE(back[0].createdAt, day.createdAt);
    }

    void templatesThatDoNotDecodeFail_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<bool>("reads");
        QTest::newRow("internet date-time") << QStringLiteral("2024-05-01T12:34:56Z") << true;
        // 21:34:56 at +09:00 is the same moment as 12:34:56 UTC, so both readable rows share the
        // expected time at the end of the case.
        QTest::newRow("with an offset") << QStringLiteral("2024-05-01T21:34:56+09:00") << true;
        QTest::newRow("fractional seconds") << QStringLiteral("2024-05-01T12:34:56.5Z") << false;
        QTest::newRow("date only") << QStringLiteral("2024-05-01") << false;
    }
    void templatesThatDoNotDecodeFail()
    {
        QFETCH(QString, createdAt);
        QFETCH(bool, reads);
        // Starts from a complete template and changes just the date, so nothing else can be the
        // reason for a failure. The second template stays valid and shows that one bad entry fails
        // the list.
        QJsonObject first = HostingAPI::showTemplateToWire(showTemplate("7D1B1E0A-0000-4000-8000-000000000001", "a"));
        first.insert(QStringLiteral("createdAt"), createdAt);
        const QJsonObject second = HostingAPI::showTemplateToWire(showTemplate("7D1B1E0A-0000-4000-8000-000000000002", "b"));
        m_service.templates.insert(QStringLiteral("my-show"), QJsonArray{first, second});
        auto f = HostingAPI::fetchShowTemplates(m_token, QStringLiteral("my-show"));
        if (!reads) {
            QVERIFY(decodingFailure(f));
            return;
        }
        const QList<ShowTemplate> got = ok(f);
        QCOMPARE(got.size(), 2);
        QCOMPARE(got[0].createdAt, QDateTime(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC));
    }

    void unreadableTemplateListFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("missing") << QByteArray("{}");
        // Here the list itself has the wrong shape, which is an invalid response. An object in the
        // list that cannot be read as a template is a DecodingError instead.
        QTest::newRow("a number in the list") << QByteArray(R"({"templates":[1]})");
        QTest::newRow("not a list") << QByteArray(R"({"templates":"a"})");
    }
    void unreadableTemplateListFails()
    {
        QFETCH(QByteArray, body);
        answer("GET", "shows/my-show/templates", body);
        QCOMPARE(httpFailure(HostingAPI::fetchShowTemplates(m_token, QStringLiteral("my-show"))),
                 HostingAPIError::Kind::InvalidResponse);
    }

    // Publishing adds the local templates to the show's list as read; a list that was
    // not read is never replaced.
    void publishingAddsToTheTeamsTemplates_data()
    {
        QTest::addColumn<QByteArray>("onShow"); // empty: the team's two templates
        QTest::addColumn<bool>("sent");
        QTest::newRow("team's list read") << QByteArray() << true;
        QTest::newRow("empty list read") << QByteArray(R"({"templates":[]})") << true;
        QTest::newRow("list missing") << QByteArray("{}") << false;
        QTest::newRow("a template that does not decode")
            << QByteArray(R"({"templates":[{"id":"x","createdAt":"2024-05-01T12:34:56.5Z"}]})") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void publishingAddsToTheTeamsTemplates()
    {
        QFETCH(QByteArray, onShow);
        QFETCH(bool, sent);
        const QString slug = QStringLiteral("my-show");
        const ShowTemplate teamA = showTemplate("7D1B1E0A-0000-4000-8000-00000000000A", "チームA");
        const ShowTemplate teamB = showTemplate("7D1B1E0A-0000-4000-8000-00000000000B", "チームB");
        // The service holds these two templates in every row. A replaced answer covers just the
        // GET, so a PUT still changes this store and its contents show what was written.
        m_service.templates.insert(slug, QJsonArray{HostingAPI::showTemplateToWire(teamA),
                                                    HostingAPI::showTemplateToWire(teamB)});
        if (!onShow.isEmpty())
            answer("GET", "shows/my-show/templates", onShow);
        // Has the id of the team's B under another name, to show which copy wins when both sides
        // have the same template.
        ShowTemplate localB = teamB;
        localB.name = QStringLiteral("手元で変えたB");
        const ShowTemplate localC = showTemplate("7D1B1E0A-0000-4000-8000-00000000000C", "手元C");

        // Publishing first reads the show's list, adds to it and then writes the whole list back
        // with one PUT. The write must not happen if the read failed.
        auto f = HostingAPI::publishShowTemplates(m_token, slug, {localB, localC});
        QVERIFY(waitFor(f));
        int putCount = 0;
        for (const auto& r : server().requestsTo("/api/v1/shows/my-show/templates"))
            putCount += r.method == "PUT";
        if (!sent) {
            QVERIFY(testsupport::hasFailed(f));
            // Both checks matter: no PUT was sent, and the two templates of the team are still on
            // the server.
            QCOMPARE(putCount, 0);
            QCOMPARE(m_service.templates.value(slug).size(), 2);
            return;
        }
        QCOMPARE(putCount, 1);
        QStringList names;
        for (const QJsonValue& v : m_service.templates.value(slug))
            names.append(v.toObject().value(QStringLiteral("name")).toString());
        // With the team's list, B is known by its id and just C is added, so 1 is new and 2 + 1 =
        // 3 are sent. With an empty list both local templates are new, and the changed name of B
        // is the one stored.
        if (onShow.isEmpty()) {
            // The team's copy of B stays; only C is new.
            QCOMPARE(names, QStringList({QStringLiteral("チームA"), QStringLiteral("チームB"),
                                         QStringLiteral("手元C")}));
            QCOMPARE(f.result().added, 1);
            QCOMPARE(f.result().sent, 3);
        } else {
            QCOMPARE(names, QStringList({QStringLiteral("手元で変えたB"), QStringLiteral("手元C")}));
            QCOMPARE(f.result().added, 2);
            QCOMPARE(f.result().sent, 2);
        }
    }

    // A server that normalises paths would read "episodes/.." as the show itself.
    void idsThatMoveUpThePathAreNotSent_data()
    {
        QTest::addColumn<Call>("call");
        QTest::addColumn<QByteArray>("sentPath"); // empty: nothing is sent
        const QString slug = QStringLiteral("my-show");
        // Wraps an id in a Call that deletes this episode, so that a row differs from the others
        // by the id alone.
        auto deleteEpisode = [slug](const QString& id) {
            return Call([slug, id](const QString& t) { return HostingAPI::deleteEpisode(t, slug, id); });
        };
        QTest::newRow("episode ..") << deleteEpisode(QStringLiteral("..")) << QByteArray();
        QTest::newRow("episode .") << deleteEpisode(QStringLiteral(".")) << QByteArray();
        // An empty id would leave a path that ends in "episodes/", which names the collection and
        // not one entry.
        QTest::newRow("episode empty") << deleteEpisode(QString()) << QByteArray();
        QTest::newRow("member ..") << Call([slug](const QString& t) {
            return HostingAPI::removeMember(t, slug, QStringLiteral(".."));
        }) << QByteArray();
        QTest::newRow("show ..") << Call([](const QString& t) {
            return done(HostingAPI::fetchShowDetail(t, QStringLiteral("..")));
        }) << QByteArray();
        QTest::newRow("reservation ..") << Call([](const QString& t) {
            return HostingAPI::cancelLiveReservation(t, QStringLiteral(".."));
        }) << QByteArray();
        // Just an id that is exactly one or two dots is refused. Dots within a longer id, or three
        // of them, have no special meaning in a path and are sent unchanged.
        QTest::newRow("dots inside an id") << deleteEpisode(QStringLiteral("a..b"))
                                           << QByteArray("/api/v1/shows/my-show/episodes/a..b");
        QTest::newRow("three dots") << deleteEpisode(QStringLiteral("..."))
                                    << QByteArray("/api/v1/shows/my-show/episodes/...");
        // The percent sign is itself encoded as %25. A server that decodes once gets the text
        // %2E%2E back and not two dots.
        QTest::newRow("encoded dots stay an id") << deleteEpisode(QStringLiteral("%2E%2E"))
                                                 << QByteArray("/api/v1/shows/my-show/episodes/%252E%252E");
    }
    void idsThatMoveUpThePathAreNotSent()
    {
        QFETCH(Call, call);
        QFETCH(QByteArray, sentPath);
        QFuture<void> f = call(m_token);
        QVERIFY(waitFor(f));
        if (sentPath.isEmpty()) {
            const auto e = failureOf<QuiltraError>(f);
            QVERIFY(e);
            QCOMPARE(e->code(), 4);
            // The refusal comes from the client before anything goes out, so the record must be
            // empty and not merely hold a failed request.
            QVERIFY(server().requests().isEmpty());
            return;
        }
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(server().requests().first().path, sentPath);
    }

    // The identity token travels in the body: a redirect must not carry it elsewhere.
    void signInExchangeFollowsNoRedirect_data()
    {
        // 307 and 308 tell a client to repeat the same method and body at the new address, which
        // would send the identity token there. 302 is usually followed by a GET without the body,
        // but it is refused as well.
        QTest::addColumn<int>("status");
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
        QTest::newRow("302") << 302;
    }
    void signInExchangeFollowsNoRedirect()
    {
        QFETCH(int, status);
        FakeHttpServer elsewhere;
        elsewhere.fallback([](const FakeHttpServer::Request&) {
            // The answer looks like a successful sign-in. If the redirect were followed, the call
            // would return this token, and the check for failure would notice.
            return Response::json(200, R"({"token":"stolen"})");
        });
        Response redirect;
        redirect.status = status;
        redirect.headers.append({"Location", (elsewhere.baseUrl() + QStringLiteral("/collect")).toUtf8()});
        server().route("POST", "/api/v1/auth/apple", redirect);
        auto f = HostingAPI::signInWithApple(QStringLiteral("apple-id"));
        QVERIFY(waitFor(f));
        QVERIFY(testsupport::hasFailed(f));
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void cuts_data()
    {
        QTest::addColumn<QByteArray>("element");
        // With -1 the element must be left out, and the end and phrase of that row are not looked
        // at.
        QTest::addColumn<int>("start"); // -1: skipped
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("phrase");
        // Start and end are put in order, so 7 and 3 come out as 3 to 7 and a cut never has a
        // negative length.
        QTest::newRow("reversed") << QByteArray(R"({"startIndex":7,"endIndex":3,"phrase":"p"})")
                                  << 3 << 7 << QStringLiteral("p");
        // Without an end the cut covers the start block alone, so the end becomes 5 too. An end or
        // phrase of the wrong type is treated as missing, as the last row shows.
        QTest::newRow("start only") << QByteArray(R"({"startIndex":5})") << 5 << 5 << QString();
        QTest::newRow("start as text") << QByteArray(R"({"startIndex":"5"})") << -1 << 0 << QString();
        // An index must be a whole number. 1.5 is not rounded, since the cut could then fall on a
        // block that was not meant.
        QTest::newRow("fractional start") << QByteArray(R"({"startIndex":1.5})") << -1 << 0 << QString();
        QTest::newRow("end of another type") << QByteArray(R"({"startIndex":2,"endIndex":"x","phrase":3})")
                                             << 2 << 2 << QString();
    }
    void cuts()
    {
        QFETCH(QByteArray, element);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, phrase);
        // A second, valid element follows the one under test. It must arrive in each row, so a bad
        // element is skipped without taking the rest of the list along.
        answer("POST", "ai/cuts", R"({"cuts":[)" + element + R"(,{"startIndex":9}]})");
        const QList<CutSuggestion> cuts = ok(HostingAPI::suggestCuts(m_token, {}));
        QCOMPARE(cuts.size(), start < 0 ? 1 : 2);
        QCOMPARE(cuts.last().startIndex, qint64(9));
        if (start >= 0)
            QCOMPARE(cuts.first(), (CutSuggestion{start, end, phrase}));
    }

    void aiListsMustBeListsOfObjects_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("count"); // -1: invalid response
        QTest::newRow("cuts empty") << QByteArray("ai/cuts") << QByteArray(R"({"cuts":[]})") << 0;
        QTest::newRow("cuts missing") << QByteArray("ai/cuts") << QByteArray(R"({"cut":[]})") << -1;
        // Something that is not an object fails the whole answer, while an object with unusable
        // contents is skipped, as in the case about cuts.
        QTest::newRow("cuts with a number") << QByteArray("ai/cuts")
                                            << QByteArray(R"({"cuts":[{"startIndex":1},2]})") << -1;
        QTest::newRow("groups with a string") << QByteArray("ai/topics")
                                              << QByteArray(R"({"groups":["a"]})") << -1;
        // Of three groups one is left: the first has a fractional index and the second has no
        // title. The third has an empty title, which is allowed for a group.
        QTest::newRow("groups: fractional index and missing title skipped")
            << QByteArray("ai/topics")
            << QByteArray(R"({"groups":[{"title":"a","blockIndexes":[1,2.5]},{"blockIndexes":[1]},
                          {"title":"","blockIndexes":[4,2]}]})")
            << 1;
        // Topics are stricter than groups: here an empty title drops the entry, so two of the
        // three remain. A missing note does no harm.
        QTest::newRow("topics: empty title skipped")
            << QByteArray("ai/plan")
            << QByteArray(R"({"topics":[{"title":""},{"title":"b"},{"title":"c","note":"n"}]})")
            << 2;
        QTest::newRow("topics not a list") << QByteArray("ai/plan") << QByteArray(R"({"topics":{}})") << -1;
    }
    void aiListsMustBeListsOfObjects()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, count);
        answer("POST", path, body);
        int got = -1;
        bool invalid = false;
        // Generic because the three calls return futures of different list types. The size is read
        // just when the answer was not invalid, as result() would throw otherwise.
        auto check = [&](auto f) {
            [&] { QVERIFY(waitFor(f)); }();
            const auto e = failureOf<HostingAPIError>(f);
            invalid = e && e->kind() == HostingAPIError::Kind::InvalidResponse;
            if (!invalid)
                got = f.result().size();
        };
        if (path == "ai/cuts")
            check(HostingAPI::suggestCuts(m_token, {}));
        else if (path == "ai/topics")
            check(HostingAPI::suggestTopics(m_token, {}));
        else
            check(HostingAPI::planTopics(m_token, QString(), {}, 3));
        QCOMPARE(invalid, count < 0);
        if (count >= 0)
            QCOMPARE(got, count);
    }

    void topicGroupsKeepTheServiceIndexes()
    {
        // One line is sent, but the answer names the indexes 4, 2 and 99. They are passed on in
        // this order, neither sorted nor checked against the lines, so whoever applies a group has
        // to check the range.
        answer("POST", "ai/topics", R"({"groups":[{"title":"","blockIndexes":[4,2,99]}]})");
        const auto groups = ok(HostingAPI::suggestTopics(m_token, {{0, QStringLiteral("x")}}));
        QCOMPARE(groups.first().title, QString());
        QCOMPARE(groups.first().blockIndexes, QList<qint64>({4, 2, 99}));
        answer("POST", "ai/plan", R"({"topics":[{"title":"b"},{"title":"c","note":"n"}]})");
        const auto plan = ok(HostingAPI::planTopics(m_token, QString(), {}, 6));
        QCOMPARE(plan[0].note, QString());
        QCOMPARE(plan[1].note, QStringLiteral("n"));
    }

    void generatedAudioIsDownloaded()
    {
        const HostingAPI::GeneratedAudio audio =
            ok(HostingAPI::generateAudio(m_token, QStringLiteral("sfx"), QStringLiteral("拍手"), 3));
        const QFileInfo file(audio.localURL.toLocalFile());
        QVERIFY(file.fileName().startsWith(QLatin1String("gen-sfx-")));
        QVERIFY(file.fileName().endsWith(QLatin1String(".mp3")));
        // "gen-sfx-" has 8 characters and ".mp3" has 4. The 36 between them are the length of a
        // UUID with hyphens, which keeps two downloads from sharing a name.
        QCOMPARE(file.fileName().size(), 8 + 36 + 4);
        QCOMPARE(file.absolutePath(), QFileInfo(AppPaths::temporaryFolder()).absoluteFilePath());
        QFile f(file.filePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), m_service.files.value(QStringLiteral("generated.mp3")));
        QCOMPARE(audio.remainingThisMonth, qint64(9));
        // The address of the audio comes out of an answer and may belong to another host, so the
        // download must go out without the session token.
        const FakeHttpServer::Request download = server().requestsTo("/files/generated.mp3").first();
        QVERIFY(!download.headers.contains("authorization"));
    }

    void generatedAudioRefusals_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("downloads");
        // The 404 belongs to the file and not to the API call, so it is reported as an invalid
        // response and not as an HTTP error.
        QTest::newRow("address answers 404")
            << QByteArray(R"({"audioURL":"%1/files/missing.mp3"})") << true;
        QTest::newRow("plain http elsewhere")
            << QByteArray("{\"audioURL\":\"http://example.com/a.mp3\"}") << false;
        QTest::newRow("file address") << QByteArray("{\"audioURL\":\"file:///etc/passwd\"}") << false;
        QTest::newRow("not a string") << QByteArray(R"({"audioURL":5})") << false;
        QTest::newRow("missing") << QByteArray(R"({"usage":{}})") << false;
    }
    void generatedAudioRefusals()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, downloads);
        // this-> is needed because QFETCH has declared a local variable named answer, which hides
        // the method. The %1 in a row becomes the server's address, which is known only at run
        // time.
        this->answer("POST", "ai/generate-audio",
                     QString::fromUtf8(answer).replace(QStringLiteral("%1"), server().baseUrl()).toUtf8());
        auto f = HostingAPI::generateAudio(m_token, QStringLiteral("bgm"), QString(), 5);
        QCOMPARE(httpFailure(f), HostingAPIError::Kind::InvalidResponse);
        // Counts what reached the fake server: the API call alone when the address was refused,
        // and the download as a second request when it was tried.
        QCOMPARE(server().requests().size(), downloads ? 2 : 1);
    }

    void generatedAudioWithoutUsageCountsZero()
    {
        // The remaining count arrives as the text "9" and not as a number. It reads as 0, and the
        // audio is still delivered.
        answer("POST", "ai/generate-audio",
               QString(QStringLiteral(R"({"audioURL":"%1/files/generated.mp3","usage":{"remainingThisMonth":"9"}})"))
                   .arg(server().baseUrl())
                   .toUtf8());
        QCOMPARE(ok(HostingAPI::generateAudio(m_token, QStringLiteral("bgm"), QString(), 5)).remainingThisMonth,
                 qint64(0));
    }

    void generatedAudioRedirectMustStaySafe()
    {
        // The first address is on the local machine and passes the check. The redirect then points
        // to plain http on another host, so the check has to be made again for each hop and not
        // just at the start.
        Response moved;
        moved.status = 302;
        moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("http://example.com/x.mp3")));
        server().route("GET", "/files/hop.mp3", moved);
        answer("POST", "ai/generate-audio",
               QString(QStringLiteral(R"({"audioURL":"%1/files/hop.mp3"})")).arg(server().baseUrl()).toUtf8());
        auto f = HostingAPI::generateAudio(m_token, QStringLiteral("bgm"), QString(), 5);
        QVERIFY(waitFor(f));
        QVERIFY(testsupport::hasFailed(f));
    }

    // The kind becomes part of the name of the downloaded file, so "../../x" would lead out of the
    // temporary folder. It is refused before the request, which also means that no generation is
    // used up on the server.
    void kindThatIsNotAFileNameIsRefusedBeforeSending()
    {
        auto f = HostingAPI::generateAudio(m_token, QStringLiteral("../../x"), QString(), 5);
        QVERIFY(waitFor(f));
        const auto e = failureOf<QuiltraError>(f);
        QVERIFY(e);
        QVERIFY(!e->message().isEmpty());
        // Leaves time for a request sent by mistake to arrive before the record is checked.
        QTest::qWait(50);
        QVERIFY(server().requests().isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestHostingCalls)
#include "tst_HostingCalls.moc"
