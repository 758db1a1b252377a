/*
 * Fetches a clip from a simulated camera peer and checks the resulting file, the progress reports
 * and that completion comes once. The client sends the clip id and a newline; the reply is an
 * eight-byte big-endian length followed by the body. scriptClip() sets the raw reply, so tests can
 * break it at a chosen point, while serveClip() takes just the body. start() collects the
 * callbacks in an Outcome and fetch() also waits for completion. Files named "remote-*" in the
 * temporary folder outlast a test, so init() clears them.
 */
#include "camera/ClipTransferClient.h"

#include "platform/AppPaths.h"
#include "support/LoopbackServiceBrowser.h"
#include "support/SimulatedCameraPeer.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QtEndian>

namespace
{

const QString kClip = QStringLiteral("6F1C2A9E-1B2C-4D3E-8F90-0A1B2C3D4E5F");

// Most significant byte first: 80 becomes seven zero bytes and 0x50.
QByteArray lengthBytes(quint64 n)
{
    QByteArray out(8, Qt::Uninitialized);
    qToBigEndian<quint64>(n, out.data());
    return out;
}

// Bytes run 3, 10, 17 and so on, and repeat only after 256, so lost or swapped bytes show up. A
// shorter pattern is the start of a longer one: the first 80 bytes of pattern(100) equal
// pattern(80).
QByteArray pattern(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = char(i * 7 + 3);
    return out;
}

QStringList leftovers()
{
    return QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("remote-*") }, QDir::Files);
}

// Filled by the callbacks of one fetch. Completions are counted, not flagged, so that a second one
// shows. An empty file means failure only once completions is above 0.
struct Outcome {
    int completions = 0;
    std::optional<QString> file;
    QList<double> progress;
    bool progressAfterCompletion = false;
    bool offMainThread = false;
};

} // namespace

class TestClipTransferClient : public QObject
{
    Q_OBJECT

    LoopbackServiceBrowser m_services;
    // Rebuilt for every test on the same m_services, which lives as long as the test object.
    std::unique_ptr<SimulatedCameraPeer> m_camera;
    std::unique_ptr<ClipTransferClient> m_client;

    // Returns at once; the caller has to run the event loop for callbacks to arrive. Both lambdas
    // share ownership of the Outcome, so a late callback still writes to live memory.
    std::shared_ptr<Outcome> start(const QString& service, const QByteArray& fingerprint)
    {
        auto outcome = std::make_shared<Outcome>();
        m_client->fetch(
            kClip, service, fingerprint, this,
            [outcome](double fraction) {
                outcome->offMainThread |= QThread::currentThread() != qApp->thread();
                outcome->progressAfterCompletion |= outcome->completions > 0;
                outcome->progress.append(fraction);
            },
            [outcome](std::optional<QString> file) {
                outcome->offMainThread |= QThread::currentThread() != qApp->thread();
                ++outcome->completions;
                outcome->file = file;
            });
        return outcome;
    }

    std::shared_ptr<Outcome> fetch(const QString& service, const QByteArray& fingerprint)
    {
        auto outcome = start(service, fingerprint);
        // QVERIFY returns without a value, which would not compile in a function that returns a
        // pointer, hence the lambda. After a time-out the test is marked as failed, but the caller
        // still gets the outcome, with completions at 0.
        [&] { QVERIFY(QTest::qWaitFor([&] { return outcome->completions > 0; }, 30000)); }();
        return outcome;
    }

private Q_SLOTS:
    void init()
    {
        // Successful fetches leave their files behind, and later checks of leftovers() would count
        // them.
        for (const QString& name : leftovers())
            QFile::remove(AppPaths::temporaryFolder() + QLatin1Char('/') + name);
        m_camera = std::make_unique<SimulatedCameraPeer>(m_services, QStringLiteral("iPhone"));
        m_client = std::make_unique<ClipTransferClient>(
            m_services, PeerIdentity::create(QStringLiteral("computer")));
    }
    void cleanup()
    {
        m_client.reset();
        m_camera.reset();
    }

    void serverAnswers_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QByteArray>("file");

        QTest::newRow("length 10 and ten bytes")
            << QByteArray::fromHex("000000000000000A") + pattern(10) << true << pattern(10);
        // 1048579 is 4 × 262144 + 3, so the body needs at least five pieces and the last one is
        // not full.
        QTest::newRow("a body in many pieces")
            << lengthBytes(1048579) + pattern(1048579) << true << pattern(1048579);
        QTest::newRow("announces 80, sends 100: exactly 80 kept")
            << lengthBytes(80) + pattern(100) << true << pattern(80);

        // From here on every reply must fail. Five zero bytes are an unfinished length and must
        // not be read as one.
        QTest::newRow("five length bytes")
            << QByteArray::fromHex("0000000000") << false << QByteArray();
        // The length is 2^63 + 1, which is negative as a signed 64-bit number. Its low bits say 1
        // and one byte follows, so code that dropped the top bit would accept the reply.
        QTest::newRow("first length byte 0x80")
            << QByteArray::fromHex("8000000000000001") + pattern(1) << false << QByteArray();
        QTest::newRow("length 0") << lengthBytes(0) << false << QByteArray();
        QTest::newRow("announces 100, sends 60")
            << lengthBytes(100) + pattern(60) << false << QByteArray();
        // 2^62 is still positive as a signed number, so a sign check does not catch it. The cast
        // comes before the shift because shifting a plain int by 62 is undefined.
        QTest::newRow("more than the free disk space")
            << lengthBytes(quint64(1) << 62) + pattern(100) << false << QByteArray();
        QTest::newRow("closed without a length") << QByteArray() << false << QByteArray();
    }
    void serverAnswers()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, succeeds);
        QFETCH(QByteArray, file);
        m_camera->scriptClip(kClip, reply);

        const auto outcome = fetch(QStringLiteral("iPhone"), m_camera->fingerprint());
        // Exactly one request; a silent retry would add a second entry.
        QCOMPARE(m_camera->clipRequests(), QList<QByteArray> { kClip.toUtf8() + '\n' });
        QCOMPARE(outcome->file.has_value(), succeeds);
        QVERIFY(!outcome->offMainThread);
        QVERIFY(!outcome->progressAfterCompletion);
        if (!succeeds) {
            QCOMPARE(leftovers(), QStringList()); // no partial file either
            return;
        }
        QVERIFY(QFileInfo(*outcome->file).fileName().startsWith(QLatin1String("remote-")));
        QVERIFY(outcome->file->endsWith(QLatin1String(".mov")));
        QFile written(*outcome->file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), file);
        QVERIFY(!outcome->progress.isEmpty());
        QCOMPARE(outcome->progress.last(), 1.0);
        QVERIFY(std::is_sorted(outcome->progress.begin(), outcome->progress.end()));
        // Pieces of at most 262144 bytes: a long body reports several times.
        QVERIFY(outcome->progress.size() >= (file.size() + 262143) / 262144);
    }

    void stalledServerTimesOutAndTheNextFetchWorks()
    {
        m_client->setTimeouts(10000, 300);
        // The reply stops after 4 of the 10 announced bytes, and the short second time-out has to
        // end the fetch.
        m_camera->scriptClip(kClip, lengthBytes(10) + pattern(4), true);
        const auto stalled = fetch(QStringLiteral("iPhone"), m_camera->fingerprint());
        QVERIFY(!stalled->file);
        QCOMPARE(leftovers(), QStringList());

        m_client->setTimeouts(10000, 30000); // a loaded machine may answer slowly
        m_camera->serveClip(kClip, pattern(10));
        const auto next = fetch(QStringLiteral("iPhone"), m_camera->fingerprint());
        QVERIFY(next->file);
        QCOMPARE(QFileInfo(*next->file).size(), 10);
        // Checked only after the second fetch, so that a late extra completion of the first would
        // be seen.
        QCOMPARE(stalled->completions, 1);
        QCOMPARE(next->completions, 1);
    }

    void unknownServiceFailsAtTheConnectTimeOut()
    {
        // No peer has this name, so the fetch has to give up by itself, long before fetch() stops
        // waiting at 30 seconds.
        m_client->setTimeouts(300, 300);
        const auto outcome = fetch(QStringLiteral("nobody"), m_camera->fingerprint());
        QVERIFY(!outcome->file);
        QCOMPARE(outcome->completions, 1);
    }

    void anotherCertificateGetsNoRequest()
    {
        // The clip is on offer, so only the wrong fingerprint can make the fetch fail. The client
        // must refuse the peer before it sends the clip id.
        m_camera->serveClip(kClip, pattern(10));
        const auto outcome = fetch(QStringLiteral("iPhone"),
            PeerIdentity::create(QStringLiteral("impostor")).fingerprint());
        QVERIFY(!outcome->file);
        QCOMPARE(m_camera->clipRequests(), QList<QByteArray>());
    }

    void clientGoneLeavesNoFile()
    {
        m_camera->scriptClip(kClip, lengthBytes(100) + pattern(40), true);
        const auto outcome = start(QStringLiteral("iPhone"), m_camera->fingerprint());
        // Waits for the first progress report so that the client is destroyed in the middle of a
        // transfer. fetch() would not do here, as completion must never come.
        QVERIFY(QTest::qWaitFor([&] { return !outcome->progress.isEmpty(); }, 15000));
        m_client.reset();
        // Gives callbacks already queued a chance to run; none may complete the fetch once the
        // client is gone.
        QCoreApplication::processEvents();
        QCOMPARE(outcome->completions, 0);
        QCOMPARE(leftovers(), QStringList());
    }
};

QUILTRA_TEST_MAIN(TestClipTransferClient)
#include "tst_ClipTransferClient.moc"
