// Shared packages that mean harm: a design image that links out of the package, and a
// "project.json" that is a FIFO, a link to a device or a folder. Nothing is written
// outside the package, the library lists what it cannot read as unreadable at once,
// and no worker is left blocked, so the program can still quit.
#include "support/Futures.h"
#include "support/TestMain.h"

#include "app/LibraryStore.h"
#include "app/ProjectRowView.h"
#include "design_editor/DesignThumbnail.h"
#include "hosting/EditReminders.h"
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtConcurrentRun>

#include <sys/stat.h>

namespace
{

enum class Harm { linkedBackground, fifoProject, deviceProject, folderProject };

QByteArray png(Qt::GlobalColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry under folder with the hash of what it holds; links are listed, not followed.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QByteArray state = info.isSymLink() ? QByteArray("link " + info.symLinkTarget().toUtf8())
                                            : QByteArray("entry");
        if (info.isFile() && !info.isSymLink()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                state = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
        }
        out.insert(path, state);
    }
    return out;
}

} // namespace

class TestHostilePackages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QDir(LibraryStore::libraryFolderURL()).removeRecursively(); }

    void harmlessToEverythingElse_data()
    {
        QTest::addColumn<int>("harm");
        QTest::newRow("Design/bg.png links out of the package") << int(Harm::linkedBackground);
        QTest::newRow("project.json is a FIFO") << int(Harm::fifoProject);
        QTest::newRow("project.json links to /dev/zero") << int(Harm::deviceProject);
        QTest::newRow("project.json is a folder") << int(Harm::folderProject);
    }
    void harmlessToEverythingElse()
    {
        QFETCH(int, harm);
        const Harm kind = Harm(harm);
        const QString library = LibraryStore::libraryFolderURL();
        QTemporaryDir outside;
        const QString keys = outside.filePath(QStringLiteral(".ssh/authorized_keys"));
        QVERIFY(writeFile(keys, "ssh-ed25519 AAAA owner"));

        // A good package beside the harmful one.
        {
            QuiltraDocument good;
            good.save(library + QStringLiteral("/good.quiltra"));
        }
        const QString pkg = library + QStringLiteral("/shared.quiltra");
        {
            QuiltraDocument shared;
            shared.save(pkg);
        }
        const QString json = pkg + QStringLiteral("/project.json");
        const QString background = pkg + QStringLiteral("/Design/bg.png");
        switch (kind) {
        case Harm::linkedBackground:
            QVERIFY(QDir().mkpath(pkg + QStringLiteral("/Design")));
            QVERIFY(QFile::link(keys, background));
            QVERIFY(
                QFileInfo(background).canonicalFilePath() == QFileInfo(keys).canonicalFilePath());
            break;
        case Harm::fifoProject:
            QVERIFY(QFile::remove(json));
            QCOMPARE(::mkfifo(QFile::encodeName(json).constData(), 0600), 0);
            break;
        case Harm::deviceProject:
            QVERIFY(QFile::remove(json));
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), json));
            break;
        case Harm::folderProject:
            QVERIFY(QFile::remove(json));
            QVERIFY(QDir().mkpath(json));
            break;
        }
        const auto outsideBefore = snapshot(outside.path());

        // The library: listed within 2 s, the harmful one as unreadable.
        LibraryStore store;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(testsupport::waitFor(store.refresh(), 2000));
        QVERIFY(clock.elapsed() < 2000);
        QCOMPARE(store.items().size(), 2);
        const bool unreadable = kind != Harm::linkedBackground;
        for (const LibraryItem& item : store.items()) {
            QCOMPARE(item.unreadable, item.name == QStringLiteral("shared") && unreadable);
            if (item.unreadable) {
                QCOMPARE(ProjectRowView::presentation(item).detail,
                    QStringLiteral("読み込めないプロジェクト"));
            }
        }
        // The reminder count reads every package the same way.
        QFuture<int> count
            = QtConcurrent::run([library] { return countUneditedProjects(library); });
        QVERIFY(testsupport::waitFor(count, 2000));
        QCOMPARE(count.result(), 0);

        if (unreadable) {
            try {
                QuiltraDocument::open(pkg);
                QFAIL("opened");
            } catch (const QuiltraError& e) {
                QCOMPARE(e.code(), 259);
            }
        } else {
            // Every way a design image is read or written, then a save and a save elsewhere.
            auto doc = QuiltraDocument::open(pkg);
            QVERIFY(!loadDesignThumbnail(background, QSize(64, 64)));
            doc->updateProject(nullptr, [](PodProject& p) {
                p.videoDesign.backgroundImageName = QStringLiteral("bg.png");
            });
            QVERIFY(!doc->makeShowTemplate(QStringLiteral("t"), pkg).backgroundImage);
            QTemporaryDir elsewhere;
            QVERIFY(doc->save(elsewhere.filePath(QStringLiteral("copy.quiltra"))).isEmpty());
            QVERIFY(!QFileInfo::exists(
                elsewhere.filePath(QStringLiteral("copy.quiltra/Design/bg.png"))));
            ShowTemplate look;
            look.backgroundImage = png(Qt::red);
            doc->applyShowTemplate(look, pkg);
            doc->save(pkg);
            QVERIFY(!QFileInfo(background).isSymLink());
            QCOMPARE(doc->project().videoDesign.backgroundImageName,
                std::optional<QString>(QStringLiteral("bg.png")));
        }

        QCOMPARE(snapshot(outside.path()), outsideBefore);
        // No worker is left waiting on a file: the program can quit.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(2000));
    }
};

QUILTRA_TEST_MAIN(TestHostilePackages)
#include "tst_HostilePackages.moc"
