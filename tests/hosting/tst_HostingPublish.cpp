#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/UsageEvents.h"
#include "support/FakeHostingService.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <memory>

using testsupport::waitFor;
using Request = FakeHttpServer::Request;
using Response = FakeHttpServer::Response;

namespace
{

struct Event {
    QString name;
    QJsonObject properties;
};

QString pathnameOf(const Request& request)
{
    return QUrlQuery(QString::fromUtf8(request.query))
        .queryItemValue(QStringLiteral("pathname"), QUrl::FullyDecoded);
}

// Runs the event loop without pauses until the future ends: the upload and the fake
// server share this thread, and polling with sleeps would throttle a large upload.
bool runUntilFinished(const QFuture<void>& future, int timeoutMs)
{
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
    return future.isFinished();
}

} // namespace

class TestHostingPublish : public QObject
{
    Q_OBJECT
    FakeHostingService m_service;
    Defaults m_defaults;
    QTemporaryDir m_dir;
    std::shared_ptr<QList<Event>> m_events = std::make_shared<QList<Event>>();
    std::unique_ptr<HostingStore> m_store;
    RemoteShowSummary m_show;

    FakeHttpServer& server() { return m_service.server(); }

    // A sparse file: its size costs no disk space or time.
    QString audioFile(const QString& name, qint64 size)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        [&] {
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }();
        return path;
    }

    void publish(const QString& file, const std::optional<QString>& vtt = std::nullopt,
        double durationSec = 60.0, const QList<HostingChapter>& chapters = {})
    {
        QFuture<void> f = m_store->publish(file, m_show, QStringLiteral("第3回"),
            QStringLiteral("メモ"), durationSec, chapters, vtt);
        QVERIFY(runUntilFinished(f, 300000));
        QVERIFY(!m_store->isBusy());
        QVERIFY(!m_store->uploadProgress());
    }

    QList<Request> blobUploads() { return server().requestsTo("/api/blob/"); }

    std::optional<QJsonObject> episodeRecord()
    {
        const QList<Request> posts = server().requestsTo("/api/v1/shows/my-show/episodes");
        if (posts.isEmpty())
            return std::nullopt;
        return QJsonDocument::fromJson(posts.last().body).object();
    }

    QList<Event> eventsNamed(const QString& name)
    {
        QList<Event> out;
        for (const Event& e : *m_events) {
            if (e.name == name)
                out.append(e);
        }
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_service.configure(m_defaults);
        setUsageEventSink([events = m_events](const QString& name, const QJsonObject& props) {
            events->append({ name, props });
        });
        m_show.slug = QStringLiteral("my-show");
        m_show.title = QStringLiteral("わたしの番組");
        m_show.feedURL = QStringLiteral("https://feeds.example.com/my-show.xml");
    }
    void init()
    {
        m_service.reset();
        server().keepBodiesUpTo(1 << 20);
        m_events->clear();
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
        m_store = std::make_unique<HostingStore>(m_defaults);
        QVERIFY(testsupport::waitFor(m_store->loaded()));
    }
    void cleanupTestCase() { setUsageEventSink({}); }

    // Size cap, content type and the audio's blob path.
    void audioUpload_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("published");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<QString>("pathname"); // pattern
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("wavAdvice");

        const QString uuid
            = QStringLiteral("audio/[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
        QTest::newRow("exactly 500 MB") << "ep.m4a" << qint64(524288000) << true << "audio/mp4"
                                        << uuid + "\\.m4a" << QString() << false;
        QTest::newRow("one byte more")
            << "ep.m4a" << qint64(524288001) << false << QString() << QString()
            << "公開できるのは 1 話 500MB までです(このファイルは 500MB)。" << false;
        QTest::newRow("WAV too large")
            << "ep.WAV" << qint64(641728512) << false << QString() << QString()
            << "公開できるのは 1 話 500MB までです(このファイルは 612MB)。" << true;
        QTest::newRow("upper-case WAV") << "x.WAV" << qint64(4096) << true << "audio/wav"
                                        << uuid + "\\.WAV" << QString() << false;
        QTest::newRow("no extension")
            << "x" << qint64(4096) << true << "audio/mp4" << uuid + "\\." << QString() << false;
        QTest::newRow("empty file") << "empty.mp3" << qint64(0) << true << "audio/mp4"
                                    << uuid + "\\.mp3" << QString() << false;
    }
    void audioUpload()
    {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(bool, published);
        QFETCH(QString, contentType);
        QFETCH(QString, pathname);
        QFETCH(QString, cause);
        QFETCH(bool, wavAdvice);

        publish(audioFile(name, size));
        if (!published) {
            QCOMPARE(server().requests().size(), 0);
            QVERIFY(!m_store->publishedFeedURL());
            QCOMPARE(m_store->lastError()->category, AppError::Category::Validation);
            QCOMPARE(m_store->lastError()->title,
                QStringLiteral("このファイルは大きすぎて公開できません"));
            QCOMPARE(m_store->lastError()->cause, cause);
            QCOMPARE(m_store->lastError()->nextStep->startsWith(QStringLiteral("WAV は無圧縮")),
                wavAdvice);
            return;
        }
        QVERIFY(!m_store->lastError());
        QCOMPARE(m_store->publishedFeedURL(), std::optional<QString>(m_show.feedURL));
        const QList<Request> uploads = blobUploads();
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(uploads.first().bodySize, size);
        QCOMPARE(QString::fromUtf8(uploads.first().header("content-type")), contentType);
        QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(pathname))
                     .match(pathnameOf(uploads.first()))
                     .hasMatch(),
            qPrintable(pathnameOf(uploads.first())));
        const QJsonObject record = *episodeRecord();
        QCOMPARE(record.value(QStringLiteral("mimeType")).toString(), contentType);
        QCOMPARE(record.value(QStringLiteral("bytes")).toInteger(), qMax<qint64>(1, size));
        QCOMPARE(record.value(QStringLiteral("audioURL")).toString(),
            QStringLiteral("https://blob.example.com/") + pathnameOf(uploads.first()));
    }

    void recordAndEvent()
    {
        const QList<HostingChapter> chapters { { 0.0, QStringLiteral("はじめに") },
            { 61.5, QStringLiteral("本題") } };
        publish(audioFile(QStringLiteral("ep.m4a"), 1572864), std::nullopt, 95.25, chapters);
        const QJsonObject record = *episodeRecord();
        QCOMPARE(record.value(QStringLiteral("title")).toString(), QStringLiteral("第3回"));
        QCOMPARE(record.value(QStringLiteral("notes")).toString(), QStringLiteral("メモ"));
        QCOMPARE(record.value(QStringLiteral("durationSec")).toDouble(), 95.25);
        QCOMPARE(record.value(QStringLiteral("chapters")).toArray(),
            (QJsonArray { chapters[0].toJson(), chapters[1].toJson() }));
        QVERIFY(!record.contains(QStringLiteral("transcriptURL")));

        const QList<Event> done = eventsNamed(QStringLiteral("publish_complete"));
        QCOMPARE(done.size(), 1);
        const QJsonObject p = done.first().properties;
        QCOMPARE(p.value(QStringLiteral("chapter_count")).toInt(), 2);
        QCOMPARE(p.value(QStringLiteral("has_transcript")).toBool(true), false);
        QCOMPARE(p.value(QStringLiteral("duration_s")).toDouble(), 95.3);
        QCOMPARE(p.value(QStringLiteral("mb")).toDouble(), 1.5);
    }

    void statusFollowsTheSteps()
    {
        QStringList texts;
        connect(m_store.get(), &HostingStore::statusTextChanged, this,
            [&] { texts.append(m_store->statusText()); });
        bool busyDuringRefresh = false;
        std::optional<QString> feedDuringRefresh;
        server().route("GET", "/api/v1/me", [&](const Request&) {
            busyDuringRefresh = m_store->isBusy();
            feedDuringRefresh = m_store->publishedFeedURL();
            return Response::json(
                200, R"({"user":{"sub":"u","storageUsed":0,"storageLimit":1},"shows":[]})");
        });
        publish(audioFile(QStringLiteral("ep.m4a"), 4096),
            QStringLiteral("WEBVTT\n\n00:00.000 --> 00:01.000\nこんにちは\n"));
        QCOMPARE(texts,
            (QStringList { QStringLiteral("音声をアップロード中…"),
                QStringLiteral("文字起こしをアップロード中…"),
                QStringLiteral("エピソードを公開中…"), QString() }));
        QVERIFY(busyDuringRefresh);
        QCOMPARE(feedDuringRefresh, std::optional<QString>(m_show.feedURL));
        QVERIFY(m_store->shows().isEmpty());
    }

    // A transcript goes up only with cues; its failure does not stop the episode.
    void transcript_data()
    {
        QTest::addColumn<QString>("vtt");
        QTest::addColumn<bool>("uploadFails");
        QTest::addColumn<bool>("hasTranscript");
        const QString cue = QStringLiteral("WEBVTT\n\n00:00.000 --> 00:01.000\nこんにちは\n");
        QTest::newRow("with cues") << cue << false << true;
        QTest::newRow("header only") << QStringLiteral("WEBVTT\n") << false << false;
        QTest::newRow("upload fails") << cue << true << false;
    }
    void transcript()
    {
        QFETCH(QString, vtt);
        QFETCH(bool, uploadFails);
        QFETCH(bool, hasTranscript);
        if (uploadFails) {
            server().route("PUT", "/api/blob/", [](const Request& request) {
                const QString name = pathnameOf(request);
                if (name.startsWith(QStringLiteral("transcript/")))
                    return Response::json(500, R"({"error":{"message":"down"}})");
                return Response::json(200,
                    QJsonDocument(
                        QJsonObject { { QStringLiteral("url"),
                            QString(QStringLiteral("https://blob.example.com/") + name) } })
                        .toJson(QJsonDocument::Compact));
            });
        }
        publish(audioFile(QStringLiteral("ep.m4a"), 4096), vtt);
        QVERIFY(!m_store->lastError());
        QCOMPARE(m_store->publishedFeedURL(), std::optional<QString>(m_show.feedURL));
        const QJsonObject record = *episodeRecord();
        QCOMPARE(record.contains(QStringLiteral("transcriptURL")), hasTranscript);
        QCOMPARE(eventsNamed(QStringLiteral("publish_complete"))
                     .first()
                     .properties.value(QStringLiteral("has_transcript"))
                     .toBool(),
            hasTranscript);
        if (hasTranscript) {
            const Request upload = blobUploads().last();
            QVERIFY(pathnameOf(upload).startsWith(QStringLiteral("transcript/")));
            QCOMPARE(upload.header("content-type"), QByteArray("text/vtt"));
            QCOMPARE(QString::fromUtf8(upload.body), vtt);
        }
        // The temporary copy is gone either way.
        QCOMPARE(QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("*.vtt") }),
            QStringList());
    }

    // An expired session at either request signs out; other failures keep it.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<int>("status");
        QTest::newRow("upload 401") << QByteArray("POST") << QByteArray("/api/v1/upload") << 401;
        QTest::newRow("episode 401")
            << QByteArray("POST") << QByteArray("/api/v1/shows/my-show/episodes") << 401;
        QTest::newRow("episode 500")
            << QByteArray("POST") << QByteArray("/api/v1/shows/my-show/episodes") << 500;
    }
    void failures()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, path);
        QFETCH(int, status);
        QVERIFY(waitFor(m_store->refreshShows()));
        QVERIFY(QFile::exists(HostingStore::showsCachePath()));
        server().route(method, path, Response::json(status, R"({"message":"no"})"));
        publish(audioFile(QStringLiteral("ep.m4a"), 4096));
        QVERIFY(!m_store->publishedFeedURL());
        QVERIFY(m_store->statusText().isEmpty());
        const QList<Event> errors = eventsNamed(QStringLiteral("error"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.first().properties.value(QStringLiteral("kind")).toString(),
            QStringLiteral("publish"));
        QCOMPARE(errors.first().properties.value(QStringLiteral("context")).toString(),
            QStringLiteral("hosting"));
        if (status == 401) {
            QVERIFY(!m_store->sessionToken());
            QVERIFY(!HostingAPI::loadSessionToken());
            QVERIFY(m_store->shows().isEmpty());
            QVERIFY(!QFile::exists(HostingStore::showsCachePath()));
            QCOMPARE(m_store->lastError()->category, AppError::Category::Auth);
            QCOMPARE(
                m_store->lastError()->title, QStringLiteral("サインインの有効期限が切れました"));
            QCOMPARE(m_store->lastError()->cause,
                QStringLiteral("安全のため、サインインは 90 日で切れます。"));
            QCOMPARE(errors.first().properties.value(QStringLiteral("code")).toInt(), 401);
        } else {
            QVERIFY(m_store->sessionToken());
            QCOMPARE(m_store->shows().size(), 1);
            QCOMPARE(m_store->lastError()->title, QStringLiteral("処理に失敗しました"));
            QVERIFY(!errors.first().properties.contains(QStringLiteral("code")));
        }
    }

    void withoutSessionNothingHappens()
    {
        m_store->signOut();
        QSignalSpy busy(m_store.get(), &HostingStore::isBusyChanged);
        publish(audioFile(QStringLiteral("ep.m4a"), 4096));
        QCOMPARE(busy.size(), 0);
        QCOMPARE(server().requests().size(), 0);
    }
};

QUILTRA_TEST_MAIN(TestHostingPublish)
#include "tst_HostingPublish.moc"
