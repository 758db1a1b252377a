#include "app/LibraryStore.h"

#include "app/MovieSound.h"
#include "app/PackageBuilder.h"
#include "model/PodProject.h"
#include "model/ProjectJson.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/media/Asset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

const QString kNoTracks = QStringLiteral("この形式には対応していません。音声・映像トラックが見つかりませんでした。");
const QString kNoSound = QStringLiteral("この映像には音声が含まれていません。");

bool isAudioFileName(const QString& name)
{
    static const QStringList extensions = {QStringLiteral("wav"), QStringLiteral("m4a"),
                                           QStringLiteral("caf"), QStringLiteral("aif"),
                                           QStringLiteral("aiff"), QStringLiteral("mp3")};
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

QString baseNameOf(const QString& path)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    return base.isEmpty() ? info.fileName() : base;
}

std::optional<media::Asset> probe(const QString& path)
{
    try {
        return media::Asset::probe(path);
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}

// Removes a temporary file whatever the outcome.
struct TemporaryFile {
    QString path;
    ~TemporaryFile() { QFile::remove(path); }
};

QString importAudio(const QString& library, const QString& source)
{
    const QString base = baseNameOf(source);
    const QString fileName = QFileInfo(source).fileName();
    Track track;
    track.name = base;
    track.fileName = fileName;
    track.kind = TrackKind::StereoMix;
    track.channelCount = moviesound::channelCount(source);
    PodProject project;
    project.name = base;
    project.tracks = {track};
    return packagebuilder::build(library, base, project, [&](const QString& package) {
        packagebuilder::copyFile(source, QDir(package).filePath(QStringLiteral("Audio/") + fileName));
    });
}

QString importVideo(const QString& library, const QString& source)
{
    const QString base = baseNameOf(source);
    const std::optional<media::Asset> asset = probe(source);
    if (!asset || !asset->hasAudio())
        throw QuiltraError(30, kNoSound);

    const TemporaryFile sound{AppPaths::tempFile(QStringLiteral("videoaudio-"), QStringLiteral("m4a"))};
    moviesound::extract(source, sound.path);

    Track track;
    track.name = base;
    track.fileName = base + QStringLiteral(".m4a");
    track.kind = TrackKind::StereoMix;
    track.channelCount = moviesound::channelCount(sound.path);
    VideoTrack video;
    video.name = base;
    video.fileName = QFileInfo(source).fileName();
    video.offset = 0;
    if (asset->videoSize()) {
        video.width = std::abs(asset->videoSize()->width());
        video.height = std::abs(asset->videoSize()->height());
    }
    PodProject project;
    project.name = base;
    project.tracks = {track};
    project.videoTracks = {video};
    return packagebuilder::build(library, base, project, [&](const QString& package) {
        const QDir dir(package);
        packagebuilder::copyFile(sound.path, dir.filePath(QStringLiteral("Audio/") + track.fileName));
        if (!dir.mkpath(QStringLiteral("Video")))
            throw QuiltraError(QStringLiteral("File"), 1, QStringLiteral("Video フォルダを作成できませんでした。"));
        packagebuilder::copyFile(source, dir.filePath(QStringLiteral("Video/") + video.fileName));
    });
}

} // namespace

QDateTime LibraryItem::distantPast() { return QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC); }

LibraryStore::LibraryStore(QObject* parent) : QObject(parent) {}

QString LibraryStore::libraryFolderURL() { return AppPaths::libraryFolder(); }

QString LibraryStore::recordingProjectName(const QDateTime& when)
{
    return QStringLiteral("収録 ") + when.toString(QStringLiteral("yyyy-MM-dd HH.mm"));
}

LibraryItem LibraryStore::loadItem(const QString& packagePath)
{
    LibraryItem item;
    item.id = packagePath;
    const QFileInfo info(packagePath);
    item.name = info.fileName().chopped(std::min<qsizetype>(info.fileName().size(),
                                                            QStringLiteral(".quiltra").size()));
    const QDateTime modified = info.lastModified();
    item.modified = modified.isValid() ? modified : LibraryItem::distantPast();

    bool tracksKnown = false;
    QFile file(QDir(packagePath).filePath(QStringLiteral("project.json")));
    if (file.open(QIODevice::ReadOnly)) {
        try {
            const PodProject project = projectjson::decode(file.readAll());
            item.blockCount = int(project.blocks.size());
            tracksKnown = !project.tracks.isEmpty();
        } catch (...) {
            item.blockCount = 0;
        }
    }
    if (tracksKnown) {
        item.hasAudio = true;
        return item;
    }
    const QStringList names = QDir(QDir(packagePath).filePath(QStringLiteral("Audio")))
                                  .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                             | QDir::NoDotAndDotDot, QDir::Unsorted);
    item.hasAudio = std::any_of(names.cbegin(), names.cend(), isAudioFileName);
    return item;
}

int LibraryStore::uneditedCount() const
{
    return int(std::count_if(m_items.cbegin(), m_items.cend(),
                             [](const LibraryItem& i) { return i.hasAudio && i.blockCount == 0; }));
}

void LibraryStore::refresh()
{
    QList<LibraryItem> items;
    const QDir library(libraryFolderURL());
    const QStringList names = library.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names) {
        if (QFileInfo(name).suffix() != QLatin1String("quiltra") || !name.endsWith(QLatin1String(".quiltra")))
            continue;
        items.append(loadItem(library.filePath(name)));
    }
    std::stable_sort(items.begin(), items.end(), [](const LibraryItem& a, const LibraryItem& b) {
        return a.modified > b.modified;
    });
    m_items = items;
    Q_EMIT itemsChanged();
    const int unedited = uneditedCount();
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
    const QString path = packagebuilder::build(libraryFolderURL(), base, project);
    refresh();
    return path;
}

void LibraryStore::deletePackage(const QString& packagePath)
{
    const QFileInfo info(packagePath);
    // Only entries of the library itself; a symbolic link goes, not what it points to.
    if (QDir(info.absolutePath()).canonicalPath() == QDir(libraryFolderURL()).canonicalPath()) {
        if (info.isSymLink() || !info.isDir())
            QFile::remove(packagePath);
        else
            QDir(packagePath).removeRecursively();
    }
    refresh();
}

QFuture<QString> LibraryStore::finish(QFuture<QString> work)
{
    return work.then(this, [this](QString path) {
        refresh();
        return path;
    });
}

QFuture<QString> LibraryStore::importMedia(const QString& sourcePath)
{
    const QString library = libraryFolderURL();
    return finish(QtConcurrent::run([library, sourcePath] {
        const std::optional<media::Asset> asset = probe(sourcePath);
        if (asset && asset->hasVideo())
            return importVideo(library, sourcePath);
        if (asset && asset->hasAudio())
            return importAudio(library, sourcePath);
        throw QuiltraError(30, kNoTracks);
    }));
}

QFuture<QString> LibraryStore::createProjectImportingAudio(const QString& sourcePath)
{
    const QString library = libraryFolderURL();
    return finish(QtConcurrent::run([library, sourcePath] { return importAudio(library, sourcePath); }));
}

QFuture<QString> LibraryStore::createProjectImportingVideo(const QString& sourcePath)
{
    const QString library = libraryFolderURL();
    return finish(QtConcurrent::run([library, sourcePath] { return importVideo(library, sourcePath); }));
}
