/*
 * Checks how audio and video files are copied into a package and recorded in the project. The
 * imports return futures, so a test waits for success or collects the error before it looks at the
 * project, the package folders, the document's own file lists and the undo stack. The media files
 * are made once before the tests and then serve only as sources. Audio may be imported before the
 * first save and is staged outside the package until then, whereas video needs a saved package.
 */
#include "model/QuiltraDocument.h"
#include "platform/QuiltraError.h"
#include "support/Futures.h"
#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUndoStack>

namespace
{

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

// Names are sorted by character, and a hyphen comes before a dot, so take-2.wav is listed ahead of
// take.wav. Expected lists have to be written in that order.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Audio and video entering a package: names, records, and what stays on disk.
class TestQuiltraDocumentImports : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_stereo; // take.wav, 2 channels
    QString m_movie; // clip.mov, 320×240
    QString m_text; // notes.txt
    int m_counter = 0;

    QString savedPackage(QuiltraDocument& doc)
    {
        const QString path = m_dir.filePath(QStringLiteral("pkg%1.quiltra").arg(++m_counter));
        doc.save(path);
        return path;
    }

private Q_SLOTS:
    // QTest runs this once before the tests, and a failure here stops the tests from running. The
    // text file is deliberately not media, for the case where a readable source has no sound in
    // it.
    void initTestCase()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("src")));
        m_stereo = m_dir.filePath(QStringLiteral("src/take.wav"));
        m_movie = m_dir.filePath(QStringLiteral("src/clip.mov"));
        m_text = m_dir.filePath(QStringLiteral("src/notes.txt"));
        QVERIFY(fixtures::tone(m_stereo, 0.5, 440, 48000, 2));
        QVERIFY(fixtures::video(m_movie, 0.5, 320, 240, true));
        QVERIFY(writeFile(m_text, "not audio at all\n"));
    }

    // The first import is awaited before the second starts, so take.wav is taken by the time the
    // second name is chosen. The second copy becomes take-2.wav with identical bytes, and each
    // record names its own file. Mic names are set when passed in and stay unset otherwise.
    void sameFileTwiceGetsNumberedNames()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QUndoStack stack;
        QVERIFY(testsupport::waitFor(doc.importAudio(m_stereo, TrackKind::StereoMix, QStringLiteral("収録"),
            &stack, pkg, QStringList { QStringLiteral("A"), QStringLiteral("B") }), 60000));
        QVERIFY(testsupport::waitFor(
            doc.importAudio(m_stereo, TrackKind::Multichannel, QStringLiteral("2"), &stack, pkg), 60000));
        QCOMPARE(filesIn(pkg + QStringLiteral("/Audio")),
            (QStringList { QStringLiteral("take-2.wav"), QStringLiteral("take.wav") }));
        QCOMPARE(readFile(pkg + QStringLiteral("/Audio/take-2.wav")), readFile(m_stereo));

        const auto& tracks = doc.project().tracks;
        QCOMPARE(tracks.size(), 2);
        QCOMPARE(tracks[0].fileName, QStringLiteral("take.wav"));
        QCOMPARE(tracks[0].name, QStringLiteral("収録"));
        QCOMPARE(tracks[0].kind, TrackKind::StereoMix);
        QCOMPARE(tracks[0].channelCount, std::optional<int>(2));
        QCOMPARE(tracks[0].micNames,
            (std::optional<QList<QString>>({ QStringLiteral("A"), QStringLiteral("B") })));
        QCOMPARE(tracks[0].gain, 1.0);
        QVERIFY(!tracks[0].isMuted && !tracks[0].channels && !tracks[0].denoisedFromFileName);
        QCOMPARE(tracks[1].fileName, QStringLiteral("take-2.wav"));
        QCOMPARE(tracks[1].kind, TrackKind::Multichannel);
        QVERIFY(!tracks[1].micNames);

        // Each import is one step; the copied files stay for the redo.
        QCOMPARE(stack.count(), 2);
        stack.undo();
        // The undo takes back the second import alone.
        QCOMPARE(doc.project().tracks.size(), 1);
    }

    void unsavedImportWaitsForTheFirstSave()
    {
        // Held by a pointer so that the test can destroy the document midway and look at what is
        // left on disk. The reference must not be used after the reset below.
        auto owned = std::make_unique<QuiltraDocument>();
        QuiltraDocument& doc = *owned;
        QVERIFY(testsupport::waitFor(doc.importAudio(m_stereo, TrackKind::StereoMix, QStringLiteral("t")), 60000));
        QCOMPARE(doc.project().tracks.size(), 1);
        // Read before the save, because saving moves the content into the package and the staged
        // file is gone afterwards. If the name were unknown, value() would give an empty path and
        // the next check would fail.
        const QString staged = doc.packageContents().audio.files.value(QStringLiteral("take.wav"));
        QVERIFY(QFileInfo(staged).isFile());
        QVERIFY(!staged.startsWith(m_dir.path()));

        const QString pkg = m_dir.filePath(QStringLiteral("first-save.quiltra"));
        doc.save(pkg);
        QCOMPARE(readFile(pkg + QStringLiteral("/Audio/take.wav")), readFile(m_stereo));
        QVERIFY(!QFileInfo::exists(staged));
        // The second import into the saved package does not reuse the name.
        QVERIFY(testsupport::waitFor(
            doc.importAudio(m_stereo, TrackKind::StereoMix, QStringLiteral("t"), nullptr, pkg), 60000));
        QCOMPARE(doc.project().tracks.last().fileName, QStringLiteral("take-2.wav"));

        // The private staging folder goes with the document.
        const QString stagingRoot = QFileInfo(staged).dir().absolutePath();
        // The folder is worked out from the path text, so it does not matter that the staged file
        // no longer exists. It must still be there now; otherwise its absence after the reset
        // would prove nothing.
        QVERIFY(QFileInfo(stagingRoot).isDir());
        owned.reset();
        QVERIFY(!QFileInfo::exists(stagingRoot));
    }

    // A file already in the folder that the document does not know is never overwritten.
    void strayFileOnDiskIsKept()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        // Written after the save, so the document has no record of it. Choosing a free name
        // therefore has to look at the folder on disk as well as at the known files.
        QVERIFY(writeFile(pkg + QStringLiteral("/Audio/take.wav"), "someone else's"));
        QVERIFY(testsupport::waitFor(
            doc.importAudio(m_stereo, TrackKind::StereoMix, QStringLiteral("t"), nullptr, pkg), 60000));
        QCOMPARE(doc.project().tracks.last().fileName, QStringLiteral("take-2.wav"));
        QCOMPARE(readFile(pkg + QStringLiteral("/Audio/take.wav")), QByteArray("someone else's"));
    }

    // A file that can be read but not understood as audio is still imported. The unknown channel
    // count is left unset, not reported as zero or as an error.
    void readableNonAudioHasNoChannelCount()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QVERIFY(testsupport::waitFor(
            doc.importAudio(m_text, TrackKind::StereoMix, QStringLiteral("t"), nullptr, pkg), 60000));
        QCOMPARE(doc.project().tracks.size(), 1);
        QVERIFY(!doc.project().tracks[0].channelCount);
    }

    void missingSourceChangesNothing()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QUndoStack stack;
        // The error arrives through the future and carries the domain "File", unlike the "Quiltra"
        // errors for an unsaved document. Afterwards no record, undo step, reserved name or
        // partial copy may be left.
        const auto error = testsupport::awaitFailure<QuiltraError>(doc.importAudio(m_dir.filePath(QStringLiteral("nope.wav")),
            TrackKind::StereoMix, QStringLiteral("t"), &stack, pkg));
        QVERIFY(error);
        QCOMPARE(error->domain(), QStringLiteral("File"));
        QCOMPARE(doc.project(), PodProject());
        QCOMPARE(stack.count(), 0);
        QVERIFY(doc.packageContents().audio.files.isEmpty());
        QVERIFY(filesIn(pkg + QStringLiteral("/Audio")).isEmpty());
    }

    // The number goes in front of the last dot, so a.b.m4a becomes a.b-2.m4a. The dot is written
    // even when there is no extension, which is why notes becomes "notes-2." with a trailing dot.
    void addAudioFileNames_data()
    {
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QString>("second");
        QTest::newRow("with extension") << QStringLiteral("sfx.wav") << QStringLiteral("sfx-2.wav");
        QTest::newRow("without extension") << QStringLiteral("notes") << QStringLiteral("notes-2.");
        QTest::newRow("two dots") << QStringLiteral("a.b.m4a") << QStringLiteral("a.b-2.m4a");
    }
    void addAudioFileNames()
    {
        QFETCH(QString, preferred);
        QFETCH(QString, second);
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        // The stored name comes from the preferred name, not from the source, and is the future's
        // result. Callers must use that result, since it can differ from what they asked for. This
        // call only adds the file: the project stays unchanged.
        const auto first = doc.addAudioFile(m_stereo, preferred, pkg);
        QVERIFY(testsupport::waitFor(first, 60000));
        QCOMPARE(first.result(), preferred);
        const auto next = doc.addAudioFile(m_stereo, preferred, pkg);
        QVERIFY(testsupport::waitFor(next, 60000));
        QCOMPARE(next.result(), second);
        QVERIFY(QFileInfo(pkg + QStringLiteral("/Audio/") + second).isFile());
        QCOMPARE(doc.project(), PodProject());
    }

    void addAudioFileRefusesPaths()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        const auto error
            = testsupport::awaitFailure<QuiltraError>(doc.addAudioFile(m_stereo, QStringLiteral("../escape.wav"), pkg));
        QVERIFY(error);
        // Joined to the Audio folder the name would land in the package root, and joined to the
        // package it would land beside the package. Both places are checked.
        QVERIFY(!QFileInfo::exists(pkg + QStringLiteral("/escape.wav")));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("escape.wav"))));
    }

    void videoNeedsASavedDocument()
    {
        QuiltraDocument doc;
        QUndoStack stack;
        // The empty path means there is no package. The refusal comes through the future like
        // other import failures, not as an exception from the call itself.
        const auto error
            = testsupport::awaitFailure<QuiltraError>(doc.importVideo(m_movie, QString(), 0, std::nullopt, true, &stack));
        QVERIFY(error);
        QCOMPARE(error->domain(), QStringLiteral("Quiltra"));
        QCOMPARE(error->code(), 20);
        QCOMPARE(error->message(), QStringLiteral("先にプロジェクトを保存してください"));
        QCOMPARE(doc.project(), PodProject());
        QCOMPARE(stack.count(), 0);
    }

    void videoIsMeasuredAndNamed()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        // A clip.mov already in Video that no track names keeps its name and bytes.
        QVERIFY(writeFile(pkg + QStringLiteral("/Video/clip.mov"), "old clip"));
        const auto future = doc.importVideo(m_movie, pkg, 1.25);
        QVERIFY(testsupport::waitFor(future, 60000));
        const VideoTrack track = future.result();
        // The stored name avoids the existing clip.mov, while the displayed name is still taken
        // from the source and stays "clip". The file that was there already also appears in the
        // document's list of Video files.
        QCOMPARE(track.fileName, QStringLiteral("clip-2.mov"));
        QCOMPARE(track.name, QStringLiteral("clip"));
        QCOMPARE(track.offset, 1.25);
        QCOMPARE(track.width, 320);
        QCOMPARE(track.height, 240);
        QVERIFY(!track.micChannel);
        QCOMPARE(doc.project().videoTracks, QList<VideoTrack> { track });
        QCOMPARE(readFile(pkg + QStringLiteral("/Video/clip.mov")), QByteArray("old clip"));
        // The document now knows the Video folder, so a save writes it.
        QVERIFY(doc.packageContents().video);
        QCOMPARE(doc.packageContents().video->names(),
            (QSet<QString> { QStringLiteral("clip.mov"), QStringLiteral("clip-2.mov") }));
    }

    void replacingVideoKeepsEarlierFiles()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        QVERIFY(testsupport::waitFor(doc.importVideo(m_movie, pkg, 0, QStringLiteral("A")), 60000));
        QVERIFY(testsupport::waitFor(doc.importVideo(m_movie, pkg, 0, QStringLiteral("B")), 60000));
        QCOMPARE(doc.project().videoTracks.size(), 2);
        QUndoStack stack;
        // The false argument makes the new video replace the whole list, where the two earlier
        // calls appended by default. The replaced files stay in the folder, three in total,
        // because the undo brings back records that refer to them.
        const auto future = doc.importVideo(m_movie, pkg, 0, QStringLiteral("C"), false, &stack);
        QVERIFY(testsupport::waitFor(future, 60000));
        QCOMPARE(doc.project().videoTracks.size(), 1);
        QCOMPARE(doc.project().videoTracks[0].name, QStringLiteral("C"));
        QCOMPARE(filesIn(pkg + QStringLiteral("/Video")).size(), 3);
        stack.undo();
        QCOMPARE(doc.project().videoTracks.size(), 2);
    }

    // A file with sound but no picture is accepted by the video import, and a size of 0 by 0 marks
    // the missing picture. Code that divides by the width or height has to allow for that.
    void soundOnlyMovieHasNoSize()
    {
        QuiltraDocument doc;
        const QString pkg = savedPackage(doc);
        const auto future = doc.importVideo(m_stereo, pkg, 0);
        QVERIFY(testsupport::waitFor(future, 60000));
        QCOMPARE(future.result().width, 0);
        QCOMPARE(future.result().height, 0);
    }
};

QUILTRA_TEST_MAIN(TestQuiltraDocumentImports)
#include "tst_QuiltraDocumentImports.moc"
