/*
 * Checks how a project package gets its folder in the library: two builds racing for one name,
 * names already taken, a failing fill, rename errors, names near the length limit and staging
 * folders left behind. Most tests run once with the normal rename and once with a replacement that
 * answers EINVAL, and expect the same outcome both ways. The replacement stays installed until it
 * is reset, so cleanup() takes it out after each test. Results are judged by what is really in the
 * folder, hidden entries included, so a forgotten staging folder makes a test fail.
 */
#include "support/TestMain.h"

#include "app/PackageBuilder.h"
#include "platform/QuiltraError.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <latch>

namespace {

// Stands for NFS, eCryptfs and FUSE homes, whose rename knows no "no replace".
void renameAnswersEinval(bool einval)
{
    if (einval) {
        // Behaves like a failing system call: errno is set first, then -1 is returned.
        packagebuilder::setNoReplaceRenameForTesting([](const char*, const char*) {
            errno = EINVAL;
            return -1;
        });
    } else {
        // An empty function goes back to the normal rename.
        packagebuilder::setNoReplaceRenameForTesting({});
    }
}

QStringList entries(const QString& folder)
{
    // Hidden entries are asked for because staging folders begin with a dot. Sorting by name makes
    // the result comparable with a fixed list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class PackageBuilderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after every row, also after a failed one, so a replaced rename cannot
    // reach the next test.
    void cleanup() { renameAnswersEinval(false); }

    void twoCreationsOfOneNameAtOnce_data()
    {
        QTest::addColumn<bool>("einval");
        QTest::newRow("rename refusing to replace") << false;
        QTest::newRow("rename answering EINVAL") << true;
    }
    void twoCreationsOfOneNameAtOnce()
    {
        QFETCH(bool, einval);
        renameAnswersEinval(einval);
        QTemporaryDir library;
        PodProject project;
        project.name = QStringLiteral("対談");
        // Both fills end together, so both packages race for the name.
        std::latch bothFilled(2);
        // Run by both threads at once. The callback fills the folder it is given and then waits
        // for the other thread, so neither build goes on to take its name before both have their
        // files.
        auto build = [&] {
            return packagebuilder::build(library.path(), project.name, project, [&](const QString& package) {
                QFile take(QDir(package).filePath("Audio/take.wav"));
                // Throws because QVERIFY would only return from this callback, and the build would
                // carry on as if the fill had worked.
                if (!take.open(QIODevice::WriteOnly) || take.write("RIFF") != 4)
                    throw QuiltraError(0, QStringLiteral("fill"));
                take.close();
                bothFilled.arrive_and_wait();
            });
        };
        QThreadPool pool;
        // Two threads are required: the first fill blocks until the second arrives, and with a
        // single thread the second would never start.
        pool.setMaxThreadCount(2);
        QFuture<QString> a = QtConcurrent::run(&pool, build);
        QFuture<QString> b = QtConcurrent::run(&pool, build);
        // A set, because either build may win the plain name. result() waits for its build to
        // finish.
        const QSet<QString> made{QFileInfo(a.result()).fileName(), QFileInfo(b.result()).fileName()};
        QCOMPARE(made, (QSet<QString>{"対談.quiltra", "対談 (2).quiltra"}));
        // The numbered name sorts first because a space comes before a dot. Exactly two entries
        // also means that both staging folders are gone.
        QCOMPARE(entries(library.path()), (QStringList{"対談 (2).quiltra", "対談.quiltra"}));
        for (const QString& package : {a.result(), b.result()}) {
            QCOMPARE(entries(package), (QStringList{"Audio", "project.json"}));
            QCOMPARE(entries(package + "/Audio"), QStringList{"take.wav"});
            QFile json(package + "/project.json");
            QVERIFY(json.open(QIODevice::ReadOnly));
            // The number belongs to the folder only; the name stored inside stays the same in both
            // packages.
            QCOMPARE(PodProject::fromJson(QJsonDocument::fromJson(json.readAll()).object()).name,
                     QStringLiteral("対談"));
        }
    }

    void neverReplacesWhatIsThere_data() { twoCreationsOfOneNameAtOnce_data(); }
    void neverReplacesWhatIsThere()
    {
        QFETCH(bool, einval);
        renameAnswersEinval(einval);
        QTemporaryDir library;
        // An ordinary file holds the first name and a folder without a project.json the second, so
        // the build has to move on to (3). Anything at all under a name counts as taken, not just
        // complete packages.
        QFile plain(library.filePath("talk.quiltra"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("keep me");
        plain.close();
        QDir().mkpath(library.filePath("talk (2).quiltra/Audio"));
        PodProject project;
        const QString made = packagebuilder::build(library.path(), "talk", project);
        QCOMPARE(QFileInfo(made).fileName(), QStringLiteral("talk (3).quiltra"));
        QVERIFY(plain.open(QIODevice::ReadOnly));
        QCOMPARE(plain.readAll(), QByteArray("keep me"));
        // The existing folder must not be filled in as if it were the new package.
        QVERIFY(!QFile::exists(library.filePath("talk (2).quiltra/project.json")));
        QCOMPARE(entries(library.path()).size(), 3); // no staging folder left
    }

    void aFailedFillLeavesNothing_data() { twoCreationsOfOneNameAtOnce_data(); }
    void aFailedFillLeavesNothing()
    {
        QFETCH(bool, einval);
        renameAnswersEinval(einval);
        QTemporaryDir library;
        // The exception thrown by the fill has to come out of build() as a QuiltraError, with the
        // half-made folder removed on the way.
        QVERIFY_THROWS_EXCEPTION(QuiltraError, packagebuilder::build(library.path(), "x", PodProject(), [](const QString&) {
            throw QuiltraError(0, QStringLiteral("コピーできませんでした。"));
        }));
        QVERIFY(entries(library.path()).isEmpty());
    }

    void otherRenameFailuresAreReported()
    {
        // Unlike EINVAL, EACCES does not lead to another way of renaming: the build gives up with
        // its own message and still clears its staging folder.
        packagebuilder::setNoReplaceRenameForTesting([](const char*, const char*) {
            errno = EACCES;
            return -1;
        });
        QTemporaryDir library;
        try {
            packagebuilder::build(library.path(), "x", PodProject());
            QFAIL("built");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.message(), QStringLiteral("プロジェクトを保存できませんでした。"));
        }
        QVERIFY(entries(library.path()).isEmpty());
    }

    // A project takes an imported file's name, which may be as long as the file system
    // allows: the package name adds " (n).quiltra" to it.
    void longNamesAreCutToFit_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("einval");
        QTest::addColumn<bool>("firstKeepsWholeName");
        // The suffix .quiltra takes 8 bytes and a name may have 255. That gives 250 + 8 = 258, 249
        // + 8 = 257 and 248 + 8 = 256, so each of the first three names is too long even without a
        // number.
        const QString latin(250, QLatin1Char('a'));
        const QString kanji = QString(83, QChar(0x53CE)); // 249 bytes
        QString emoji;
        for (int i = 0; i < 62; ++i)
            emoji += QString::fromUtf8("\xF0\x9F\x8E\x99"); // 248 bytes
        // 247 + 8 = 255 fits exactly, so the first package keeps the whole name. The second needs
        // four more bytes for " (2)" and has to be cut.
        const QString fitsAlone(247, QLatin1Char('b'));
        for (const bool einval : { false, true }) {
            const char* way = einval ? " (rename answering EINVAL)" : "";
            QTest::addRow("latin, 250 bytes%s", way) << latin << einval << false;
            QTest::addRow("kanji, 249 bytes%s", way) << kanji << einval << false;
            QTest::addRow("emoji, 248 bytes%s", way) << emoji << einval << false;
            QTest::addRow("fits until counted%s", way) << fitsAlone << einval << true;
        }
    }
    void longNamesAreCutToFit()
    {
        QFETCH(QString, base);
        QFETCH(bool, einval);
        QFETCH(bool, firstKeepsWholeName);
        renameAnswersEinval(einval);
        QTemporaryDir library;
        PodProject project;
        project.name = base;
        QStringList names;
        // The second round asks for the same name again, so it needs the counter as well as the
        // cut.
        for (int i = 0; i < 2; ++i) {
            QString made;
            try {
                made = packagebuilder::build(library.path(), base, project);
            } catch (const QuiltraError& e) {
                QFAIL(qPrintable(e.message()));
            }
            QVERIFY(QFileInfo(made).isDir());
            QVERIFY(QFileInfo::exists(made + "/project.json"));
            const QString name = QFileInfo(made).fileName();
            // Measured in encoded bytes, because the limit is not in characters: the kanji name
            // has 83 characters but 249 bytes.
            QVERIFY(QFile::encodeName(name).size() <= 255);
            QVERIFY(name.endsWith(".quiltra"));
            // Cut between characters, never inside one.
            QCOMPARE(QFile::decodeName(QFile::encodeName(name)), name);
            // Takes off the 8 characters of .quiltra and then anything from " (" on; what is left
            // has to be the beginning of the requested name.
            QVERIFY(base.startsWith(name.chopped(8).section(" (", 0, 0)));
            names << name;
        }
        if (firstKeepsWholeName)
            QCOMPARE(names.first(), base + ".quiltra");
        QVERIFY(names.last().endsWith(" (2).quiltra"));
        QCOMPARE(entries(library.path()).size(), 2); // no staging folder left
    }

    void stagingLeftByACrashGoesAtStart()
    {
        QTemporaryDir library;
        const QString crashed = library.filePath(".staging-7D0C2C8E-4B0B-4E7B-9F7A-0C1C2D3E4F50");
        QDir().mkpath(crashed + "/Audio");
        timespec tenMinutesAgo[2];
        // Sets access and modification time to 600 seconds ago. This comes after the Audio folder
        // is made, since creating an entry would renew the modification time of its parent.
        tenMinutesAgo[0].tv_sec = tenMinutesAgo[1].tv_sec = QDateTime::currentSecsSinceEpoch() - 600;
        tenMinutesAgo[0].tv_nsec = tenMinutesAgo[1].tv_nsec = 0;
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(crashed).constData(), tenMinutesAgo, 0) == 0);
        // One being built right now by this program stays.
        const QString building = library.filePath(".staging-0B3F8E5A-1C2D-4E5F-8A9B-0C1D2E3F4A5B");
        QDir().mkpath(building + "/Audio");
        QDir().mkpath(library.filePath("show.quiltra/Audio"));
        QDir().mkpath(library.filePath(".hidden-notes"));
        // The limit is 60 seconds ago: the folder dated 600 seconds back is older and goes, the
        // one just made is newer and stays. The other two stay because they are not staging
        // folders, though one is hidden as well.
        packagebuilder::removeStaleStaging(library.path(), QDateTime::currentDateTime().addSecs(-60));
        QCOMPARE(entries(library.path()),
                 (QStringList{".hidden-notes", QFileInfo(building).fileName(), "show.quiltra"}));
    }
};

QUILTRA_TEST_MAIN(PackageBuilderTest)
#include "tst_PackageBuilder.moc"
