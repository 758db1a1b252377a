/*
 * Exercises the service's model loading end to end against a local fake HTTP server, checking the
 * statuses it reports, the folder it stores in the defaults and what lies on disk. State passes
 * from slot to slot through that stored folder: the first load creates it, the next test restores
 * it, and the last two delete it to force a download. Each loading test builds its own service, so
 * what one learns from another comes from the defaults and the disk. Every load is awaited with a
 * time limit, so one that hangs fails its test.
 */
#include "platform/AppPaths.h"
#include "platform/Defaults.h"
#include "platform/QuiltraError.h"
#include "platform/speech/LiveModelStore.h"
#include "platform/speech/LiveSpeechEngine.h"
#include "platform/speech/SpeechRecognizer.h"
#include "support/FakeHttpServer.h"
#include "support/Futures.h"
#include "support/TestMain.h"
#include "transcription/TranscriptionService.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrentRun>

namespace
{

// Read straight from the defaults as well as through the service, so a folder that is resolved in
// memory but never stored fails the test.
const QString kFolderKey = QStringLiteral("TranscriptionService.resolvedLiveModelFolder");
// These texts are compared exactly and in order; an empty status after them marks a load that
// succeeded.
const QString kLoading = QStringLiteral("文字起こしモデルを読み込み中…");
const QString kChecking = QStringLiteral("文字起こしモデルを確認中…");
const QString kDownloading = QStringLiteral("文字起こしモデルをダウンロード中…");
// Ends in a slash because relative paths are appended as they are: "manifest.json" gives
// "/velkmoor/live-speech-models/en-us/manifest.json".
const QByteArray kRoot = "/velkmoor/live-speech-models/en-us/";

// The installed model, served file by file with its manifest, as the repository would.
void serveInstalledModel(FakeHttpServer& server, bool tamper = false)
{
    const QString folder = SpeechRecognizer::installedModelFolder(QStringLiteral("en-us"));
    QJsonArray manifest;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        // Matches anywhere in the relative path, folder names included. A skipped file gets
        // neither a manifest entry nor a route, so the two stay in step.
        if (rel.contains(QStringLiteral("phone")))
            continue; // not needed by the recogniser
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray body = f.readAll();
        manifest.append(QJsonObject { { QStringLiteral("path"), rel },
            { QStringLiteral("size"), double(body.size()) },
            { QStringLiteral("sha256"),
                QString::fromLatin1(
                    QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()) } });
        // The manifest entry above already holds the hash of the untouched bytes. Overwriting one
        // byte keeps the size equal, so a check of the size alone would pass and only the SHA-256
        // can expose the change.
        if (tamper && rel == QStringLiteral("cmudict-en-us.dict"))
            body[10] = '#';
        server.route("GET", kRoot + rel.toUtf8(), FakeHttpServer::Response { 200, {}, body });
    }
    server.route("GET", kRoot + "manifest.json",
        FakeHttpServer::Response::json(
            200, QJsonDocument(QJsonObject { { QStringLiteral("files"), manifest } }).toJson()));
}

// Reads the getters at the moment of each signal, so the lists keep every announced value and not
// just the last. The lambdas hold this object's address: it must not be copied or moved once
// connected.
struct Recorder {
    QStringList statuses;
    QList<std::optional<double>> progress;
    explicit Recorder(TranscriptionService& s)
    {
        QObject::connect(&s, &TranscriptionService::liveModelStatusChanged, &s,
            [this, &s] { statuses.append(s.liveModelStatus()); });
        QObject::connect(&s, &TranscriptionService::liveModelProgressChanged, &s,
            [this, &s] { progress.append(s.liveModelProgress()); });
    }
};

// Gives null only when the wait runs out. A load that fails also finishes its future, and result()
// then throws the stored exception, so tests that expect a failure call loadLiveModel()
// themselves.
std::shared_ptr<LiveSpeechEngine> load(TranscriptionService& service)
{
    const auto future = service.loadLiveModel();
    if (!testsupport::waitFor(future, 60000))
        return {};
    return future.result();
}

} // namespace

// The tests run in order and share the process's model cache.
class TestLiveModelLoading : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // First in the process: the cache is made once, at the first call.
    void downloadBaseLeavesTheDocumentsFolderAlone()
    {
        const QString documents
            = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        const QString theirs = documents + QStringLiteral("/huggingface");
        // Someone else's model has to be in place before the base is asked for, so that moving or
        // deleting it there would show in the checks below.
        QVERIFY(QDir().mkpath(theirs + QStringLiteral("/models/someone/else")));
        const QString base = TranscriptionService::whisperDownloadBase();
        QCOMPARE(base, AppPaths::applicationDataFolder() + QStringLiteral("/huggingface"));
        QVERIFY(QFileInfo::exists(theirs + QStringLiteral("/models/someone/else")));
        QVERIFY(!QFileInfo::exists(base + QStringLiteral("/models/someone")));
        // The tag is the usual marker by which backup tools recognise a cache folder and pass over
        // it.
        QVERIFY(QFileInfo::exists(base + QStringLiteral("/CACHEDIR.TAG")));
        QVERIFY(QDir(theirs).removeRecursively());
    }

    void firstLoadCopiesTheBundledModel()
    {
        Defaults defaults;
        FakeHttpServer server; // no repository route: a download would fail
        defaults.setString(QStringLiteral("liveModelEndpoint"), server.baseUrl());
        TranscriptionService service(defaults);
        // Holds only while no folder has been stored yet, so no test that loads a model may come
        // before this one.
        QVERIFY(!service.resolvedLiveModelFolder());
        Recorder rec(service);

        // Two callers at once share one load and one engine.
        const auto a = service.loadLiveModel();
        const auto b = service.loadLiveModel();
        QVERIFY(testsupport::waitFor(a, 60000) && testsupport::waitFor(b, 60000));
        QVERIFY(a.result());
        QCOMPARE(a.result(), b.result());
        // One pair of statuses for two callers: the second joined the running load and did not
        // start its own.
        QCOMPARE(rec.statuses, QStringList({ kLoading, QString() }));
        QVERIFY(service.liveModelStatus().isEmpty());
        QVERIFY(!service.liveModelProgress());
        QVERIFY(server.requests().isEmpty());

        const QString expected = TranscriptionService::whisperDownloadBase()
            + QStringLiteral("/models/velkmoor/live-speech-models/en-us");
        QCOMPARE(service.resolvedLiveModelFolder(), std::optional<QString>(expected));
        QCOMPARE(defaults.stringValue(kFolderKey), std::optional<QString>(expected));
        QVERIFY(SpeechRecognizer::isModelFolder(expected));
        QCOMPARE(a.result()->modelFolder(), expected);

        // Later calls get the loaded engine at once; after unloading, a new load from the
        // stored folder, without a download.
        QCOMPARE(load(service), a.result());
        service.unloadModels();
        rec.statuses.clear();
        const auto again = load(service);
        QVERIFY(again);
        // The old engine is still held by the future a, so its address cannot be reused and
        // differing pointers do prove a new engine.
        QVERIFY(again != a.result());
        QCOMPARE(rec.statuses, QStringList({ kLoading, QString() }));
        QVERIFY(server.requests().isEmpty());
    }

    void callersOnManyThreadsShareOneLoad()
    {
        Defaults defaults;
        TranscriptionService service(defaults);
        QCOMPARE(service.resolvedLiveModelFolder().has_value(), true); // restored
        // The outer future is the call on a pool thread, the inner one the load it returned; each
        // has to be awaited before its result is read.
        QList<QFuture<QFuture<std::shared_ptr<LiveSpeechEngine>>>> asked;
        for (int i = 0; i < 4; ++i)
            asked.append(QtConcurrent::run([&service] { return service.loadLiveModel(); }));
        std::shared_ptr<LiveSpeechEngine> first;
        for (auto& f : asked) {
            QVERIFY(testsupport::waitFor(f));
            const auto inner = f.result();
            QVERIFY(testsupport::waitFor(inner, 60000));
            if (!first)
                first = inner.result();
            QCOMPARE(inner.result(), first);
        }
        // Four null results would pass the comparisons above, so this check rejects them.
        QVERIFY(first);
    }

    void aVanishedFolderIsDownloadedAgain()
    {
        Defaults defaults;
        FakeHttpServer server;
        serveInstalledModel(server);
        defaults.setString(QStringLiteral("liveModelEndpoint"), server.baseUrl());
        const QString stored = defaults.stringValue(kFolderKey, QString());
        // Only the folder goes; its key stays in the defaults, so the service starts with a path
        // that leads nowhere.
        QVERIFY(QDir(stored).removeRecursively());

        TranscriptionService service(defaults);
        Recorder rec(service);
        const auto engine = load(service);
        QVERIFY(engine);
        // Unlike a first load, which shows only the loading step, a stored folder that has
        // vanished leads to the repository.
        QCOMPARE(rec.statuses, QStringList({ kChecking, kDownloading, kLoading, QString() }));
        // Start, end and the final reset make at least three entries; this also keeps the size() -
        // 2 index below in range.
        QVERIFY(rec.progress.size() >= 3);
        QCOMPARE(rec.progress.first(), std::optional<double>(0.0));
        QCOMPARE(rec.progress.last(), std::optional<double>());
        QCOMPARE(rec.progress[rec.progress.size() - 2], std::optional<double>(1.0));
        QCOMPARE(server.requestsTo(kRoot + "manifest.json").size(), 1);
        QCOMPARE(defaults.stringValue(kFolderKey), std::optional<QString>(stored));
        QVERIFY(SpeechRecognizer::isModelFolder(stored));
    }

    void aFailedLoadStaysUntilUnloaded()
    {
        Defaults defaults;
        FakeHttpServer server;
        serveInstalledModel(server, /*tamper=*/true);
        defaults.setString(QStringLiteral("liveModelEndpoint"), server.baseUrl());
        const QString stored = defaults.stringValue(kFolderKey, QString());
        QVERIFY(QDir(stored).removeRecursively());

        TranscriptionService service(defaults);
        const auto failed = service.loadLiveModel();
        QVERIFY(testsupport::waitFor(failed, 60000));
        const auto error = testsupport::failureOf<QuiltraError>(failed);
        QVERIFY(error);
        QCOMPARE(error->code(), int(LiveModelStore::Corrupt));
        // Nothing half-downloaded counts as the model; the status keeps the failed step.
        QVERIFY(!QFileInfo::exists(stored));
        QCOMPARE(service.liveModelStatus(), kDownloading);

        // The count is taken after the failure, so the second call must return the same error
        // without a single new request.
        const qsizetype asked = server.requests().size();
        const auto second = service.loadLiveModel();
        QVERIFY(testsupport::waitFor(second));
        QCOMPARE(
            testsupport::failureOf<QuiltraError>(second)->code(), int(LiveModelStore::Corrupt));
        QCOMPARE(server.requests().size(), asked);

        // Whole files now replace the tampered ones on the same routes. Without the unload that
        // follows, the next call would still get the kept failure.
        serveInstalledModel(server);
        service.unloadModels();
        QVERIFY(load(service));
        QVERIFY(SpeechRecognizer::isModelFolder(stored));
    }
};

QUILTRA_TEST_MAIN(TestLiveModelLoading)
#include "tst_LiveModelLoading.moc"
