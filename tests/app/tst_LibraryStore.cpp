#include "support/MediaFixtures.h"
#include "support/TestMain.h"

#include "app/FutureErrors.h"
#include "app/LibraryStore.h"
#include "app/TemporaryCleanup.h"
#include "model/PodProject.h"
#include "platform/AppPaths.h"
#include "support/Futures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void setModified(const QString& path, const QDateTime& when)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
    times[0].tv_nsec = times[1].tv_nsec = (when.toMSecsSinceEpoch() % 1000) * 1000000;
    QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

PodProject readProject(const QString& package)
{
    QFile f(QDir(package).filePath("project.json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return PodProject::fromJson(QJsonDocument::fromJson(f.readAll()).object());
}

QStringList libraryEntries()
{
    return QDir(LibraryStore::libraryFolderURL())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class LibraryStoreTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_media;

private Q_SLOTS:
    void init()
    {
        QDir(LibraryStore::libraryFolderURL()).removeRecursively();
    }

    void libraryFolderIsMadeAndStartsEmpty()
    {
        LibraryStore store;
        QVERIFY(store.items().isEmpty()); // nothing scanned before the first refresh
        QVERIFY(testsupport::waitFor(store.refresh()));
        QVERIFY(QFileInfo(LibraryStore::libraryFolderURL()).isDir());
        QVERIFY(store.items().isEmpty());
        QVERIFY(LibraryStore::libraryFolderURL().endsWith("/Documents/Library"));
    }

    void recordingProjectsAreDatedAndCounted()
    {
        QCOMPARE(LibraryStore::recordingProjectName(QDateTime(QDate(2026, 12, 15), QTime(11, 40, 59))),
                 QStringLiteral("収録 2026-12-15 11.40"));
        LibraryStore store;
        const QString first = store.createRecordingProject();
        const QString second = store.createRecordingProject();
        const QString third = store.createRecordingProject();
        const QString base = QFileInfo(first).completeBaseName();
        QVERIFY(base.startsWith(QStringLiteral("収録 ")));
        // Within one minute the later ones carry a counter; a minute boundary may
        // reset it, so compare against the first name's own base.
        if (QFileInfo(second).fileName().startsWith(base)) {
            QCOMPARE(QFileInfo(second).fileName(), base + " (2).quiltra");
            QCOMPARE(QFileInfo(third).fileName(), base + " (3).quiltra");
        }
        const PodProject project = readProject(second);
        QCOMPARE(project.name, QFileInfo(second).completeBaseName().section(" (", 0, 0));
        QVERIFY(project.tracks.isEmpty());
        QCOMPARE(project.sampleRate, 48000.0);
        QVERIFY(QFileInfo(QDir(third).filePath("Audio")).isDir());
        QVERIFY(!QFileInfo(QDir(third).filePath("Video")).exists());
        QTRY_COMPARE(store.items().size(), 3);
        // No staging folder is left behind.
        QCOMPARE(libraryEntries().size(), 3);
    }

    void clashCounterFromTwo()
    {
        LibraryStore store;
        const QString name = LibraryStore::recordingProjectName(QDateTime::currentDateTime());
        QDir(LibraryStore::libraryFolderURL()).mkpath(name + ".quiltra");
        writeFile(QDir(LibraryStore::libraryFolderURL()).filePath(name + " (2).quiltra"), "plain file");
        const QString made = store.createRecordingProject();
        if (QFileInfo(made).fileName().startsWith(name))
            QCOMPARE(QFileInfo(made).fileName(), name + " (3).quiltra");
    }

    void importingAWavTwiceGivesTwoPackages()
    {
        const QString wav = m_media.filePath("interview.wav");
        QVERIFY(fixtures::tone(wav, 0.5, 440, 48000, 2));
        LibraryStore store;
        QFuture<QString> a = store.importMedia(wav);
        QFuture<QString> b = store.importMedia(wav); // both at once
        QVERIFY(!futureerrors::failureOf(a));
        QVERIFY(!futureerrors::failureOf(b));
        QSet<QString> names{QFileInfo(a.result()).fileName(), QFileInfo(b.result()).fileName()};
        QCOMPARE(names, (QSet<QString>{"interview.quiltra", "interview (2).quiltra"}));
        for (const QString& package : {a.result(), b.result()}) {
            const PodProject p = readProject(package);
            QCOMPARE(p.name, QStringLiteral("interview"));
            QCOMPARE(p.tracks.size(), 1);
            QCOMPARE(p.tracks[0].name, QStringLiteral("interview"));
            QCOMPARE(p.tracks[0].fileName, QStringLiteral("interview.wav"));
            QCOMPARE(p.tracks[0].kind, TrackKind::StereoMix);
            QCOMPARE(p.tracks[0].channelCount, std::optional<int>(2));
            QVERIFY(p.videoTracks.isEmpty());
            QCOMPARE(QFileInfo(QDir(package).filePath("Audio/interview.wav")).size(), QFileInfo(wav).size());
        }
        QVERIFY(QFile::exists(wav)); // copied, never moved
        QTRY_COMPARE(store.items().size(), 2);
        QCOMPARE(store.uneditedCount(), 2);
    }

    // A file whose name fills the file system's 255 bytes still becomes a project,
    // also a second time, when the package name gets its counter.
    void aFileWithALongNameBecomesAProject_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("sound") << "wav";
        QTest::newRow("movie") << "mp4";
    }
    void aFileWithALongNameBecomesAProject()
    {
        QFETCH(QString, extension);
        const QString base(83, QChar(0x8AC7)); // 249 bytes
        const QString source = m_media.filePath(base + "." + extension);
        if (extension == "wav")
            QVERIFY(fixtures::tone(source, 0.5));
        else
            QVERIFY(fixtures::video(source, 1.0, 160, 120, true));
        LibraryStore store;
        QStringList packages;
        for (int i = 0; i < 2; ++i) {
            QFuture<QString> made = store.importMedia(source);
            const auto failure = futureerrors::failureOf(made);
            QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
            packages << made.result();
        }
        QCOMPARE(QSet<QString>(packages.cbegin(), packages.cend()).size(), 2);
        for (const QString& package : std::as_const(packages)) {
            const QString stem = QFileInfo(package).fileName().chopped(8).section(" (", 0, 0);
            QVERIFY(!stem.isEmpty() && base.startsWith(stem));
            QCOMPARE(readProject(package).name, base);
            QCOMPARE(readProject(package).tracks.size(), 1);
        }
        QTRY_COMPARE(store.items().size(), 2);
    }

    void movieWithSoundGivesSoundAndPicture()
    {
        const QString movie = m_media.filePath("clip.mov");
        QVERIFY(fixtures::video(movie, 1.0, 320, 240, true));
        LibraryStore store;
        QFuture<QString> made = store.importMedia(movie);
        const auto failure = futureerrors::failureOf(made);
        QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
        const QString package = made.result();
        QCOMPARE(QFileInfo(package).fileName(), QStringLiteral("clip.quiltra"));
        const PodProject p = readProject(package);
        QCOMPARE(p.name, QStringLiteral("clip"));
        QCOMPARE(p.tracks.size(), 1);
        QCOMPARE(p.tracks[0].fileName, QStringLiteral("clip.m4a"));
        QVERIFY(p.tracks[0].channelCount.has_value());
        QCOMPARE(p.videoTracks.size(), 1);
        QCOMPARE(p.videoTracks[0].fileName, QStringLiteral("clip.mov"));
        QCOMPARE(p.videoTracks[0].offset, 0.0);
        QCOMPARE(p.videoTracks[0].width, 320);
        QCOMPARE(p.videoTracks[0].height, 240);
        QVERIFY(QFileInfo(QDir(package).filePath("Audio/clip.m4a")).size() > 0);
        QCOMPARE(QFileInfo(QDir(package).filePath("Video/clip.mov")).size(), QFileInfo(movie).size());
        QVERIFY(QDir(AppPaths::temporaryFolder()).entryList({"videoaudio-*"}).isEmpty());
    }

    void unsupportedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("movie without sound") << "silent-movie" << "この映像には音声が含まれていません。";
        QTest::newRow("text named .mp3") << "text" << "この形式には対応していません。音声・映像トラックが見つかりませんでした。";
        QTest::newRow("a picture") << "picture" << "この形式には対応していません。音声・映像トラックが見つかりませんでした。";
    }
    void unsupportedFiles()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString path;
        if (kind == "text") {
            path = m_media.filePath("notes.mp3");
            writeFile(path, "これは音声ではありません\n");
        } else if (kind == "picture") {
            path = m_media.filePath("cover.png");
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(path));
        } else {
            path = m_media.filePath("silent.mp4");
            QVERIFY(fixtures::video(path, 1.0, 160, 120, false));
        }
        LibraryStore store;
        const auto failure = futureerrors::failureOf(store.importMedia(path));
        QVERIFY(failure);
        QCOMPARE(failure->code(), 30);
        QCOMPARE(failure->domain(), QStringLiteral("Quiltra"));
        QCOMPARE(failure->message(), message);
        QVERIFY(libraryEntries().isEmpty());
        const QStringList leftovers = QDir(AppPaths::temporaryFolder()).entryList({"videoaudio-*"});
        QVERIFY(leftovers.isEmpty());
    }

    void aPackageChangedSinceTheLastListingIsReadAgain()
    {
        const QString package = QDir(LibraryStore::libraryFolderURL()).filePath("p.quiltra");
        PodProject project;
        writeFile(package + "/project.json", QJsonDocument(project.toJson()).toJson());
        LibraryStore store;
        QVERIFY(testsupport::waitFor(store.refresh()));
        QCOMPARE(store.items().value(0).blockCount, 0);
        // Saved atomically with blocks, as a document window does.
        project.blocks.append(TranscriptBlock{});
        QSaveFile save(package + "/project.json");
        QVERIFY(save.open(QIODevice::WriteOnly));
        save.write(QJsonDocument(project.toJson()).toJson());
        QVERIFY(save.commit());
        LibraryStore another; // another view's store sees the same
        QVERIFY(testsupport::waitFor(another.refresh()));
        QCOMPARE(another.items().value(0).blockCount, 1);
        QVERIFY(testsupport::waitFor(store.refresh()));
        QCOMPARE(store.items().value(0).blockCount, 1);
    }

    void pickedMovieTakesThePickedName()
    {
        const QString movie = m_media.filePath("family trip.MOV");
        QVERIFY(fixtures::video(m_media.filePath("trip.mp4"), 1.0, 160, 120, true));
        QVERIFY(QFile::copy(m_media.filePath("trip.mp4"), movie));
        LibraryStore store;
        QFuture<QString> made = store.createProjectImportingPickedVideo(movie);
        const auto failure = futureerrors::failureOf(made);
        QVERIFY2(!failure, failure ? qPrintable(failure->message()) : "");
        QCOMPARE(QFileInfo(made.result()).fileName(), QStringLiteral("family trip.quiltra"));
        const PodProject p = readProject(made.result());
        QCOMPARE(p.name, QStringLiteral("family trip"));
        QCOMPARE(p.tracks.value(0).fileName, QStringLiteral("family trip.m4a"));
        QCOMPARE(p.videoTracks.value(0).fileName, QStringLiteral("family trip.MOV"));
        QCOMPARE(QFileInfo(made.result() + "/Video/family trip.MOV").size(), QFileInfo(movie).size());
        QVERIFY(QDir(AppPaths::temporaryFolder()).entryList({"photo-*", "videoaudio-*"}).isEmpty());
    }

    void summaries_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("hasAudio");
        QTest::newRow("no project, TAKE.WAV") << "take" << 0 << true;
        QTest::newRow("no tracks, notes.txt") << "notes" << 0 << false;
        QTest::newRow("two tracks, no Audio folder") << "tracks" << 0 << true;
        QTest::newRow("12 blocks, 5 deleted") << "blocks" << 12 << false;
        QTest::newRow("project that does not decode") << "broken" << 0 << false;
    }
    void summaries()
    {
        QFETCH(QString, layout);
        QFETCH(int, blocks);
        QFETCH(bool, hasAudio);
        const QString package = QDir(LibraryStore::libraryFolderURL()).filePath("p.quiltra");
        QDir().mkpath(package);
        PodProject project;
        if (layout == "take")
            writeFile(package + "/Audio/TAKE.WAV");
        if (layout == "notes") {
            writeFile(package + "/Audio/notes.txt");
            writeFile(package + "/project.json", QJsonDocument(project.toJson()).toJson());
        }
        if (layout == "tracks") {
            project.tracks = {Track{}, Track{}};
            project.tracks[0].fileName = "a.wav";
            project.tracks[1].fileName = "b.wav";
            writeFile(package + "/project.json", QJsonDocument(project.toJson()).toJson());
        }
        if (layout == "blocks") {
            for (int i = 0; i < 12; ++i) {
                TranscriptBlock block;
                block.start = i;
                block.end = i + 1;
                block.isDeleted = i < 5;
                project.blocks.append(block);
            }
            writeFile(package + "/project.json", QJsonDocument(project.toJson()).toJson());
        }
        if (layout == "broken")
            writeFile(package + "/project.json", "[1, 2");
        const LibraryItem item = LibraryStore::loadItem(package);
        QCOMPARE(item.name, QStringLiteral("p"));
        QCOMPARE(item.blockCount, blocks);
        QCOMPARE(item.hasAudio, hasAudio);
    }

    void listingRulesAndOrder()
    {
        const QDir library(LibraryStore::libraryFolderURL());
        for (const char* name : {"old.quiltra", "new.quiltra", "same1.quiltra"})
            library.mkpath(name);
        library.mkpath("shout.QUILTRA");
        writeFile(library.filePath("plain.quiltra"), "not a folder");
        const QDateTime base = QDateTime::currentDateTime().addDays(-3);
        setModified(library.filePath("old.quiltra"), base);
        setModified(library.filePath("new.quiltra"), base.addSecs(3600));
        setModified(library.filePath("same1.quiltra"), base.addSecs(60));
        setModified(library.filePath("plain.quiltra"), base.addSecs(60));
        LibraryStore store;
        QSignalSpy spy(&store, &LibraryStore::itemsChanged);
        QVERIFY(testsupport::waitFor(store.refresh()));
        QVERIFY(testsupport::waitFor(store.refresh()));
        QCOMPARE(spy.count(), 2);
        QStringList names;
        for (const LibraryItem& i : store.items())
            names << i.name;
        QCOMPARE(names.size(), 4);
        QCOMPARE(names.first(), QStringLiteral("new"));
        QCOMPARE(names.last(), QStringLiteral("old"));
        QVERIFY(!names.contains("shout"));
        QVERIFY(names.contains("plain"));
    }

    void deleteRemovesAndRefreshes()
    {
        LibraryStore store;
        const QString made = store.createRecordingProject();
        QTRY_COMPARE(store.items().size(), 1);
        store.deletePackage(made);
        QVERIFY(!QFileInfo::exists(made));
        QTRY_VERIFY(store.items().isEmpty());
        store.deletePackage(made); // already gone: nothing reported
        QTRY_VERIFY(store.items().isEmpty());
        // Paths outside the library are never removed.
        const QString outside = m_media.filePath("keep.quiltra");
        QDir().mkpath(outside);
        store.deletePackage(outside);
        QVERIFY(QFileInfo(outside).isDir());
    }

    void cleanupRemovesOnlyOldEntriesOfThePrivateFolder()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime cutoff = now.addSecs(-24 * 3600);
        const QDir tmp(AppPaths::temporaryFolder());
        writeFile(tmp.filePath("old.wav"));
        writeFile(tmp.filePath("at-cutoff.wav"));
        writeFile(tmp.filePath("fresh.wav"));
        writeFile(tmp.filePath("QuiltraRecordings/take-old.wav"));
        writeFile(tmp.filePath("QuiltraRecordings/take-new.wav"));
        setModified(tmp.filePath("old.wav"), cutoff.addSecs(-1));
        setModified(tmp.filePath("at-cutoff.wav"), cutoff);
        setModified(tmp.filePath("QuiltraRecordings/take-old.wav"), cutoff.addSecs(-1));
        setModified(tmp.filePath("QuiltraRecordings"), now);

        // Something outside the private folder, reached through an old link inside it.
        const QString outside = m_media.filePath("outside");
        writeFile(outside + "/precious.wav");
        setModified(outside + "/precious.wav", cutoff.addDays(-10));
        setModified(outside, cutoff.addDays(-10));
        QVERIFY(QFile::link(outside, tmp.filePath("link-to-outside")));
        setModified(tmp.filePath("link-to-outside"), cutoff.addDays(-2));

        tempcleanup::cleanTemporaryFiles(24, now);
        QVERIFY(!QFile::exists(tmp.filePath("old.wav")));
        QVERIFY(QFile::exists(tmp.filePath("at-cutoff.wav")));
        QVERIFY(QFile::exists(tmp.filePath("fresh.wav")));
        QVERIFY(!QFile::exists(tmp.filePath("QuiltraRecordings/take-old.wav")));
        QVERIFY(QFile::exists(tmp.filePath("QuiltraRecordings/take-new.wav")));
        QVERIFY(!QFileInfo(tmp.filePath("link-to-outside")).isSymLink());
        QVERIFY(QFile::exists(outside + "/precious.wav"));
    }

    void oldRecordingsFolderGoesWholeAndMissingOneIsFine()
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDir tmp(AppPaths::temporaryFolder());
        writeFile(tmp.filePath("QuiltraRecordings/take.wav"));
        setModified(tmp.filePath("QuiltraRecordings"), now.addDays(-2));
        tempcleanup::cleanTemporaryFiles(24, now);
        QVERIFY(!QFileInfo::exists(tmp.filePath("QuiltraRecordings")));
        tempcleanup::cleanTemporaryFiles(24, now); // nothing to list: no error
    }
};

QUILTRA_TEST_MAIN(LibraryStoreTest)
#include "tst_LibraryStore.moc"
