/*
 * Lists the packages of the library folder and makes new ones from recordings, audio files and
 * movies. A refresh scans the folder on a worker, takes summaries from a cache shared by the
 * process, and installs the list on the store's side unless a newer refresh has begun. Imports do
 * their probing and copying on a worker through packagebuilder; finish then starts a refresh and
 * passes the new path on. The library path is read before a worker starts and handed to it by
 * value.
 */
#include "app/LibraryStore.h"

#include "app/MovieSound.h"
#include "app/PackageBuilder.h"
#include "app/SharedInbox.h"
#include "model/PodProject.h"
#include "model/ProjectJson.h"
#include "platform/AppPaths.h"
#include "platform/FinishedOn.h"
#include "platform/QuiltraError.h"
#include "platform/SafeFile.h"
#include "platform/media/Asset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <exception>
#include <future>
#include <sys/stat.h>

namespace
{

const QString kNoTracks
    = QStringLiteral("この形式には対応していません。音声・映像トラックが見つかりませんでした。");
const QString kNoSound = QStringLiteral("この映像には音声が含まれていません。");

bool isAudioFileName(const QString& name)
{
    static const QStringList extensions
        = { QStringLiteral("wav"), QStringLiteral("m4a"), QStringLiteral("caf"),
              QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("mp3") };
    // Only the last suffix counts, in any letter case: "Take.1.WAV" gives "wav" and matches.
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

QString baseNameOf(const QString& path)
{
    const QFileInfo info(path);
    // Drops the last suffix only, so "a.b.mp3" gives "a.b". A name like ".mp3" has an empty base
    // and is kept whole, so the project never gets an empty name from it.
    const QString base = info.completeBaseName();
    return base.isEmpty() ? info.fileName() : base;
}

std::optional<media::Asset> probe(const QString& path)
{
    // Only a QuiltraError means "no asset"; any other exception goes on to the caller and ends up
    // in its future.
    try {
        return media::Asset::probe(path);
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}

// Removes a temporary file whatever the outcome.
struct TemporaryFile {
    QString path;
    // Runs on return and on a throw alike. Do not copy the struct: each copy would remove the file
    // at its own end.
    ~TemporaryFile() { QFile::remove(path); }
};

// The project and its track take the file's name unless given their own.
QString importAudio(const QString& library, const QString& source, const QString& projectName = {},
    const QString& trackName = {})
{
    const QString base = projectName.isEmpty() ? baseNameOf(source) : projectName;
    // The stored file keeps the source's name even when the project is named apart. The track
    // entry and the copy below both use it and must agree.
    const QString fileName = QFileInfo(source).fileName();
    Track track;
    track.name = trackName.isEmpty() ? base : trackName;
    track.fileName = fileName;
    track.kind = TrackKind::StereoMix;
    track.channelCount = moviesound::channelCount(source);
    PodProject project;
    project.name = base;
    project.tracks = { track };
    return packagebuilder::build(library, base, project, [&](const QString& package) {
        packagebuilder::copyFile(
            source, QDir(package).filePath(QStringLiteral("Audio/") + fileName));
    });
}

// named gives the project, track and stored movie their names (the picked file
// behind a private copy); by default the source itself.
QString importVideo(const QString& library, const QString& source, const QString& named = {})
{
    const QString base = baseNameOf(named.isEmpty() ? source : named);
    // With named set, the name comes from the picked file but the suffix from the file really
    // copied: source "x.mov" with named "Trip.mp4" gives base "Trip" and movie "Trip.mov".
    QString movieName = QFileInfo(source).fileName();
    if (!named.isEmpty()) {
        const QString suffix = QFileInfo(source).suffix();
        movieName = suffix.isEmpty() ? base : base + QLatin1Char('.') + suffix;
    }
    // A movie that cannot be probed and one without sound fail alike, before any package is begun.
    const std::optional<media::Asset> asset = probe(source);
    if (!asset || !asset->hasAudio())
        throw QuiltraError(30, kNoSound);

    Track track;
    track.name = base;
    track.fileName = base + QStringLiteral(".m4a");
    track.kind = TrackKind::StereoMix;
    VideoTrack video;
    video.name = base;
    video.fileName = movieName;
    video.offset = 0;
    // Only magnitudes are stored, so a negative side of the probed size turns positive. Without a
    // size the fields keep their defaults.
    if (asset->videoSize()) {
        video.width = std::abs(asset->videoSize()->width());
        video.height = std::abs(asset->videoSize()->height());
    }
    // The callback returns the project instead of taking a finished one, because the channel count
    // is known only once the sound has been extracted.
    return packagebuilder::buildDescribed(library, base, [&](const QString& package) {
        const QDir dir(package);
        if (!dir.mkpath(QStringLiteral("Video")))
            throw QuiltraError(QStringLiteral("File"), 1,
                QStringLiteral("Video フォルダを作成できませんでした。"));
        // The sound is made straight into the package while the movie is copied
        // beside it: the import takes the longer of the two, not their sum.
        const QString sound = dir.filePath(QStringLiteral("Audio/") + track.fileName);
        // The lambda borrows source and sound by reference, so the extraction must have ended
        // before this scope does; get() below waits for it.
        auto extraction
            = std::async(std::launch::async, [&] { moviesound::extract(source, sound); });
        // A copy failure is held back until the extraction has been joined. If both fail, get()
        // throws and the copy's exception is dropped.
        std::exception_ptr copyFailure;
        try {
            packagebuilder::copyFile(
                source, dir.filePath(QStringLiteral("Video/") + video.fileName));
        } catch (...) {
            copyFailure = std::current_exception();
        }
        extraction.get(); // the extraction's failure first: it says more
        if (copyFailure)
            std::rethrow_exception(copyFailure);
        // Must follow get(): the sound file is complete only then.
        track.channelCount = moviesound::channelCount(sound);
        PodProject project;
        project.name = base;
        project.tracks = { track };
        project.videoTracks = { video };
        return project;
    });
}

// What changes when a package is saved, renamed into place or gets audio: the
// folder, its project.json (a new file on every atomic save) and its Audio folder.
struct PackageSignature {
    timespec folder {}, json {}, audio {};
    ino_t jsonInode = 0;
    off_t jsonSize = -1;

    // A failed stat leaves the defaults in place. A missing project.json thus has size -1 and an
    // empty one 0, so the signature changes when the file appears.
    static PackageSignature of(const QString& package)
    {
        PackageSignature s;
        struct stat st {
        };
        if (::stat(QFile::encodeName(package).constData(), &st) == 0)
            s.folder = st.st_mtim;
        // lstat: the entry itself, whatever a link in its place points to.
        if (::lstat(QFile::encodeName(package + QStringLiteral("/project.json")).constData(), &st)
            == 0) {
            s.json = st.st_mtim;
            s.jsonInode = st.st_ino;
            s.jsonSize = st.st_size;
        }
        if (::stat(QFile::encodeName(package + QStringLiteral("/Audio")).constData(), &st) == 0)
            s.audio = st.st_mtim;
        return s;
    }
    bool operator==(const PackageSignature& o) const
    {
        auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        // Inode and size are compared besides the times, so a save that replaces the file within
        // one timestamp step can still be noticed.
        return same(folder, o.folder) && same(json, o.json) && same(audio, o.audio)
            && jsonInode == o.jsonInode && jsonSize == o.jsonSize;
    }
};

// Summaries shared by every store of the process (each library view has its own
// store), so a tab switch reads only packages that changed. Any thread.
class SummaryCache
{
public:
    LibraryItem item(const QString& package)
    {
        // Taken before the package is read. If the package changes during the read, the older
        // signature is stored with the item, so the next lookup misses and reads again.
        const PackageSignature signature = PackageSignature::of(package);
        {
            QMutexLocker lock(&m_lock);
            const auto found = m_entries.constFind(package);
            if (found != m_entries.cend() && found->signature == signature)
                return found->item;
        }
        // Read without the lock, so a slow package does not hold up other threads. Two threads may
        // read the same package at once; the later insert stands.
        const LibraryItem item = LibraryStore::loadItem(package);
        QMutexLocker lock(&m_lock);
        m_entries.insert(package, { signature, item });
        return item;
    }
    // Forgets packages of the folder that were not listed this time.
    void keepOnly(const QString& library, const QSet<QString>& listed)
    {
        QMutexLocker lock(&m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            // The parent folder is compared so that entries of another library folder stay. The
            // comparison is textual, which is why the scan passes an absolute path.
            if (!listed.contains(it.key()) && QFileInfo(it.key()).absolutePath() == library)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }

private:
    struct Entry {
        PackageSignature signature;
        LibraryItem item;
    };
    QMutex m_lock;
    QHash<QString, Entry> m_entries;
};

SummaryCache& summaries()
{
    // Made on first use; C++ guarantees a single initialisation even when two workers arrive
    // together.
    static SummaryCache cache;
    return cache;
}

QList<LibraryItem> scanLibrary(const QString& folder)
{
    QList<LibraryItem> items;
    const QDir library(folder);
    // The System filter also lists broken links and FIFOs, so a damaged entry shows up in the
    // library instead of vanishing from it.
    const QStringList names = library.entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    QSet<QString> listed;
    for (const QString& name : names) {
        // The match is case-sensitive: "A.quiltra" is listed, "A.QUILTRA" is not.
        if (QFileInfo(name).suffix() != QLatin1String("quiltra")
            || !name.endsWith(QLatin1String(".quiltra")))
            continue;
        const QString package = library.filePath(name);
        listed.insert(package);
        items.append(summaries().item(package));
    }
    summaries().keepOnly(library.absolutePath(), listed);
    // Newest first. Equal times keep the order of the listing, and packages without a valid time,
    // set to distantPast(), sink to the end.
    std::stable_sort(items.begin(), items.end(),
        [](const LibraryItem& a, const LibraryItem& b) { return a.modified > b.modified; });
    return items;
}

} // namespace

QDateTime LibraryItem::distantPast()
{
    return QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
}

LibraryStore::LibraryStore(QObject* parent)
    : QObject(parent)
{
}

QString LibraryStore::libraryFolderURL()
{
    return AppPaths::libraryFolder();
}

QString LibraryStore::recordingProjectName(const QDateTime& when)
{
    // The minute is the finest part, so two recordings begun within one minute ask for the same
    // base name, and the package builder has to tell them apart.
    return QStringLiteral("収録 ") + when.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
}

LibraryItem LibraryStore::loadItem(const QString& packagePath)
{
    LibraryItem item;
    item.id = packagePath;
    const QFileInfo info(packagePath);
    // Cuts eight characters, the length of ".quiltra", without checking what they are:
    // "Talk.quiltra" has twelve and leaves "Talk". The minimum keeps the cut within names shorter
    // than eight.
    item.name = info.fileName().chopped(
        std::min<qsizetype>(info.fileName().size(), QStringLiteral(".quiltra").size()));
    const QDateTime modified = info.lastModified();
    item.modified = modified.isValid() ? modified : LibraryItem::distantPast();

    bool tracksKnown = false;
    const QString json = QDir(packagePath).filePath(QStringLiteral("project.json"));
    // Read only as a regular file of bounded size: a FIFO would hold this worker for
    // ever, a link to a device would fill memory.
    const std::optional<QByteArray> bytes
        = safefile::readAll(json, safefile::kMaxJsonBytes, safefile::Links::refuse);
    if (bytes) {
        // JSON that was read but does not decode is not marked unreadable: it counts no blocks,
        // and the Audio folder decides below whether there is sound.
        try {
            const PodProject project = projectjson::decode(*bytes);
            item.blockCount = int(project.blocks.size());
            tracksKnown = !project.tracks.isEmpty();
        } catch (...) {
            item.blockCount = 0;
        }
    } else if (safefile::isLink(json) || QFileInfo::exists(json)) {
        // An entry exists but was not read. The link test is needed because exists() follows links
        // and denies a dangling one. With no entry at all, the code goes on to the Audio folder.
        item.unreadable = true;
        return item;
    }
    // Tracks named in the project count as audio with no look at the disk.
    if (tracksKnown) {
        item.hasAudio = true;
        return item;
    }
    const QStringList names = QDir(QDir(packagePath).filePath(QStringLiteral("Audio")))
                                  .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                          | QDir::NoDotAndDotDot,
                                      QDir::Unsorted);
    item.hasAudio = std::any_of(names.cbegin(), names.cend(), isAudioFileName);
    return item;
}

int LibraryStore::uneditedCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
        [](const LibraryItem& i) { return i.hasAudio && i.blockCount == 0; }));
}

QFuture<void> LibraryStore::refresh()
{
    // Scans may end out of order. If scan 2 ends before scan 1, scan 1 later finds its 1 unequal
    // to the current 2 and its list is dropped.
    const quint64 generation = ++m_refreshGeneration;
    const QString library = libraryFolderURL();
    // The store may go with its view (a theme change) while a scan runs.
    return whenFinishedOn(this, QtConcurrent::run(&scanLibrary, library),
        [this, generation](QFuture<QList<LibraryItem>> done) {
            const QList<LibraryItem> items = done.result();
            // Only the newest scan is shown.
            if (generation == m_refreshGeneration)
                setItems(items);
        });
}

void LibraryStore::setItems(const QList<LibraryItem>& items)
{
    m_items = items;
    Q_EMIT itemsChanged();
    const int unedited = uneditedCount();
    // itemsChanged goes out for each list, the count signal only when the count differs. The
    // initial -1 can be no count, so the first list signals even a count of 0.
    if (unedited != m_lastUneditedCount) {
        m_lastUneditedCount = unedited;
        Q_EMIT uneditedCountChanged(unedited);
    }
}

QString LibraryStore::createRecordingProject()
{
    const QString base = recordingProjectName(QDateTime::currentDateTime());
    PodProject project;
    project.name = base;
    // Built on the calling thread, so the path can be returned directly and a failure thrown to
    // the caller, in which case no refresh starts.
    const QString path = packagebuilder::build(libraryFolderURL(), base, project);
    refresh();
    return path;
}

void LibraryStore::deletePackage(const QString& packagePath)
{
    // Both parents are compared in canonical form, so a library reached through a link still
    // matches.
    const QFileInfo info(packagePath);
    // Only entries of the library itself; a symbolic link goes, not what it points to.
    if (QDir(info.absolutePath()).canonicalPath() == QDir(libraryFolderURL()).canonicalPath()) {
        // The link test comes first because isDir() follows links: a link to a folder would
        // otherwise take the recursive branch.
        if (info.isSymLink() || !info.isDir())
            QFile::remove(packagePath);
        else
            QDir(packagePath).removeRecursively();
    }
    refresh();
}

QFuture<QString> LibraryStore::finish(QFuture<QString> work)
{
    return whenFinishedOn(this, work, [this](QFuture<QString> done) {
        // Rethrows the worker's exception, so a failed import skips the refresh and the returned
        // future carries the failure.
        const QString path = done.result();
        refresh();
        return path;
    });
}

QFuture<QString> LibraryStore::importMedia(const QString& sourcePath)
{
    const QString library = libraryFolderURL();
    return finish(QtConcurrent::run([library, sourcePath] {
        // A still picture does not make a movie, so a sound file whose only picture is a still
        // goes to importAudio. Moving video without sound fails in importVideo with kNoSound;
        // kNoTracks is left for files that fail the probe or match neither test.
        const std::optional<media::Asset> asset = probe(sourcePath);
        if (asset && asset->hasVideo() && !asset->isStillPicture())
            return importVideo(library, sourcePath);
        if (asset && asset->hasAudio())
            return importAudio(library, sourcePath);
        throw QuiltraError(30, kNoTracks);
    }));
}

QFuture<QString> LibraryStore::createProjectImportingAudio(const QString& sourcePath)
{
    const QString library = libraryFolderURL();
    // No probe here: the file is taken as audio whatever it holds.
    return finish(
        QtConcurrent::run([library, sourcePath] { return importAudio(library, sourcePath); }));
}

QFuture<QString> LibraryStore::createProjectImportingAudio(
    const QString& sourcePath, const QString& projectName, const QString& trackName)
{
    const QString library = libraryFolderURL();
    return finish(QtConcurrent::run([library, sourcePath, projectName, trackName] {
        return importAudio(library, sourcePath, projectName, trackName);
    }));
}

QFuture<QString> LibraryStore::createProjectImportingVideo(const QString& sourcePath)
{
    const QString library = libraryFolderURL();
    return finish(
        QtConcurrent::run([library, sourcePath] { return importVideo(library, sourcePath); }));
}

QFuture<QString> LibraryStore::createProjectImportingPickedVideo(const QString& pickedPath)
{
    const QString library = libraryFolderURL();
    return finish(QtConcurrent::run([library, pickedPath] {
        // Lives until importVideo has returned or thrown, so the copy is there for the whole
        // import. pickedPath is passed along for its name only.
        const TemporaryFile copy { sharedinbox::importPickedVideo(pickedPath) };
        return importVideo(library, copy.path, pickedPath);
    }));
}
