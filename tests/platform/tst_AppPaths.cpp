#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

class TestAppPaths : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void childPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain take") << QStringLiteral("take-2.wav") << true;
        QTest::newRow("japanese") << QStringLiteral("収録.m4a") << true;
        QTest::newRow("dots inside") << QStringLiteral("a..b.wav") << true;
        QTest::newRow("parent escape") << QStringLiteral("../x") << false;
        QTest::newRow("subfolder") << QStringLiteral("a/b") << false;
        QTest::newRow("backslash") << QStringLiteral("a\\b") << false;
        QTest::newRow("dot") << QStringLiteral(".") << false;
        QTest::newRow("dot dot") << QStringLiteral("..") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("nul") << QString::fromUtf16(u"a\0b", 3) << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
    }
    void childPath()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        const auto path = AppPaths::childPath(QStringLiteral("/tmp/pkg/Audio"), name);
        QCOMPARE(path.has_value(), accepted);
        if (accepted)
            QCOMPARE(*path, QStringLiteral("/tmp/pkg/Audio/") + name);
    }

    void temporaryFolderIsPrivate()
    {
        const QString tmp = AppPaths::temporaryFolder();
        QVERIFY(tmp.startsWith(qEnvironmentVariable("XDG_CACHE_HOME")));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(tmp).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0700u);

        // A folder that was opened up is made private again.
        ::chmod(QFile::encodeName(tmp).constData(), 0755);
        AppPaths::temporaryFolder();
        ::stat(QFile::encodeName(tmp).constData(), &st);
        QCOMPARE(st.st_mode & 0777, 0700u);
    }

    void temporaryFolderRefusesSymlink()
    {
        const QString tmp = AppPaths::temporaryFolder();
        QDir(tmp).removeRecursively();
        QVERIFY(QFile::link(QStringLiteral("/tmp"), tmp));
        QVERIFY_THROWS_EXCEPTION(QuiltraError, AppPaths::temporaryFolder());
        QFile::remove(tmp);
        AppPaths::temporaryFolder();
    }

    void tempFileNames()
    {
        const QString a = AppPaths::tempFile(QStringLiteral("stt-"), QStringLiteral("wav"));
        const QString b = AppPaths::tempFile(QStringLiteral("stt-"), QStringLiteral(".wav"));
        QVERIFY(a != b);
        const QString name = QFileInfo(a).fileName();
        QVERIFY(name.startsWith(QStringLiteral("stt-")));
        QVERIFY(name.endsWith(QStringLiteral(".wav")));
        QCOMPARE(name.size(), 4 + 36 + 4);
        QCOMPARE(name.mid(4, 36), name.mid(4, 36).toUpper());
        QVERIFY(QFileInfo(b).fileName().endsWith(QStringLiteral(".wav")));
        QVERIFY(!QFileInfo(b).fileName().endsWith(QStringLiteral("..wav")));
    }

    void folders()
    {
        QVERIFY(QFileInfo(AppPaths::libraryFolder()).isDir());
        QVERIFY(AppPaths::libraryFolder().endsWith(QStringLiteral("/Documents/Library")));
        QVERIFY(AppPaths::applicationDataFolder().endsWith(QStringLiteral("/orvanta-studio")));
        QVERIFY(QFileInfo(AppPaths::groupContainer()).isDir());
    }
};

QUILTRA_TEST_MAIN(TestAppPaths)
#include "tst_AppPaths.moc"
