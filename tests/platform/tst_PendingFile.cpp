#include "platform/AudioFileErrors.h"
#include "platform/PendingFile.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace
{

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QStringList asideFiles(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral(".part-*") }, QDir::AllEntries | QDir::Hidden);
}

} // namespace

class TestPendingFile : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void commitReplacesTheDestination_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("over an earlier file") << true;
        QTest::newRow("new file") << false;
    }
    void commitReplacesTheDestination()
    {
        QFETCH(bool, existing);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("show.wav"));
        if (existing)
            QVERIFY(put(target, "earlier"));
        PendingFile pending(target, QStringLiteral(".part-"));
        QCOMPARE(QFileInfo(pending.path()).absolutePath(), QFileInfo(target).absolutePath());
        QVERIFY(QFileInfo(pending.path()).fileName().startsWith(QStringLiteral(".part-")));
        QVERIFY(pending.path().endsWith(QStringLiteral(".wav")));
        QVERIFY(put(pending.path(), "new take"));
        // Until the commit the destination is untouched.
        QCOMPARE(contents(target), existing ? QByteArray("earlier") : QByteArray());
        pending.commit();
        QCOMPARE(contents(target), QByteArray("new take"));
        QVERIFY(asideFiles(dir.path()).isEmpty());
    }

    void unfinishedWorkLeavesNothingBehind()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("show.wav"));
        QVERIFY(put(target, "earlier"));
        {
            PendingFile pending(target, QStringLiteral(".part-"));
            QVERIFY(put(pending.path(), "half"));
        }
        QCOMPARE(contents(target), QByteArray("earlier"));
        QVERIFY(asideFiles(dir.path()).isEmpty());
    }

    void aFailedCommitNamesTheDestination()
    {
        QTemporaryDir dir;
        // A folder in the way cannot be replaced by a file.
        const QString target = dir.filePath(QStringLiteral("show.wav"));
        QVERIFY(QDir().mkpath(target + QStringLiteral("/inside")));
        {
            PendingFile pending(target, QStringLiteral(".part-"));
            QVERIFY(put(pending.path(), "new take"));
            try {
                pending.commit();
                QFAIL("a folder was replaced");
            } catch (const QuiltraError& e) {
                QCOMPARE(e.domain(), audiofile::kErrorDomain);
                QCOMPARE(e.code(), int(audiofile::WriteFailed));
                QVERIFY(e.message().contains(QStringLiteral("show.wav")));
            }
        }
        QVERIFY(QFileInfo(target).isDir());
        QVERIFY(asideFiles(dir.path()).isEmpty());
    }
};

QUILTRA_TEST_MAIN(TestPendingFile)
#include "tst_PendingFile.moc"
