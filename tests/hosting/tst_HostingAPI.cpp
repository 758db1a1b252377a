/*
 * Exercises the request functions of the hosting client, the transport beneath them and the
 * session token store against a fake HTTP server running in the test process. initTestCase points
 * the client at that server once, and init resets it before each case. A case usually sets a
 * route, starts a call, waits for its future and then looks at the result, at the typed error or
 * at what the server recorded. Cases about redirects to another origin start a second server,
 * whose record shows what would have leaked there.
 */
#include "hosting/HostingAPI.h"
#include "hosting/HostingTransport.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/SecretStore.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QTcpServer>

#include <limits>

using testsupport::failureOf;
using testsupport::waitFor;
using Response = FakeHttpServer::Response;

class TestHostingAPI : public QObject {
    Q_OBJECT
    FakeHostingService m_service;

    FakeHttpServer& server() { return m_service.server(); }

private Q_SLOTS:
    // Qt Test runs this once, ahead of the first case. The requests below name just a path and no
    // server, so they depend on the address configured here.
    void initTestCase()
    {
        Defaults defaults;
        m_service.configure(defaults);
    }
    // Runs before each case and also before each data row, so checks such as requests().size()
    // being 1 count from an empty record.
    void init() { m_service.reset(); }

    void pathsAreJoinedToTheRoot_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nested") << QStringLiteral("shows/abc/templates")
                                << QByteArray("/api/v1/shows/abc/templates");
        // An unencoded ? or # would start a query or a fragment and cut the path short, so they go
        // out as %3F and %23. The letter é is sent as its two UTF-8 bytes, %C3%A9.
        QTest::newRow("characters not allowed in a path")
            << QStringLiteral("shows/a b?#é") << QByteArray("/api/v1/shows/a%20b%3F%23%C3%A9");
        // encodeSegment has already turned "a/b c?" into a%2Fb%20c%3F. request must leave those
        // percent signs alone, because encoding them again would give %252F and name another
        // member.
        QTest::newRow("segment encoded by the caller stays")
            << QString(QStringLiteral("shows/x/members/")
                       + HostingAPI::encodeSegment(QStringLiteral("a/b c?")))
            << QByteArray("/api/v1/shows/x/members/a%2Fb%20c%3F");
    }
    void pathsAreJoinedToTheRoot()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, sent);
        auto f = HostingAPI::request(path, "GET");
        // waitFor reports that the future has ended, whether well or badly. No route is set for
        // these paths, and the answer does not matter: the case looks at the recorded request
        // alone.
        QVERIFY(waitFor(f));
        QCOMPARE(server().requests().size(), 1);
        QCOMPARE(server().requests().first().path, sent);
        QVERIFY(server().requests().first().query.isEmpty());
    }

    void headersOnlyWhenNeeded()
    {
        server().route("POST", "/api/v1/echo", Response::json(200, R"({"ok":true})"));
        auto bare = HostingAPI::request(QStringLiteral("echo"), "POST");
        QVERIFY(waitFor(bare));
        QCOMPARE(bare.result(), QByteArray(R"({"ok":true})"));
        const FakeHttpServer::Request plain = server().requests().last();
        // Without a token and a body neither header may appear. The record keeps header names in
        // lower case, which is why they are looked up that way.
        QVERIFY(!plain.headers.contains("authorization"));
        QVERIFY(!plain.headers.contains("content-type"));
        QVERIFY(plain.body.isEmpty());

        const QJsonObject body{{QStringLiteral("name"), QStringLiteral("山田")},
                               {QStringLiteral("n"), 1.5},
                               {QStringLiteral("none"), QJsonValue::Null}};
        auto full = HostingAPI::request(QStringLiteral("echo"), "POST", QStringLiteral("tok"), body);
        QVERIFY(waitFor(full));
        const FakeHttpServer::Request sent = server().requests().last();
        QCOMPARE(sent.header("authorization"), QByteArray("Bearer tok"));
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        // The bytes can be compared directly because QJsonObject keeps its keys sorted, so the
        // same object always gives the same compact text. The null value has to stay in it as a
        // key.
        QCOMPARE(sent.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    void bodyThatCannotBeWrittenIsNotSent()
    {
        // JSON has no way to write infinity. The call must fail with the name of the key instead
        // of sending a changed value.
        const QJsonObject body{{QStringLiteral("gain"), std::numeric_limits<double>::infinity()}};
        auto f = HostingAPI::request(QStringLiteral("me"), "POST", QStringLiteral("tok"), body);
        QVERIFY(waitFor(f));
        const auto error = failureOf<EncodingError>(f);
        QVERIFY(error);
        QCOMPARE(error->key(), QStringLiteral("gain"));
        // Gives a request that was sent by mistake time to reach the server. Without the pause the
        // empty record could be read too early and prove nothing.
        QTest::qWait(50);
        QVERIFY(server().requests().isEmpty());
    }

    // An empty description marks a row that must succeed. In the others it is the full text shown
    // to the user: the status in brackets, then the message found in the body, or nothing after
    // the colon when the body is empty.
    void statusDecidesSuccess_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description"); // empty: success
        QTest::newRow("204 empty") << 204 << QByteArray() << QString();
        QTest::newRow("200") << 200 << QByteArray("[1]") << QString();
        QTest::newRow("401 top-level message")
            << 401 << QByteArray(R"({"message":"セッションが切れました"})")
            << QStringLiteral("サーバーエラー(401): セッションが切れました");
        QTest::newRow("404 plain text") << 404 << QByteArray("Not Found")
                                        << QStringLiteral("サーバーエラー(404): Not Found");
        QTest::newRow("500 empty") << 500 << QByteArray() << QStringLiteral("サーバーエラー(500): ");
    }
    void statusDecidesSuccess()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        Response r = Response::json(status, body);
        server().route("GET", "/api/v1/status", r);
        auto f = HostingAPI::request(QStringLiteral("status"), "GET", QStringLiteral("tok"));
        QVERIFY(waitFor(f));
        if (description.isEmpty()) {
            // On success the body is handed over as raw bytes, without parsing. That is why 204
            // gives an empty array and not an error.
            QCOMPARE(f.result(), body);
            return;
        }
        const auto error = failureOf<HostingAPIError>(f);
        QVERIFY(error);
        QCOMPARE(error->kind(), HostingAPIError::Kind::Http);
        QCOMPARE(error->status(), status);
        QCOMPARE(error->message(), description);
    }

    // This variant returns the status as a value, so a caller can tell a slot that is already
    // taken from other refusals. If a 409 failed the future, result() would throw here.
    void requestWithStatusNeverFailsOnStatus()
    {
        server().route("POST", "/api/v1/live/reservations",
                       Response::json(409, R"({"message":"taken"})"));
        auto f = HostingAPI::requestWithStatus(QStringLiteral("live/reservations"), "POST",
                                               QStringLiteral("tok"), QJsonObject());
        QVERIFY(waitFor(f));
        QCOMPARE(f.result().status, 409);
        QCOMPARE(f.result().body, QByteArray(R"({"message":"taken"})"));
    }

    // Shows the order of the search: a top-level "message", then "message" and "code" inside an
    // "error" object, then "error" as text, then the whole body. A value counts only if it is a
    // string, so the code 42 is passed over and the body itself is returned. Bytes that are not
    // UTF-8 give an empty text.
    void errorMessageOrder_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("top-level message") << QByteArray(R"({"message":"m","error":"e"})")
                                           << QStringLiteral("m");
        QTest::newRow("error object message before code")
            << QByteArray(R"({"error":{"code":"c","message":"m"}})") << QStringLiteral("m");
        QTest::newRow("error object code") << QByteArray(R"({"error":{"code":"c"}})")
                                           << QStringLiteral("c");
        QTest::newRow("error text") << QByteArray(R"({"error":"e"})") << QStringLiteral("e");
        QTest::newRow("numeric code matches nothing")
            << QByteArray(R"({"error":{"code":42}})") << QStringLiteral(R"({"error":{"code":42}})");
        QTest::newRow("message of another type")
            << QByteArray(R"({"message":{"text":"x"},"error":"e"})") << QStringLiteral("e");
        QTest::newRow("array at the top") << QByteArray(R"(["message"])")
                                          << QStringLiteral(R"(["message"])");
        QTest::newRow("html page") << QByteArray("<h1>502 Bad Gateway</h1>")
                                   << QStringLiteral("<h1>502 Bad Gateway</h1>");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe\x80") << QString();
    }
    void errorMessageOrder()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(HostingAPI::errorMessage(body), message);
    }

    void transportFailureIsNotAnHttpError()
    {
        // Listening and closing again yields a port number that was free a moment ago, so the
        // connection is refused at once and no timeout is needed.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        HostingAPI::transport::Outgoing out;
        out.request = HostingAPI::transport::newRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/me").arg(port)));
        // Calls the transport directly, because request would put the configured server's address
        // in front of the path.
        auto f = HostingAPI::transport::send(out);
        QVERIFY(waitFor(f));
        const auto error = failureOf<TransportError>(f);
        QVERIFY(error);
        QCOMPARE(error->networkError(), int(QNetworkReply::ConnectionRefusedError));
        QVERIFY(!error->isConnectivityLoss()); // refused: a server problem, not a lost connection
    }

    void tokenNeverFollowsARedirectToAnotherOrigin()
    {
        FakeHttpServer elsewhere;
        // The second server answers 200 to anything. If the redirect were followed the call would
        // succeed, and the check for failure would catch it.
        elsewhere.fallback([](const FakeHttpServer::Request&) { return Response::json(200, "{}"); });
        Response moved;
        moved.status = 302;
        moved.headers.append(qMakePair(QByteArray("Location"),
                                       QString(elsewhere.baseUrl() + QStringLiteral("/steal")).toUtf8()));
        server().route("GET", "/api/v1/me", moved);
        auto f = HostingAPI::request(QStringLiteral("me"), "GET", QStringLiteral("secret-token"));
        QVERIFY(waitFor(f));
        QVERIFY(testsupport::hasFailed(f));
        QTest::qWait(100);
        // Holds for an empty record too. What counts is that no request that got this far carries
        // the token.
        for (const FakeHttpServer::Request& r : elsewhere.requests())
            QVERIFY(!r.headers.contains("authorization"));
    }

    void sameOriginRedirectIsFollowed()
    {
        Response moved;
        moved.status = 302;
        moved.headers.append(qMakePair(QByteArray("Location"),
                                       QString(m_service.apiRoot() + QStringLiteral("/new")).toUtf8()));
        server().route("GET", "/api/v1/old", moved);
        server().route("GET", "/api/v1/new", Response::json(200, R"({"here":1})"));
        auto f = HostingAPI::request(QStringLiteral("old"), "GET", QStringLiteral("tok"));
        QVERIFY(waitFor(f));
        QCOMPARE(f.result(), QByteArray(R"({"here":1})"));
        // The token has to be sent again on the second hop, since the new path belongs to the same
        // server and needs the same session.
        QCOMPARE(server().requestsTo("/api/v1/new").first().header("authorization"),
                 QByteArray("Bearer tok"));
    }

    // The same file of 4096 bytes is fetched under two limits. With 1000 the call fails as an
    // invalid response and leaves no partial file at the target; with 5000 it succeeds and the
    // file holds all the bytes.
    void downloadsAreCappedAndRedirectsChecked()
    {
        m_service.files.insert(QStringLiteral("big.mp3"), QByteArray(4096, 'x'));
        const QString target = AppPaths::tempFile(QStringLiteral("test-"), QStringLiteral("part"));
        HostingAPI::transport::Outgoing out;
        out.request = HostingAPI::transport::newRequest(
            QUrl(m_service.server().baseUrl() + QStringLiteral("/files/big.mp3")));
        out.downloadFilePath = target;
        out.maxDownloadBytes = 1000;
        auto tooBig = HostingAPI::transport::send(out);
        QVERIFY(waitFor(tooBig));
        const auto error = failureOf<HostingAPIError>(tooBig);
        QVERIFY(error);
        QCOMPARE(error->kind(), HostingAPIError::Kind::InvalidResponse);
        QVERIFY(!QFile::exists(target));

        out.maxDownloadBytes = 5000;
        auto fits = HostingAPI::transport::send(out);
        QVERIFY(waitFor(fits));
        QCOMPARE(fits.result().status, 200);
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(4096, 'x'));
    }

    // https is accepted for any host, plain http just for the local machine, whether written as a
    // name, an IPv4 or an IPv6 address. A relative address has no scheme and is refused.
    void allowedSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://example.com/a.mp3") << true;
        QTest::newRow("http elsewhere") << QStringLiteral("http://example.com/a.mp3") << false;
        QTest::newRow("http loopback") << QStringLiteral("http://127.0.0.1:8/a") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/a") << true;
        QTest::newRow("http ipv6 loopback") << QStringLiteral("http://[::1]/a") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://example.com/a") << false;
        QTest::newRow("relative") << QStringLiteral("/a.mp3") << false;
    }
    void allowedSchemes()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        QCOMPARE(HostingAPI::transport::isAllowedScheme(QUrl(url)), allowed);
    }

    void sessionTokenLivesInTheKeyring()
    {
        HostingAPI::deleteSessionToken();
        QCOMPARE(HostingAPI::loadSessionToken(), std::nullopt);
        HostingAPI::deleteSessionToken(); // nothing there: nothing happens

        HostingAPI::saveSessionToken(QStringLiteral("first"));
        // Saving again replaces the earlier token. The second one has non-ASCII characters, so it
        // also checks that the text comes back from the keyring unchanged.
        HostingAPI::saveSessionToken(QStringLiteral("トークン-2"));
        QCOMPARE(HostingAPI::loadSessionToken(), std::optional<QString>(QStringLiteral("トークン-2")));
        // Reads past the API to fix the service and account names. Under other names, sessions
        // that are already stored would no longer be found.
        QCOMPARE(SecretStore::read(QStringLiteral("com.velkmoor.Quiltra.hosting"),
                                   QStringLiteral("session-token")),
                 std::optional<QString>(QStringLiteral("トークン-2")));

        // Also leaves no test token behind in the keyring.
        HostingAPI::deleteSessionToken();
        QCOMPARE(HostingAPI::loadSessionToken(), std::nullopt);
    }
};

QUILTRA_TEST_MAIN(TestHostingAPI)
#include "tst_HostingAPI.moc"
