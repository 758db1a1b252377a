#include "hosting/HostingAPIUploads.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/ServiceErrors.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using testsupport::failureOf;
using testsupport::waitFor;
using Response = FakeHttpServer::Response;

class TestBlobUploads : public QObject {
    Q_OBJECT
    FakeHostingService m_service;
    QTemporaryDir m_dir;
    const QString m_token = QStringLiteral("session-token-1");

    FakeHttpServer& server() { return m_service.server(); }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        Defaults defaults;
        m_service.configure(defaults);
    }
    void init() { m_service.reset(); }

    void progressIsTheSentFraction()
    {
        QList<double> seen;
        const UploadProgressDelegate delegate([&](double f) { seen.append(f); });
        delegate.didSendBodyData(50, 50, 100);
        delegate.didSendBodyData(50, 100, 100);
        QCOMPARE(seen, QList<double>({0.5, 1.0}));

        seen.clear();
        delegate.didSendBodyData(10, 10, 0);
        delegate.didSendBodyData(10, 20, -1);
        QVERIFY(seen.isEmpty());
    }

    void uploadStreamsTheFileWithItsToken()
    {
        const QByteArray bytes(300000, 'a');
        const QString path = file(QStringLiteral("take.m4a"), bytes);
        QList<double> progress;
        auto f = HostingAPI::uploadBlob(m_token, path, QStringLiteral("audio/mp4"),
                                        QStringLiteral("audio/AB12.m4a"),
                                        [&](double p) { progress.append(p); });
        QVERIFY(waitFor(f));
        QCOMPARE(f.result(), QStringLiteral("https://blob.example.com/audio/AB12.m4a"));

        const FakeHttpServer::Request tokenRequest = server().requestsTo("/api/v1/upload").first();
        const QJsonObject body = QJsonDocument::fromJson(tokenRequest.body).object();
        QCOMPARE(body.value(QStringLiteral("type")).toString(), QStringLiteral("blob.generate-client-token"));
        const QJsonObject payload = body.value(QStringLiteral("payload")).toObject();
        QCOMPARE(payload.value(QStringLiteral("pathname")).toString(), QStringLiteral("audio/AB12.m4a"));
        QCOMPARE(payload.value(QStringLiteral("callbackUrl")).toString(),
                 QString(m_service.apiRoot() + QStringLiteral("/upload")));
        QVERIFY(payload.value(QStringLiteral("clientPayload")).isNull());
        QCOMPARE(payload.value(QStringLiteral("multipart")), QJsonValue(false));
        QCOMPARE(payload.size(), 4);

        const FakeHttpServer::Request put = server().requestsTo("/api/blob/").first();
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.query, QByteArray("pathname=audio%2FAB12.m4a"));
        QCOMPARE(put.header("authorization"), QByteArray("Bearer client-token-1"));
        QCOMPARE(put.header("x-api-version"), QByteArray("12"));
        QCOMPARE(put.header("x-vercel-blob-access"), QByteArray("public"));
        QCOMPARE(put.header("x-content-type"), QByteArray("audio/mp4"));
        QCOMPARE(put.header("content-type"), QByteArray("audio/mp4"));
        QCOMPARE(put.body, bytes);

        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 1.0);
        for (qsizetype i = 1; i < progress.size(); ++i)
            QVERIFY(progress[i] >= progress[i - 1]);
        QFile original(path);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), bytes); // the local file is left alone
    }

    void pathnameQueryEncoding_data()
    {
        QTest::addColumn<QString>("pathname");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("slash") << QStringLiteral("audio/AB12.m4a") << QStringLiteral("audio%2FAB12.m4a");
        QTest::newRow("query delimiters")
            << QStringLiteral("a?b#c&d=e+f") << QStringLiteral("a%3Fb%23c%26d%3De%2Bf");
        QTest::newRow("kept marks") << QStringLiteral("-._~!$'()*,;:@") << QStringLiteral("-._~!$'()*,;:@");
        QTest::newRow("space and non-ASCII") << QStringLiteral("収録 1") << QStringLiteral("%E5%8F%8E%E9%8C%B2%201");
    }
    void pathnameQueryEncoding()
    {
        QFETCH(QString, pathname);
        QFETCH(QString, encoded);
        QCOMPARE(HostingAPI::encodePathnameForQuery(pathname), encoded);
    }

    void artworkAndTranscriptPathnames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("artwork keeps the extension's case")
            << QStringLiteral("cover.PNG") << QStringLiteral("artwork/") << QStringLiteral(".PNG")
            << QByteArray("image/png");
        QTest::newRow("artwork without extension")
            << QStringLiteral("cover") << QStringLiteral("artwork/") << QStringLiteral(".")
            << QByteArray("image/jpeg");
        QTest::newRow("transcript") << QStringLiteral("t.txt") << QStringLiteral("transcript/")
                                    << QStringLiteral(".vtt") << QByteArray("text/vtt");
    }
    void artworkAndTranscriptPathnames()
    {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        QFETCH(QString, suffix);
        QFETCH(QByteArray, contentType);
        const QString path = file(name, "WEBVTT\n");
        QFuture<QString> f = prefix == QLatin1String("transcript/")
                                 ? HostingAPI::uploadTranscript(m_token, path)
                                 : HostingAPI::uploadArtwork(m_token, path, QString::fromLatin1(contentType));
        QVERIFY(waitFor(f));
        const FakeHostingService::StoredBlob blob = m_service.blobs.value(0);
        QVERIFY(blob.pathname.startsWith(prefix));
        QVERIFY(blob.pathname.endsWith(suffix));
        const QString uuid = blob.pathname.mid(prefix.size(), 36);
        QCOMPARE(uuid, uuid.toUpper());
        QCOMPARE(blob.pathname.size(), prefix.size() + 36 + suffix.size());
        QCOMPARE(blob.contentType, contentType);
        QCOMPARE(f.result(), QString(QStringLiteral("https://blob.example.com/") + blob.pathname));
    }

    void failures_data()
    {
        QTest::addColumn<QByteArray>("route");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("expectedStatus"); // -1: invalid response
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("reachesBlobStore");
        QTest::newRow("session expired") << QByteArray("/api/v1/upload") << 401
                                         << QByteArray(R"({"message":"expired"})") << 401
                                         << QStringLiteral("expired") << false;
        QTest::newRow("client token not a string") << QByteArray("/api/v1/upload") << 200
                                                   << QByteArray(R"({"clientToken":1})") << -1
                                                   << QString() << false;
        QTest::newRow("blob store refuses") << QByteArray("/api/blob/") << 413
                                            << QByteArray(R"({"error":{"message":"File too large"}})")
                                            << 413 << QStringLiteral("File too large") << true;
        QTest::newRow("url not a string") << QByteArray("/api/blob/") << 200
                                          << QByteArray(R"({"url":5})") << -1 << QString() << true;
    }
    void failures()
    {
        QFETCH(QByteArray, route);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, expectedStatus);
        QFETCH(QString, message);
        QFETCH(bool, reachesBlobStore);
        server().route(route == "/api/blob/" ? "PUT" : "POST", route, Response::json(status, body));
        auto f = HostingAPI::uploadBlob(m_token, file(QStringLiteral("x.m4a"), "abc"),
                                        QStringLiteral("audio/mp4"), QStringLiteral("audio/x.m4a"));
        QVERIFY(waitFor(f));
        const auto e = failureOf<HostingAPIError>(f);
        QVERIFY(e);
        if (expectedStatus < 0) {
            QCOMPARE(e->kind(), HostingAPIError::Kind::InvalidResponse);
        } else {
            QCOMPARE(e->status(), expectedStatus);
            QCOMPARE(e->serverMessage(), message);
        }
        QCOMPARE(server().requestsTo("/api/blob/").size(), reachesBlobStore ? 1 : 0);
    }

    void unreadableFileFailsWithoutUploading()
    {
        auto f = HostingAPI::uploadBlob(m_token, m_dir.filePath(QStringLiteral("missing.m4a")),
                                        QStringLiteral("audio/mp4"), QStringLiteral("audio/m.m4a"));
        QVERIFY(waitFor(f));
        QVERIFY(failureOf<QuiltraError>(f));
        QVERIFY(server().requestsTo("/api/blob/").isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestBlobUploads)
#include "tst_BlobUploads.moc"
