// Publishing a 500 MiB episode to a loopback hosting service that drops upload bodies,
// beside `curl -T` sending the same file to the same server. The target: at least 0.8×
// curl's throughput, with memory flat (the audio is streamed from disk).
//
// Needs a session bus with an unlocked keyring for the session token; run it the way
// scripts/test runs the tests, e.g.
//   dbus-run-session -- bash -c 'echo -n x | gnome-keyring-daemon --unlock --components=secrets
//                                >/dev/null; build/bench/bench_hosting_publish'
#include "hosting/HostingAPI.h"
#include "hosting/HostingStore.h"
#include "platform/Defaults.h"
#include "support/FakeHostingService.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFutureWatcher>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

constexpr qint64 kBytes = 500LL * 1024 * 1024;

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-publish-XXXXXX"));
    return dir;
}

// A real file of 500 MiB (not sparse, so the disk is read as in use).
const QString& episodeFile()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("episode.m4a"));
        QFile file(p);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'q');
        for (qint64 written = 0; written < kBytes; written += block.size())
            file.write(block);
        return p;
    }();
    return path;
}

// The fake hosting service on a thread of its own, so that it does not share the
// client's event loop.
class ServiceThread final : public QThread
{
public:
    QString apiRoot;
    QString blobURL;
    QString authorizeURL;

    void startAndWait()
    {
        start();
        m_ready.acquire();
    }

protected:
    void run() override
    {
        FakeHostingService service;
        service.server().keepBodiesUpTo(1 << 20);
        apiRoot = service.apiRoot();
        blobURL = service.blobUploadURL();
        authorizeURL = service.authorizeURL();
        m_ready.release();
        exec();
    }

private:
    // A member, not a local of startAndWait: the thread may still be inside release()
    // when the waiter wakes.
    QSemaphore m_ready;
};

ServiceThread& service()
{
    static ServiceThread* thread = [] {
        auto* t = new ServiceThread;
        t->startAndWait();
        Defaults defaults;
        defaults.setString(QString::fromLatin1(HostingAPI::kAPIRootKey), t->apiRoot);
        defaults.setString(QString::fromLatin1(HostingAPI::kBlobUploadURLKey), t->blobURL);
        defaults.setString(QString::fromLatin1(HostingAPI::kAuthorizeURLKey), t->authorizeURL);
        HostingAPI::saveSessionToken(QStringLiteral("session-token-1"));
        return t;
    }();
    return *thread;
}

qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

void runUntilFinished(const QFuture<void>& future)
{
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec();
}

void BM_CurlUpload500MiB(benchmark::State& state)
{
    const QString file = episodeFile();
    const QString url = service().blobURL + QStringLiteral("?pathname=audio%2Fcurl.m4a");
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"),
            { QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("-H"), QStringLiteral("Expect:"), QStringLiteral("-H"),
                QStringLiteral("Authorization: Bearer client-token-1"), QStringLiteral("-T"), file,
                url });
        if (!curl.waitForFinished(-1) || curl.exitCode() != 0)
            state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}

void BM_Publish500MiB(benchmark::State& state)
{
    const QString file = episodeFile();
    service();
    Defaults defaults;
    HostingStore store(defaults);
    if (!store.sessionToken()) {
        state.SkipWithError("no keyring: run inside a session bus with gnome-keyring");
        return;
    }
    RemoteShowSummary show;
    show.slug = QStringLiteral("my-show");
    show.feedURL = QStringLiteral("https://feeds.example.com/my-show.xml");
    const qint64 before = peakRssKiB();
    for (auto _ : state) {
        runUntilFinished(store.publish(
            file, show, QStringLiteral("bench"), QString(), 3600.0, {}, std::nullopt));
        if (!store.publishedFeedURL())
            state.SkipWithError("publish failed");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.counters["peak_rss_growth_MiB"] = double(peakRssKiB() - before) / 1024.0;
}

} // namespace

BENCHMARK(BM_CurlUpload500MiB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Publish500MiB)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("orvanta-studio"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
