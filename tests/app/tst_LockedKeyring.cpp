#include "support/FakeHostingService.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/QuiltraApp.h"
#include "hosting/HostingStore.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace
{

// A Secret Service that takes every call and never answers: what a keyring waiting
// on an unlock prompt nobody completes looks like to its clients.
class SilentSecretService final : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; }
};

} // namespace

// With the keyring not answering, a project's window still opens at once and
// signing in says that the keyring is locked.
class LockedKeyringTest : public QObject
{
    Q_OBJECT
    QProcess m_bus;
    SilentSecretService m_secrets;
    FakeHostingService m_hosting;
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A bus of our own, so the test session's real keyring is out of reach.
        m_bus.start(QStringLiteral("dbus-daemon"),
            { QStringLiteral("--session"), QStringLiteral("--nofork"),
                QStringLiteral("--print-address=1") });
        QVERIFY(m_bus.waitForStarted());
        QVERIFY(QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000));
        const QString address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        QDBusConnection secrets = QDBusConnection::connectToBus(address, QStringLiteral("secrets"));
        QVERIFY(secrets.isConnected());
        QVERIFY(secrets.registerVirtualObject(
            QStringLiteral("/org/freedesktop/secrets"), &m_secrets, QDBusConnection::SubPath));
        QVERIFY(secrets.registerService(QStringLiteral("org.freedesktop.secrets")));
        Defaults standard;
        m_hosting.configure(standard);
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("secrets"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void documentWindowOpensAtOnce()
    {
        const QString package = m_dir.filePath(QStringLiteral("Locked.quiltra"));
        QDir().mkpath(package + QStringLiteral("/Audio"));
        QVERIFY(fixtures::tone(package + QStringLiteral("/Audio/take.wav"), 2.0));
        {
            QuiltraDocument document;
            document.updateProject(nullptr, [](PodProject& p) {
                p.name = QStringLiteral("鍵のかかった番組");
                Track track;
                track.name = QStringLiteral("収録");
                track.fileName = QStringLiteral("take.wav");
                p.tracks = { track };
            });
            document.save(package);
        }
        QuiltraApp app;
        app.defaults().setBool("didOnboard", true);
        QElapsedTimer clock;
        clock.start();
        DocumentWindow* window = app.documents().openPackage(package);
        // Screens build their hosting stores as they open.
        HostingStore store(app.defaults());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!store.sessionToken());
        window->close();
    }

    void signingInSaysTheKeyringIsLocked()
    {
        Defaults defaults(m_dir.filePath(QStringLiteral("defaults.json")));
        HostingStore store(defaults);
        QVERIFY(QTest::qWaitFor([&] { return store.loaded().isFinished(); }, 30000));
        QVERIFY(store.isKeyringLocked());
        QFuture<void> signIn = store.signIn(QStringLiteral("apple-identity-token"));
        QVERIFY(QTest::qWaitFor([&] { return signIn.isFinished(); }, 30000));
        QVERIFY(!store.sessionToken());
        QVERIFY(!store.isBusy());
        QVERIFY(store.lastError());
        QCOMPARE(store.lastError()->title, QStringLiteral("サインインできませんでした"));
        QVERIFY2(
            store.lastError()->cause.contains(QStringLiteral("キーリングがロックされています")),
            qPrintable(store.lastError()->cause));
    }
};

QUILTRA_TEST_MAIN(LockedKeyringTest)
#include "tst_LockedKeyring.moc"
