#include "platform/QuiltraError.h"
#include "platform/SecretStore.h"
#include "support/TestMain.h"

#include <QDirIterator>
#include <QProcess>

class TestSecretStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripsNonAsciiSecret()
    {
        const QString service = QStringLiteral("com.velkmoor.Quiltra.test");
        const QString secret = QStringLiteral("トークン-🔑-ß");
        SecretStore::write(service, QStringLiteral("token"), secret);
        QCOMPARE(SecretStore::read(service, QStringLiteral("token")), std::optional<QString>(secret));

        SecretStore::remove(service, QStringLiteral("token"));
        QCOMPARE(SecretStore::read(service, QStringLiteral("token")), std::nullopt);
        SecretStore::remove(service, QStringLiteral("token")); // already gone: still fine
    }

    void refusesWithoutSessionBusAndStoresNothing()
    {
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   QStringLiteral("unix:path=/nonexistent/bus"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(SECRET_PROBE), {});
        QVERIFY(probe.waitForFinished(60000));
        const QByteArray out = probe.readAllStandardOutput();
        QCOMPARE(probe.exitCode(), 3);
        QVERIFY2(out.startsWith("refused 1"), out.constData());

        QCOMPARE(SecretStore::read(QStringLiteral("com.velkmoor.Quiltra.test"), QStringLiteral("probe")),
                 std::nullopt);
        // Nothing in the clear anywhere under HOME.
        QDirIterator it(qEnvironmentVariable("HOME"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains("probe-secret"), qPrintable(f.fileName()));
        }
    }
};

QUILTRA_TEST_MAIN(TestSecretStore)
#include "tst_SecretStore.moc"
