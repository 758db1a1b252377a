#include "camera/RemoteCameraBrowser.h"

#include "platform/AppPaths.h"
#include "platform/PeerFrame.h"
#include "support/LoopbackServiceBrowser.h"
#include "support/SimulatedCameraPeer.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QImageReader>
#include <QMutex>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtEndian>

#include <atomic>

namespace
{

const QString kFailure = QStringLiteral(
    "」に接続できませんでした。iPhone・iPad 両方で「設定 > Orvanta Studio > "
    "ローカルネットワーク」がオンか、同じ Wi-Fi に繋がっているか確認してください。iPhone "
    "側はカメラ画面を開いたままにしてください。");

QJsonObject clipJson(const QString& id, const QString& name, double createdAt = 10)
{
    return { { QStringLiteral("id"), id },
        { QStringLiteral("fileName"), QString(name + QStringLiteral(".mov")) },
        { QStringLiteral("displayName"), name }, { QStringLiteral("createdAt"), createdAt },
        { QStringLiteral("duration"), 2.0 }, { QStringLiteral("transferred"), false } };
}

QByteArray jpeg(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 10);
    return buffer.data();
}

// Resident memory of this process, in bytes.
qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

QStringList leftovers()
{
    return QDir(AppPaths::temporaryFolder()).entryList({ QStringLiteral("remote-*") }, QDir::Files);
}

struct Received {
    QString file;
    double startTime = 0;
    QString name;
    QByteArray contents;
};

} // namespace

class TestRemoteCameraBrowser : public QObject
{
    Q_OBJECT

    LoopbackServiceBrowser m_services;
    std::unique_ptr<RemoteCameraBrowser> m_browser;
    QList<SimulatedCameraPeer*> m_cameras;
    QList<QPair<QString, QString>> m_prompts; // camera name, code
    bool m_confirm = true;
    QList<Received> m_received;

    SimulatedCameraPeer& camera(const QString& name)
    {
        m_cameras.append(new SimulatedCameraPeer(m_services, name));
        return *m_cameras.last();
    }

    std::optional<RemotePeer> discovered(const QString& name)
    {
        std::optional<RemotePeer> found;
        (void)QTest::qWaitFor(
            [&] {
                for (const RemotePeer& p : m_browser->discoveredPeers()) {
                    if (p.displayName == name)
                        found = p;
                }
                return found.has_value();
            },
            15000);
        return found;
    }

    bool isConnected(const QString& name) const
    {
        for (const RemotePeer& p : m_browser->connectedPeers()) {
            if (p.displayName == name)
                return true;
        }
        return false;
    }

    // Browses, invites the camera and waits until both ends are connected.
    bool connectCamera(SimulatedCameraPeer& cam)
    {
        m_browser->startBrowsing();
        const auto peer = discovered(cam.displayName());
        if (!peer)
            return false;
        m_browser->connect(*peer);
        return QTest::qWaitFor(
            [&] { return isConnected(cam.displayName()) && cam.isConnected(); }, 15000);
    }

    RemotePeer connectedPeer(const QString& name) const
    {
        for (const RemotePeer& p : m_browser->connectedPeers()) {
            if (p.displayName == name)
                return p;
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        for (const QString& name : leftovers())
            QFile::remove(AppPaths::temporaryFolder() + QLatin1Char('/') + name);
        m_prompts.clear();
        m_received.clear();
        m_confirm = true;
        m_browser = std::make_unique<RemoteCameraBrowser>(m_services);
        m_browser->onPairingRequest
            = [this](const QString& name, const QString& code, std::function<void(bool)> answer) {
                  m_prompts.append({ name, code });
                  answer(m_confirm);
              };
        m_browser->onFileReceived = [this](const QString& file, double start, const QString& name) {
            QFile f(file);
            f.open(QIODevice::ReadOnly);
            m_received.append({ file, start, name, f.readAll() });
        };
    }
    void cleanup()
    {
        m_browser.reset();
        qDeleteAll(m_cameras);
        m_cameras.clear();
    }

    void connectingPingsEveryCameraAndListsTheNewOne()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        SimulatedCameraPeer& b = camera(QStringLiteral("iPhone B"));
        QVERIFY(connectCamera(a));
        QVERIFY(a.waitForKind(QStringLiteral("listClips")));
        QCOMPARE(a.receivedKinds(), QStringList({ "ping", "listClips" }));

        QVERIFY(connectCamera(b));
        QVERIFY(b.waitForKind(QStringLiteral("listClips")));
        QVERIFY(a.waitForKind(QStringLiteral("ping"), 2));
        QCOMPARE(b.receivedKinds(), QStringList({ "ping", "listClips" }));
        QCOMPARE(a.receivedKinds(), QStringList({ "ping", "listClips", "ping" }));
        QVERIFY(m_browser->lastError() == std::nullopt);
    }

    void takeStartsAndStopsOnEveryCamera()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        SimulatedCameraPeer& b = camera(QStringLiteral("iPhone B"));
        QVERIFY(connectCamera(a));
        QVERIFY(connectCamera(b));
        QVERIFY(a.waitForKind(QStringLiteral("ping"), 2));
        QVERIFY(b.waitForKind(QStringLiteral("listClips")));
        a.clearLog();
        b.clearLog();

        m_browser->startRemoteRecording();
        QVERIFY(m_browser->isRecordingRemotely());
        m_browser->stopRemoteRecording();
        QVERIFY(!m_browser->isRecordingRemotely());
        for (SimulatedCameraPeer* cam : { &a, &b }) {
            QVERIFY(cam->waitForKind(QStringLiteral("listClips")));
            QCOMPARE(cam->receivedKinds(), QStringList({ "start", "stop", "listClips" }));
            const QJsonObject start = cam->receivedCommands().first();
            QCOMPARE(start.keys(), QStringList({ "hostTime", "kind" }));
        }
    }

    void takeWithoutCamerasSendsNothing()
    {
        m_browser->startRemoteRecording();
        QVERIFY(!m_browser->isRecordingRemotely());
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        QVERIFY(connectCamera(a));
        m_browser->stopRemoteRecording();
        // A second camera's connection pings the first: everything before it arrived.
        SimulatedCameraPeer& b = camera(QStringLiteral("iPhone B"));
        QVERIFY(connectCamera(b));
        QVERIFY(a.waitForKind(QStringLiteral("ping"), 2));
        QCOMPARE(a.receivedKinds(), QStringList({ "ping", "listClips", "ping" }));
    }

    void pairingCodeIsTheSameOnBothScreens()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        QVERIFY(connectCamera(a));
        QCOMPARE(m_prompts.size(), 1);
        QCOMPARE(m_prompts.first().first, QStringLiteral("iPhone A"));
        QCOMPARE(m_prompts.first().second.size(), 6);
        QCOMPARE(a.pairingCodes(), QStringList { m_prompts.first().second });
    }

    void declinedPairingExchangesNothing()
    {
        m_confirm = false;
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        m_browser->startBrowsing();
        const auto peer = discovered(a.displayName());
        QVERIFY(peer);
        m_browser->connect(*peer);
        QVERIFY(m_browser->connectingPeers().contains(*peer));
        QVERIFY(QTest::qWaitFor([&] { return m_browser->connectingPeers().isEmpty(); }, 15000));
        QCOMPARE(m_prompts.size(), 1);
        QVERIFY(m_browser->connectedPeers().isEmpty());
        QCOMPARE(m_browser->lastError(), QStringLiteral("「iPhone A") + kFailure);
        // The camera never got an invitation, let alone a command.
        QCOMPARE(a.pairingCodes(), QStringList());
        QCOMPARE(a.receivedKinds(), QStringList());
    }

    void clockOffsetAndClipStartTime()
    {
        double now = 1000;
        m_browser->setClock([&now] { return now; });
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        a.answerPings = false;
        a.clips = { clipJson(
            QStringLiteral("00000000-0000-4000-8000-000000000001"), QStringLiteral("zero"), 0) };
        a.serveClip(QStringLiteral("00000000-0000-4000-8000-000000000001"), "movie");
        QVERIFY(connectCamera(a));
        QVERIFY(a.waitForKind(QStringLiteral("listClips")));
        QVERIFY(QTest::qWaitFor([&] { return !m_browser->availableClips().isEmpty(); }, 15000));
        const RemotePeer peer = connectedPeer(a.displayName());

        now = 1002;
        // No peer time: nothing changes. The clip list behind it shows it was read.
        a.sendCommand({ { QStringLiteral("kind"), QStringLiteral("pong") },
            { QStringLiteral("hostTime"), 100 } });
        a.sendCommand({ { QStringLiteral("kind"), QStringLiteral("clipList") },
            { QStringLiteral("hostTime"), 0 } });
        QVERIFY(QTest::qWaitFor(
            [&] { return m_browser->availableClips().value(a.displayName()).isEmpty(); }, 15000));
        QCOMPARE(m_browser->clockOffset(peer), 0.0);

        // Sent at 1000, answered at 1002: the camera's 5001 was our 1001.
        a.sendCommand({ { QStringLiteral("kind"), QStringLiteral("pong") },
            { QStringLiteral("hostTime"), 1000 }, { QStringLiteral("peerTime"), 5001 } });
        QVERIFY(QTest::qWaitFor([&] { return m_browser->clockOffset(peer) != 0; }, 15000));
        QCOMPARE(m_browser->clockOffset(peer), 4000.0);

        a.sendCommand({ { QStringLiteral("kind"), QStringLiteral("clipList") },
            { QStringLiteral("hostTime"), 0 },
            { QStringLiteral("clips"), QJsonArray { QJsonValue(a.clips.first()) } } });
        QVERIFY(QTest::qWaitFor(
            [&] { return !m_browser->availableClips().value(a.displayName()).isEmpty(); }, 15000));
        m_browser->fetchClips(peer);
        QVERIFY(QTest::qWaitFor([&] { return !m_browser->isFetchingClips(); }, 30000));
        QCOMPARE(m_received.size(), 1);
        QCOMPARE(m_received.first().startTime, 978307200.0 - 4000.0);
        QCOMPARE(m_received.first().contents, QByteArray("movie"));
    }

    void threeClipsWithTheSecondFailing()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        const QString id1 = QStringLiteral("00000000-0000-4000-8000-000000000001");
        const QString id2 = QStringLiteral("00000000-0000-4000-8000-000000000002");
        const QString id3 = QStringLiteral("00000000-0000-4000-8000-000000000003");
        a.clips = { clipJson(id1, QStringLiteral("一")), clipJson(id2, QStringLiteral("二")),
            clipJson(id3, QStringLiteral("三")) };
        a.setTransferServiceName(QStringLiteral("iPhone A clips"));
        a.serveClip(id1, "first");
        QByteArray announced100(8, '\0');
        announced100[7] = char(100);
        a.scriptClip(id2, announced100 + QByteArray(60, 'x'));
        a.serveClip(id3, "third");
        QVERIFY(connectCamera(a));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_browser->availableClips().value(a.displayName()).size() == 3; }, 15000));

        m_browser->fetchClips(connectedPeer(a.displayName()));
        QVERIFY(m_browser->isFetchingClips());
        QVERIFY(QTest::qWaitFor([&] { return !m_browser->isFetchingClips(); }, 30000));

        QCOMPARE(m_received.size(), 2);
        QCOMPARE(m_received.at(0).name, QStringLiteral("一"));
        QCOMPARE(m_received.at(0).contents, QByteArray("first"));
        QCOMPARE(m_received.at(1).name, QStringLiteral("三"));
        QCOMPARE(m_received.at(1).contents, QByteArray("third"));
        QVERIFY(a.waitForKind(QStringLiteral("clipTransferred"), 2));
        QStringList transferred;
        for (const QJsonObject& c : a.receivedCommands()) {
            if (c.value(QStringLiteral("kind")).toString() == QLatin1String("clipTransferred"))
                transferred.append(c.value(QStringLiteral("clipID")).toString());
        }
        QCOMPARE(transferred, QStringList({ id1, id3 }));
        QCOMPARE(m_browser->availableClips().value(a.displayName()).size(), 1);
        QCOMPARE(m_browser->availableClips().value(a.displayName()).first().id, id2);
        QCOMPARE(m_browser->lastError(), QStringLiteral("「二」のクリップ受信に失敗しました"));
        QVERIFY(!m_browser->transferProgress());
        // Each clip over its own connection, in list order, on the named service.
        QCOMPARE(a.clipRequests().size(), 3);
        QCOMPARE(a.clipRequests().at(2), id3.toUtf8() + '\n');
    }

    void droppedCameraIsInvitedAgain()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        QVERIFY(connectCamera(a));
        a.sendData(jpeg(32, 24));
        QVERIFY(QTest::qWaitFor([&] { return !m_browser->previewFrames().isEmpty(); }, 15000));

        a.dropConnection();
        QVERIFY(QTest::qWaitFor([&] { return m_browser->connectedPeers().isEmpty(); }, 15000));
        QVERIFY(m_browser->previewFrames().isEmpty());
        QVERIFY(QTest::qWaitFor(
            [&] { return isConnected(a.displayName()) && a.isConnected(); }, 15000));
        QCOMPARE(a.sessionConnections(), 2);
        QCOMPARE(m_prompts.size(), 1); // the certificate the user confirmed is trusted
        QVERIFY(a.waitForKind(QStringLiteral("listClips"), 2));
        // Each invitation shows a certificate of its own: the automatic one reveals
        // nothing about the next.
        QCOMPARE(a.computerFingerprints().size(), 2);
        QVERIFY(a.computerFingerprints().at(0) != a.computerFingerprints().at(1));
        QCOMPARE(a.pairingCodes().size(), 2);
    }

    void sameNameWithAnotherCertificateNeedsANewConfirmation()
    {
        SimulatedCameraPeer* first = &camera(QStringLiteral("iPhone"));
        QVERIFY(connectCamera(*first));
        m_cameras.removeAll(first);
        delete first;
        QVERIFY(QTest::qWaitFor([&] { return m_browser->connectedPeers().isEmpty(); }, 15000));

        SimulatedCameraPeer& other = camera(QStringLiteral("iPhone"));
        // Found again under a remembered name: tried on its own, but not trusted.
        QVERIFY(QTest::qWaitFor(
            [&] { return m_browser->lastError() == QStringLiteral("「iPhone") + kFailure; },
            15000));
        QCOMPARE(m_prompts.size(), 1);
        QVERIFY(m_browser->connectedPeers().isEmpty());
        QCOMPARE(other.pairingCodes(), QStringList());

        const auto peer = discovered(QStringLiteral("iPhone"));
        QVERIFY(peer);
        m_browser->connect(*peer);
        QVERIFY(QTest::qWaitFor([&] { return isConnected(QStringLiteral("iPhone")); }, 15000));
        QCOMPARE(m_prompts.size(), 2);
        QCOMPARE(other.pairingCodes().last(), m_prompts.last().second);
        QVERIFY(m_browser->lastError() == std::nullopt);
    }

    void oversizedPreviewIsDropped()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        QVERIFY(connectCamera(a));
        QVERIFY(a.waitForKind(QStringLiteral("listClips")));
        // A few kilobytes of one colour, but 4200 × 4200 pixels: within Qt's own
        // limit, too large for a preview.
        const QByteArray large = jpeg(4200, 4200);
        QVERIFY(large.size() < 1024 * 1024);
        a.sendData(large);
        // A clip list sent behind it shows the frame has arrived.
        a.sendCommand({ { QStringLiteral("kind"), QStringLiteral("clipList") },
            { QStringLiteral("hostTime"), 0 },
            { QStringLiteral("clips"),
                QJsonArray { clipJson(QStringLiteral("00000000-0000-4000-8000-000000000001"),
                    QStringLiteral("fence")) } } });
        QVERIFY(QTest::qWaitFor(
            [&] { return !m_browser->availableClips().value(a.displayName()).isEmpty(); }, 15000));
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(m_browser->previewFrames().isEmpty());

        a.sendData(jpeg(32, 24));
        QVERIFY(QTest::qWaitFor([&] { return !m_browser->previewFrames().isEmpty(); }, 15000));
        QCOMPARE(m_browser->previewFrames().value(a.displayName()).size(), QSize(32, 24));
    }

    // Two cameras each send 200 previews a second for three seconds while a decode
    // takes 20 ms: each camera has at most one decode in flight, the rest are dropped,
    // the newest frames are still shown and memory stays flat.
    void fastPreviewsDecodeOneAtATimePerCamera()
    {
        QMutex lock;
        QHash<int, int> inFlight; // by picture width, one per camera
        QHash<int, int> mostInFlight;
        std::atomic<int> decodes { 0 };
        m_browser->setPreviewDecoder([&](const QByteArray& bytes) {
            QBuffer buffer;
            buffer.setData(bytes);
            buffer.open(QIODevice::ReadOnly);
            const int width = QImageReader(&buffer, "jpeg").size().width();
            {
                QMutexLocker locked(&lock);
                mostInFlight[width] = std::max(mostInFlight.value(width), ++inFlight[width]);
            }
            QThread::msleep(20);
            const QImage image = RemoteCameraBrowser::decodePreview(bytes);
            ++decodes;
            QMutexLocker locked(&lock);
            --inFlight[width];
            return image;
        });
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        SimulatedCameraPeer& b = camera(QStringLiteral("iPhone B"));
        QVERIFY(connectCamera(a));
        QVERIFY(connectCamera(b));
        const QByteArray frameA = jpeg(640, 480);
        const QByteArray frameB = jpeg(480, 360);

        int sent = 0;
        qint64 residentAfterOneSecond = 0;
        QTimer sender;
        sender.setInterval(5);
        QObject::connect(&sender, &QTimer::timeout, this, [&] {
            a.sendData(frameA);
            b.sendData(frameB);
            if (++sent == 200)
                residentAfterOneSecond = residentBytes();
        });
        sender.start();
        QVERIFY(QTest::qWaitFor([&] { return sent >= 600; }, 60000));
        sender.stop();
        QTest::qWait(300);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();

        QCOMPARE(mostInFlight.value(640), 1);
        QCOMPARE(mostInFlight.value(480), 1);
        QVERIFY2(decodes < sent, qPrintable(QString::number(decodes)));
        QCOMPARE(m_browser->previewFrames().value(a.displayName()).size(), QSize(640, 480));
        QCOMPARE(m_browser->previewFrames().value(b.displayName()).size(), QSize(480, 360));
        const qint64 growth = residentBytes() - residentAfterOneSecond;
        QVERIFY2(growth < 32 * 1024 * 1024, qPrintable(QString::number(growth)));
    }

    void frameOverTheLimitClosesTheSession()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        QVERIFY(connectCamera(a));
        QByteArray header(4, Qt::Uninitialized);
        qToBigEndian<quint32>(8 * 1024 * 1024 + 1, header.data());
        a.sendRaw(header + QByteArray(1024, 'x'));
        QVERIFY(QTest::qWaitFor([&] { return m_browser->connectedPeers().isEmpty(); }, 15000));
    }

    void pushedFiles()
    {
        SimulatedCameraPeer& a = camera(QStringLiteral("iPhone A"));
        a.answerPings = false; // offset 0
        QVERIFY(connectCamera(a));
        QList<double> progress;
        QObject::connect(m_browser.get(), &RemoteCameraBrowser::transferProgressChanged, this,
            [&] { progress.append(m_browser->transferProgress().value_or(-1)); });

        QByteArray movie(300000, Qt::Uninitialized);
        for (int i = 0; i < movie.size(); ++i)
            movie[i] = char(i % 251);
        a.pushResource(QStringLiteral("clip.mov"), movie); // name without a start time
        a.pushResource(QStringLiteral("ovcam|1700000000.5|take|1.mov"), movie);
        QVERIFY(QTest::qWaitFor([&] { return !m_received.isEmpty(); }, 15000));
        QCOMPARE(m_received.size(), 1);
        QCOMPARE(m_received.first().name, QStringLiteral("take|1"));
        QCOMPARE(m_received.first().startTime, 1700000000.5);
        QCOMPARE(m_received.first().contents, movie);
        QVERIFY(QFileInfo(m_received.first().file).fileName().startsWith(QLatin1String("remote-")));
        // The unmatched file is gone; the delivered one belongs to the receiver.
        QCOMPARE(leftovers(), QStringList { QFileInfo(m_received.first().file).fileName() });
        QVERIFY(progress.contains(1.0));
        QCOMPARE(progress.last(), -1.0);

        a.pushResource(QStringLiteral("ovcam|1|x.mov"), movie, 65536, 100000);
        QVERIFY(QTest::qWaitFor([&] { return m_browser->lastError().has_value(); }, 15000));
        QCOMPARE(*m_browser->lastError(),
            QStringLiteral("カメラ映像の受信に失敗: カメラ側で送信が中止されました"));
        QCOMPARE(leftovers().size(), 1);
        QVERIFY(!m_browser->transferProgress());

        // A file larger than the free disk space is refused before a byte is written,
        // and the session carries on.
        a.sendRaw(PeerFrame::encode(PeerFrame::Type::ResourceBegin,
                      PeerFrame::resourceBeginPayload(quint64(1) << 62, "ovcam|1|huge.mov"))
            + PeerFrame::encode(PeerFrame::Type::ResourceChunk, "data")
            + PeerFrame::encode(PeerFrame::Type::ResourceEnd));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return m_browser->lastError()
                    == QStringLiteral("カメラ映像の受信に失敗: ディスクの空き容量が足りません");
            },
            15000));
        QCOMPARE(leftovers().size(), 1);
        a.pushResource(QStringLiteral("ovcam|2|after.mov"), "small");
        QVERIFY(QTest::qWaitFor([&] { return m_received.size() == 2; }, 15000));
        QCOMPARE(m_received.last().contents, QByteArray("small"));
        QVERIFY(isConnected(a.displayName()));
    }
};

QUILTRA_TEST_MAIN(TestRemoteCameraBrowser)
#include "tst_RemoteCameraBrowser.moc"
