#include "platform/QuiltraError.h"
#include "platform/speech/LiveModelStore.h"
#include "support/FakeHttpServer.h"
#include "support/Futures.h"
#include "support/TestMain.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace
{

struct ServedFile {
    QString path;
    QByteArray body;
};

const QList<ServedFile> kFiles = {
    { QStringLiteral("en-us/mdef"), QByteArray(70000, 'm') },
    { QStringLiteral("en-us/feat.params"), QByteArrayLiteral("-lowerf 130\n") },
    { QStringLiteral("en-us.lm.bin"), QByteArray(150000, 'l') },
};

QByteArray sha(const QByteArray& body)
{
    return QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex();
}

// The manifest the repository publishes for files.
QJsonArray manifestFor(const QList<ServedFile>& files)
{
    QJsonArray manifest;
    for (const ServedFile& f : files)
        manifest.append(QJsonObject { { QStringLiteral("path"), f.path },
            { QStringLiteral("size"), double(f.body.size()) },
            { QStringLiteral("sha256"), QString::fromLatin1(sha(f.body)) } });
    return manifest;
}

// Serves a manifest and files at /velkmoor/models/en-us/.
void serve(FakeHttpServer& server, const QList<ServedFile>& files, const QJsonArray& manifest)
{
    const QByteArray root = "/velkmoor/models/en-us/";
    server.route("GET", root + "manifest.json",
        FakeHttpServer::Response::json(
            200, QJsonDocument(QJsonObject { { QStringLiteral("files"), manifest } }).toJson()));
    for (const ServedFile& f : files)
        server.route("GET", root + f.path.toUtf8(), FakeHttpServer::Response { 200, {}, f.body });
}

LiveModelStore::Source source(const FakeHttpServer& server)
{
    return { QUrl(server.baseUrl()), QStringLiteral("velkmoor/models"), QStringLiteral("en-us") };
}

// Everything under the download base except the finished model: staging leftovers.
QStringList leftovers(const QString& base)
{
    return QDir(base + QStringLiteral("/models"))
               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        + QDir(base + QStringLiteral("/models/velkmoor/models"))
              .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

Q_DECLARE_METATYPE(ServedFile)

class TestLiveModelStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void downloadsCheckedFilesIntoPlace()
    {
        FakeHttpServer server;
        serve(server, kFiles, manifestFor(kFiles));
        QTemporaryDir base;
        LiveModelStore store;
        QList<double> fractions;
        const auto future
            = store.download(source(server), base.path(), [&](double f) { fractions.append(f); });
        QVERIFY(testsupport::waitFor(future));
        const QString folder = future.result();
        QCOMPARE(folder, base.path() + QStringLiteral("/models/velkmoor/models/en-us"));
        for (const ServedFile& f : kFiles) {
            QFile file(folder + QLatin1Char('/') + f.path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), f.body);
        }
        QVERIFY(!fractions.isEmpty());
        QVERIFY(std::is_sorted(fractions.begin(), fractions.end()));
        QCOMPARE(fractions.last(), 1.0);
        QCOMPARE(leftovers(base.path()),
            QStringList({ QStringLiteral("velkmoor"), QStringLiteral("en-us") }));
    }

    void refusesBadModels_data()
    {
        QTest::addColumn<QList<ServedFile>>("files");
        QTest::addColumn<QJsonArray>("manifest");
        QTest::addColumn<int>("code");

        QList<ServedFile> tampered = kFiles;
        tampered[2].body[100] = 'x';
        QTest::newRow("wrong checksum")
            << tampered << manifestFor(kFiles) << int(LiveModelStore::Corrupt);

        QJsonArray longer;
        QJsonArray outside;
        for (const ServedFile& f : kFiles) {
            longer.append(QJsonObject { { QStringLiteral("path"), f.path },
                { QStringLiteral("size"), double(f.body.size() - 1) },
                { QStringLiteral("sha256"), QString::fromLatin1(sha(f.body)) } });
            outside.append(
                QJsonObject { { QStringLiteral("path"), QString(QStringLiteral("../") + f.path) },
                    { QStringLiteral("size"), double(f.body.size()) },
                    { QStringLiteral("sha256"), QString::fromLatin1(sha(f.body)) } });
        }
        QTest::newRow("longer than published") << kFiles << longer << int(LiveModelStore::Corrupt);
        QTest::newRow("path leaving the folder")
            << kFiles << outside << int(LiveModelStore::BadManifest);
        QTest::newRow("bad manifest entry")
            << kFiles
            << QJsonArray { QJsonObject { { QStringLiteral("path"), QStringLiteral("a") } } }
            << int(LiveModelStore::BadManifest);
        QTest::newRow("missing file")
            << kFiles.mid(0, 2) << manifestFor(kFiles) << int(LiveModelStore::NetworkFailed);

        // Sizes are bounded one by one and in total, before any conversion can overflow.
        const auto entry = [](const QString& path, double size) {
            return QJsonObject { { QStringLiteral("path"), path }, { QStringLiteral("size"), size },
                { QStringLiteral("sha256"), QString(64, QLatin1Char('a')) } };
        };
        QTest::newRow("size beyond any integer")
            << kFiles << QJsonArray { entry(QStringLiteral("a"), 1e300) }
            << int(LiveModelStore::BadManifest);
        QTest::newRow("sizes whose sum overflows")
            << kFiles
            << QJsonArray { entry(QStringLiteral("a"), 4611686018427387904.0),
                   entry(QStringLiteral("b"), 4611686018427387904.0),
                   entry(QStringLiteral("c"), 4611686018427387904.0) }
            << int(LiveModelStore::BadManifest);
        QTest::newRow("sizes over the model bound together")
            << kFiles
            << QJsonArray { entry(QStringLiteral("a"), double(LiveModelStore::kMaxModelBytes)),
                   entry(QStringLiteral("b"), 1) }
            << int(LiveModelStore::BadManifest);
        // A manifest over 1 MiB is not read to its end.
        QJsonArray huge = manifestFor(kFiles);
        while (QJsonDocument(QJsonObject { { QStringLiteral("files"), huge } }).toJson().size()
            <= LiveModelStore::kMaxManifestBytes)
            for (int i = 0; i < 1000; ++i)
                huge.append(entry(QStringLiteral("pad-%1").arg(huge.size()), 1));
        QTest::newRow("manifest over 1 MiB") << kFiles << huge << int(LiveModelStore::BadManifest);
    }

    // The free space is checked before the first file is fetched.
    void refusesAModelLargerThanTheFreeSpace()
    {
        FakeHttpServer server;
        serve(server, kFiles, manifestFor(kFiles));
        QTemporaryDir base;
        LiveModelStore store;
        QString asked;
        store.setFreeBytes([&](const QString& folder) {
            asked = folder;
            return qint64(70000 + 12 + 150000 - 1);
        });
        const auto future = store.download(source(server), base.path(), {});
        QVERIFY(testsupport::waitFor(future));
        const auto error = testsupport::failureOf<QuiltraError>(future);
        QVERIFY(error);
        QCOMPARE(error->code(), int(LiveModelStore::DiskFull));
        QVERIFY(error->message().contains(QStringLiteral("空き容量")));
        QVERIFY(asked.startsWith(base.path()));
        QCOMPARE(server.requests().size(), 1); // the manifest only
        QCOMPARE(leftovers(base.path()), QStringList());
    }

    void refusesBadModels()
    {
        QFETCH(QList<ServedFile>, files);
        QFETCH(QJsonArray, manifest);
        QFETCH(int, code);
        FakeHttpServer server;
        serve(server, files, manifest);
        QTemporaryDir base;
        // An earlier good copy must survive a failed download.
        const QString target = base.path() + QStringLiteral("/models/velkmoor/models/en-us");
        QVERIFY(QDir().mkpath(target));
        QFile keep(target + QStringLiteral("/earlier"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.close();

        LiveModelStore store;
        const auto future = store.download(source(server), base.path(), {});
        QVERIFY(testsupport::waitFor(future));
        const auto error = testsupport::failureOf<QuiltraError>(future);
        QVERIFY(error);
        QCOMPARE(error->domain(), QStringLiteral("LiveModelStore"));
        QCOMPARE(error->code(), code);
        QVERIFY(!error->message().isEmpty());
        QCOMPARE(QDir(target).entryList(QDir::Files), QStringList { QStringLiteral("earlier") });
        QCOMPARE(leftovers(base.path()),
            QStringList({ QStringLiteral("velkmoor"), QStringLiteral("en-us") }));
        QVERIFY(!QFileInfo::exists(base.path() + QStringLiteral("/en-us.lm.bin")));
    }

    void refusesUnsafeSources_data()
    {
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("repository");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("code");
        QTest::newRow("unset") << QString() << QStringLiteral("a/b") << QStringLiteral("en-us")
                               << int(LiveModelStore::NotConfigured);
        QTest::newRow("plain http elsewhere")
            << QStringLiteral("http://models.example.org") << QStringLiteral("a/b")
            << QStringLiteral("en-us") << int(LiveModelStore::BadAddress);
        QTest::newRow("other scheme") << QStringLiteral("file:///tmp") << QStringLiteral("a/b")
                                      << QStringLiteral("en-us") << int(LiveModelStore::BadAddress);
        QTest::newRow("repository climbing")
            << QStringLiteral("https://models.example.org") << QStringLiteral("../b")
            << QStringLiteral("en-us") << int(LiveModelStore::BadAddress);
        QTest::newRow("repository of three")
            << QStringLiteral("https://models.example.org") << QStringLiteral("a/b/c")
            << QStringLiteral("en-us") << int(LiveModelStore::BadAddress);
        QTest::newRow("variant with separator")
            << QStringLiteral("https://models.example.org") << QStringLiteral("a/b")
            << QStringLiteral("x/y") << int(LiveModelStore::BadAddress);
    }

    void refusesUnsafeSources()
    {
        QFETCH(QString, endpoint);
        QFETCH(QString, repository);
        QFETCH(QString, variant);
        QFETCH(int, code);
        QTemporaryDir base;
        LiveModelStore store;
        const auto future
            = store.download({ QUrl(endpoint), repository, variant }, base.path(), {});
        QVERIFY(testsupport::waitFor(future));
        const auto error = testsupport::failureOf<QuiltraError>(future);
        QVERIFY(error);
        QCOMPARE(error->code(), code);
        QVERIFY(QDir(base.path()).isEmpty());
        // Loopback may use plain http (tests, a local mirror).
        QVERIFY_THROWS_NO_EXCEPTION(
            LiveModelStore::validate({ QUrl(QStringLiteral("http://127.0.0.1:8080/m")),
                QStringLiteral("a/b"), QStringLiteral("en-us") }));
    }
};

QUILTRA_TEST_MAIN(TestLiveModelStore)
#include "tst_LiveModelStore.moc"
