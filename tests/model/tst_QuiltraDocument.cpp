/*
 * Tests QuiltraDocument against real package folders in a temporary directory. Tests write a
 * package by hand or save one, then compare the files on disk with the document's project and its
 * list of media. A save can run in one go through save(), or split: snapshot() and
 * packageContents() are taken first, writePackage() does the disk work, and didWritePackage() then
 * points the document at the new package.
 */
#include "model/ProjectPackage.h"
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QtConcurrentRun>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <cmath>
#include <sys/stat.h>

namespace
{

// Creates the parent folders first, so writing to a path inside a package also makes the package
// folder.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tells whether a file is still the same one: a copy made beside it and moved into its place has
// another inode, even with equal bytes. 0 means that stat() failed.
ino_t inode(const QString& path)
{
    struct stat st {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

TranscriptBlock block(const QString& text, double start, double end)
{
    TranscriptBlock b;
    b.text = text;
    b.start = start;
    b.end = end;
    return b;
}

// The track and the background image are only names here; no media are created. Tests that need
// the files list them in makePackage().
PodProject sampleProject()
{
    PodProject p;
    p.name = QStringLiteral("第1回 収録");
    p.blocks
        = { block(QStringLiteral("こんにちは"), 0, 1.5), block(QStringLiteral("rest"), 1.5, 3) };
    Track t;
    t.name = QStringLiteral("take");
    t.fileName = QStringLiteral("take.wav");
    t.channelCount = 2;
    p.tracks = { t };
    p.masterGain = 0.8;
    p.videoDesign.backgroundImageName = QStringLiteral("bg.png");
    return p;
}

} // namespace

// The package on disk: reading, its failures, and writing.
class TestQuiltraDocument : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    int m_counter = 0;
    // Names a path without creating it, which the missing-path row of openFailsAsCorrupt() relies
    // on. The counter is raised first, so paths start at p1.quiltra and do not repeat within one
    // test object.
    QString freshPath() { return m_dir.filePath(QStringLiteral("p%1.quiltra").arg(++m_counter)); }

    // A package written by hand, the way another program version might have left it.
    QString makePackage(const QByteArray& json, const QStringList& extraFiles = {})
    {
        const QString path = freshPath();
        writeFile(path + QStringLiteral("/project.json"), json);
        // Each file holds its own relative path, as in "data:Audio/take.wav", so a check by
        // content also shows which file a copy came from.
        for (const QString& f : extraFiles)
            writeFile(path + QLatin1Char('/') + f, "data:" + f.toUtf8());
        return path;
    }

private Q_SLOTS:
    void newDocumentSavesTheDefaults()
    {
        QuiltraDocument doc;
        QCOMPARE(doc.project(), PodProject());
        const QString path = freshPath();
        doc.save(path);

        const QByteArray json = readFile(path + QStringLiteral("/project.json"));
        QCOMPARE(json, projectpackage::encodeProject(PodProject()));
        QVERIFY(json.startsWith("{\"bgm\":[],\"blocks\":[],\"groups\":[]"));
        QVERIFY(!json.contains('\n') && !json.contains(": "));
        // Audio is made even when empty, whereas Video and Design are left out when there is
        // nothing to put in them.
        QVERIFY(QFileInfo(path + QStringLiteral("/Audio")).isDir());
        QVERIFY(QDir(path + QStringLiteral("/Audio")).isEmpty());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("/Video")));
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("/Design")));
    }

    void contentTypes()
    {
        QCOMPARE(QuiltraDocument::readableContentTypes(),
            QStringList { QStringLiteral("com.velkmoor.quiltra.project") });
        QCOMPARE(QuiltraDocument::writableContentTypes(), QuiltraDocument::readableContentTypes());
    }

    // "missing" matches no branch of the test, so nothing is created for it. In the other rows
    // something exists at the path, but not a folder with a project.json file in it.
    void openFailsAsCorrupt_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::newRow("missing path") << QStringLiteral("missing");
        QTest::newRow("empty folder") << QStringLiteral("empty");
        QTest::newRow("plain file") << QStringLiteral("file");
        QTest::newRow("project.json is a folder") << QStringLiteral("jsonFolder");
        QTest::newRow("only an Audio folder") << QStringLiteral("audioOnly");
    }
    void openFailsAsCorrupt()
    {
        QFETCH(QString, layout);
        const QString path = freshPath();
        if (layout == QLatin1String("empty"))
            QDir().mkpath(path);
        else if (layout == QLatin1String("file"))
            writeFile(path, "{}");
        else if (layout == QLatin1String("jsonFolder"))
            QDir().mkpath(path + QStringLiteral("/project.json"));
        else if (layout == QLatin1String("audioOnly"))
            writeFile(path + QStringLiteral("/Audio/take.wav"), "x");
        // Caught by hand because the fields of the exception are checked. The five layouts share
        // one domain and code, so a caller cannot tell them apart by those.
        try {
            QuiltraDocument::open(path);
            QFAIL("opened");
        } catch (const QuiltraError& e) {
            QCOMPARE(e.domain(), QStringLiteral("File"));
            QCOMPARE(e.code(), 259);
            QVERIFY(!e.message().isEmpty());
        }
    }

    // Here project.json can be read but its content is wrong, which raises DecodingError. Valid
    // JSON is not enough: the root must be an object, the string "48000" is not converted to a
    // number, and one bad entry in tracks fails the whole open.
    void openFailsOnBadProject_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not JSON") << QByteArray("{\"name\":");
        QTest::newRow("an array") << QByteArray("[]");
        QTest::newRow("wrong type") << QByteArray("{\"sampleRate\":\"48000\"}");
        QTest::newRow("bad track") << QByteArray("{\"tracks\":[{\"name\":\"x\"}]}");
    }
    void openFailsOnBadProject()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodingError, QuiltraDocument::open(makePackage(json)));
    }

    void missingKeysOpenWithDefaults()
    {
        // Absent keys take the defaults of a new PodProject, and the unknown key is ignored.
        const auto doc = QuiltraDocument::open(makePackage("{\"name\":\"ep\",\"unknown\":1}"));
        PodProject expected;
        expected.name = QStringLiteral("ep");
        QCOMPARE(doc->project(), expected);
        // Without media folders the audio list is there but empty, while video and design are
        // unset.
        QVERIFY(doc->packageContents().audio.files.isEmpty());
        QVERIFY(!doc->packageContents().video && !doc->packageContents().design);
    }

    void packageWithoutAudioGainsItOnSave()
    {
        const QString path = makePackage("{}");
        auto doc = QuiltraDocument::open(path);
        doc->save(path);
        QVERIFY(QFileInfo(path + QStringLiteral("/Audio")).isDir());
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("/Video")));
    }

    void saveAndReopenGiveTheSameProject()
    {
        QuiltraDocument doc;
        doc.updateProject(nullptr, [](PodProject& p) { p = sampleProject(); });
        const QString path = freshPath();
        doc.save(path);
        QCOMPARE(QuiltraDocument::open(path)->project(), doc.project());
        // Two default projects would be equal as well; the block count shows that the sample data
        // really reached the disk.
        QCOMPARE(QuiltraDocument::open(path)->project().blocks.size(), 2);
    }

    // Autosave writes an unchanged project again and again: same bytes, media untouched.
    void secondSaveIsIdenticalAndCopiesNothing()
    {
        const QString path = makePackage(projectpackage::encodeProject(sampleProject()),
            { QStringLiteral("Audio/take.wav"), QStringLiteral("Video/clip.mp4"),
                QStringLiteral("Design/bg.png") });
        auto doc = QuiltraDocument::open(path);
        // The inodes are taken before the first save, so both saves must leave these files in
        // place when source and target are the same package.
        const ino_t audioInode = inode(path + QStringLiteral("/Audio/take.wav"));
        const ino_t videoInode = inode(path + QStringLiteral("/Video/clip.mp4"));
        doc->save(path);
        const QByteArray first = readFile(path + QStringLiteral("/project.json"));
        doc->save(path);
        QCOMPARE(readFile(path + QStringLiteral("/project.json")), first);
        QCOMPARE(inode(path + QStringLiteral("/Audio/take.wav")), audioInode);
        QCOMPARE(inode(path + QStringLiteral("/Video/clip.mp4")), videoInode);
        // Design is checked by content only, so replacing the image with an equal file would pass.
        QCOMPARE(
            readFile(path + QStringLiteral("/Design/bg.png")), QByteArray("data:Design/bg.png"));
    }

    void saveAsCopiesMediaButNotStrayEntries()
    {
        // Three of the files sit in Audio, Video and Design. notes.txt and Extra/ lie outside
        // those folders, and a save to a new path leaves them behind.
        const QString from = makePackage(projectpackage::encodeProject(sampleProject()),
            { QStringLiteral("Audio/take.wav"), QStringLiteral("Video/clip.mp4"),
                QStringLiteral("Design/bg.png"), QStringLiteral("notes.txt"),
                QStringLiteral("Extra/thing.bin") });
        auto doc = QuiltraDocument::open(from);
        const QString to = freshPath();
        doc->save(to);
        QCOMPARE(
            readFile(to + QStringLiteral("/Audio/take.wav")), QByteArray("data:Audio/take.wav"));
        QCOMPARE(
            readFile(to + QStringLiteral("/Video/clip.mp4")), QByteArray("data:Video/clip.mp4"));
        QCOMPARE(readFile(to + QStringLiteral("/Design/bg.png")), QByteArray("data:Design/bg.png"));
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("/notes.txt")));
        QVERIFY(!QFileInfo::exists(to + QStringLiteral("/Extra")));
        // From now on the document's media live in the new package.
        const ino_t copied = inode(to + QStringLiteral("/Audio/take.wav"));
        // Saves to the same place again: if the document still took its media from the old
        // package, take.wav would be copied once more and its inode could change.
        doc->save(to);
        QCOMPARE(inode(to + QStringLiteral("/Audio/take.wav")), copied);
        QCOMPARE(doc->packageContents().audio.files.value(QStringLiteral("take.wav")),
            to + QStringLiteral("/Audio/take.wav"));
    }

    // The autosave path: snapshot on this thread, write on a worker, adopt here.
    void saveFromAWorker()
    {
        const QString from = makePackage(
            projectpackage::encodeProject(sampleProject()), { QStringLiteral("Audio/take.wav") });
        auto doc = QuiltraDocument::open(from);
        const QString to = freshPath();
        // Both values are held as copies from before the edit below, so "later edit" must not
        // appear in the written package.
        const PodProject snapshot = doc->snapshot();
        const PackageContents contents = doc->packageContents();
        doc->updateProject(nullptr, [](PodProject& p) { p.name = QStringLiteral("later edit"); });
        // [=] copies the snapshot, the contents and the path into the lambda, so the worker does
        // not touch doc while this thread may be editing it.
        QFuture<void> written
            = QtConcurrent::run([=] { QuiltraDocument::writePackage(snapshot, contents, to); });
        // Also rethrows an exception from the worker, so a failed write does not reach
        // didWritePackage().
        written.waitForFinished();
        // Has to come after the write: from here on the document takes its media from the new
        // package, which must hold them by then.
        doc->didWritePackage(contents, to);
        QCOMPARE(QuiltraDocument::open(to)->project(), snapshot);
        QCOMPARE(doc->packageContents().audio.files.value(QStringLiteral("take.wav")),
            to + QStringLiteral("/Audio/take.wav"));
    }

    // A project JSON cannot hold fails to save and leaves the saved file as it was.
    void unencodableProjectKeepsThePackage()
    {
        const QString path = makePackage("{\"name\":\"kept\"}");
        auto doc = QuiltraDocument::open(path);
        // JSON has no NaN, so encoding throws, and it has to do so before the old project.json is
        // touched.
        doc->updateProject(nullptr, [](PodProject& p) { p.masterGain = std::nan(""); });
        QVERIFY_THROWS_EXCEPTION(EncodingError, doc->save(path));
        // The hand-written bytes hold a single key, while a save would write the full set, so a
        // rewrite of the file would show.
        QCOMPARE(
            readFile(path + QStringLiteral("/project.json")), QByteArray("{\"name\":\"kept\"}"));
    }

    // The Design folder's file names come from the record; only plain names count.
    void designFileURL_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("documentPath");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name and path") << QStringLiteral("bg.png") << QStringLiteral("/p.quiltra")
                                       << QStringLiteral("/p.quiltra/Design/bg.png");
        QTest::newRow("no path") << QStringLiteral("bg.png") << QString() << QString();
        // Simply joined, "../x" would give /p.quiltra/x, outside the Design folder. A name with a
        // slash is refused even when it would stay inside, as in the next row.
        QTest::newRow("escaping name")
            << QStringLiteral("../x") << QStringLiteral("/p.quiltra") << QString();
        QTest::newRow("sub path") << QStringLiteral("a/b.png") << QStringLiteral("/p.quiltra")
                                  << QString();
    }
    void designFileURL()
    {
        QFETCH(QString, name);
        QFETCH(QString, documentPath);
        QFETCH(QString, expected);
        // value_or() turns no result into an empty string, so rows that expect a refusal can share
        // the column type.
        QCOMPARE(QuiltraDocument::designFileURL(name, documentPath).value_or(QString()), expected);
        QVERIFY(!QuiltraDocument::designFileURL(std::nullopt, QStringLiteral("/p")));
    }
};

QUILTRA_TEST_MAIN(TestQuiltraDocument)
#include "tst_QuiltraDocument.moc"
