#include "model/PackageFiles.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class TestPackageFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uniqueName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringLiteral("take.wav") << QStringList {}
                              << QStringLiteral("take.wav");
        QTest::newRow("taken once")
            << QStringLiteral("take.wav") << QStringList { QStringLiteral("take.wav") }
            << QStringLiteral("take-2.wav");
        QTest::newRow("taken twice")
            << QStringLiteral("take.wav")
            << QStringList { QStringLiteral("take.wav"), QStringLiteral("take-2.wav") }
            << QStringLiteral("take-3.wav");
        QTest::newRow("gap is reused")
            << QStringLiteral("take.wav")
            << QStringList { QStringLiteral("take.wav"), QStringLiteral("take-3.wav") }
            << QStringLiteral("take-2.wav");
        QTest::newRow("no extension keeps the dot")
            << QStringLiteral("notes") << QStringList { QStringLiteral("notes") }
            << QStringLiteral("notes-2.");
        QTest::newRow("last extension only")
            << QStringLiteral("a.tar.gz") << QStringList { QStringLiteral("a.tar.gz") }
            << QStringLiteral("a.tar-2.gz");
        QTest::newRow("case matters")
            << QStringLiteral("Take.wav") << QStringList { QStringLiteral("take.wav") }
            << QStringLiteral("Take.wav");
    }
    void uniqueName()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QCOMPARE(
            packagefiles::uniqueName(name, QSet<QString>(taken.cbegin(), taken.cend())), expected);
    }

    // Large files are copied whole, without leftovers, and never over an existing one.
    void copyIntoFolderIsCompleteAndSafe()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("big.bin"));
        QByteArray bytes(5 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 31);
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();

        const QString folder = dir.filePath(QStringLiteral("pkg/Audio"));
        QCOMPARE(packagefiles::copyIntoFolder(source, folder, QStringLiteral("big.bin"), {}),
            QStringLiteral("big.bin"));
        QCOMPARE(packagefiles::copyIntoFolder(source, folder, QStringLiteral("big.bin"), {}),
            QStringLiteral("big-2.bin"));
        QFile copy(folder + QStringLiteral("/big-2.bin"));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), bytes);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);

        QVERIFY_THROWS_EXCEPTION(QuiltraError,
            packagefiles::copyIntoFolder(
                dir.filePath(QStringLiteral("gone")), folder, QStringLiteral("gone"), {}));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
};

QUILTRA_TEST_MAIN(TestPackageFiles)
#include "tst_PackageFiles.moc"
