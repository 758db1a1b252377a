#include "model/QuiltraDocument.h"

#include "model/PackageFiles.h"
#include "model/ProjectPackage.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "platform/WorkerRun.h"
#include "platform/media/Asset.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QUndoCommand>
#include <QUndoStack>
#include <QtConcurrentRun>

#include <exception>

namespace
{

const QString kSaveFirst = QStringLiteral("先にプロジェクトを保存してください");
// A background or frame image carried by a template; far above any real one.
constexpr qint64 kMaxTemplateImageBytes = qint64(64) << 20;

// True when the bytes decode as a picture of bounded size.
bool isImage(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(256);
    return !reader.read().isNull();
}

// One undo step: swaps the document's project with the one it holds, so undo
// and redo alternate between the two. Its first redo is the edit already made.
class ProjectSwapCommand final : public QUndoCommand
{
public:
    ProjectSwapCommand(QuiltraDocument* document, PodProject other)
        : m_document(document)
        , m_other(std::move(other))
    {
    }
    const PodProject& other() const { return m_other; }
    void undo() override { swap(); }
    void redo() override
    {
        if (m_first) {
            m_first = false;
            return;
        }
        swap();
    }

private:
    void swap()
    {
        if (!m_document)
            return;
        PodProject current = m_document->project();
        m_document->restoreProject(nullptr, m_other);
        m_other = std::move(current);
    }

    QPointer<QuiltraDocument> m_document;
    PodProject m_other;
    bool m_first = true;
};

template <typename T> QFuture<T> failedFuture(std::exception_ptr error)
{
    QPromise<T> promise;
    promise.start();
    promise.setException(error);
    promise.finish();
    return promise.future();
}

std::optional<int> audioChannelCount(const QString& path)
{
    try {
        return media::Asset::probe(path).audioChannelCount();
    } catch (const QuiltraError&) {
        return std::nullopt;
    }
}

QString prefixOf(QuiltraDocument::DesignImageRole role)
{
    return role == QuiltraDocument::DesignImageRole::Background ? QStringLiteral("bg")
                                                                : QStringLiteral("frame");
}

std::optional<QString>& nameField(VideoDesign& design, QuiltraDocument::DesignImageRole role)
{
    return role == QuiltraDocument::DesignImageRole::Background ? design.backgroundImageName
                                                                : design.frameImageName;
}

// The source's extension in lower case, "png" when it has none.
QString imageExtension(const QString& sourcePath)
{
    const QString ext = QFileInfo(sourcePath).suffix().toLower();
    return ext.isEmpty() ? QStringLiteral("png") : ext;
}

QString designFolder(const QString& documentPath)
{
    return documentPath + QLatin1Char('/') + projectpackage::kDesignFolder;
}

void requireSaved(const QString& documentPath, int code)
{
    if (documentPath.isEmpty())
        throw QuiltraError(code, kSaveFirst);
}

void removeDesignFile(const std::optional<QString>& name, const QString& documentPath)
{
    if (const auto path = QuiltraDocument::designFileURL(name, documentPath))
        removeFileQuietly(*path);
}

std::optional<QByteArray> readDesignFile(
    const std::optional<QString>& name, const QString& documentPath)
{
    const auto path = QuiltraDocument::designFileURL(name, documentPath);
    if (!path)
        return std::nullopt;
    // Only the package's own images go into a template, which may be published: a
    // link could carry any file of the user's along.
    return packagefiles::readPackageFile(*path, kMaxTemplateImageBytes);
}

} // namespace

const QString QuiltraDocument::kContentType = QStringLiteral("com.velkmoor.quiltra.project");
const QString QuiltraDocument::kPackageExtension = QStringLiteral("quiltra");

QStringList QuiltraDocument::readableContentTypes()
{
    return { kContentType };
}

QStringList QuiltraDocument::writableContentTypes()
{
    return readableContentTypes();
}

QuiltraDocument::QuiltraDocument(QObject* parent)
    : QObject(parent)
{
}

QuiltraDocument::~QuiltraDocument()
{
    if (!m_stagingFolder.isEmpty())
        QDir(m_stagingFolder).removeRecursively();
}

std::unique_ptr<QuiltraDocument> QuiltraDocument::open(const QString& packagePath, QObject* parent)
{
    projectpackage::Package package = projectpackage::read(packagePath);
    auto document = std::make_unique<QuiltraDocument>(parent);
    document->m_project = std::move(package.project);
    document->m_contents = std::move(package.contents);
    return document;
}

QStringList QuiltraDocument::writePackage(
    const PodProject& snapshot, const PackageContents& contents, const QString& packagePath)
{
    return projectpackage::write(snapshot, contents, packagePath);
}

void QuiltraDocument::didWritePackage(const PackageContents& written, const QString& packagePath)
{
    const auto adopt = [&](const PackageFolder& saved, PackageFolder& current, const QString& sub) {
        const QString target = packagePath + QLatin1Char('/') + sub;
        for (auto it = saved.files.cbegin(); it != saved.files.cend(); ++it) {
            const auto destination = AppPaths::childPath(target, it.key());
            if (!destination || current.files.value(it.key()) != it.value())
                continue;
            current.files.insert(it.key(), *destination);
            // A staged copy is no longer needed once the package holds the file.
            if (!m_stagingFolder.isEmpty()
                && it.value().startsWith(m_stagingFolder + QLatin1Char('/'))
                && QFileInfo(*destination).isFile())
                removeFileQuietly(it.value());
        }
    };
    adopt(written.audio, m_contents.audio, projectpackage::kAudioFolder);
    if (written.video && m_contents.video)
        adopt(*written.video, *m_contents.video, projectpackage::kVideoFolder);
    if (written.design && m_contents.design)
        adopt(*written.design, *m_contents.design, projectpackage::kDesignFolder);
}

QStringList QuiltraDocument::save(const QString& packagePath)
{
    const PackageContents contents = m_contents;
    const QStringList leftOut = writePackage(m_project, contents, packagePath);
    didWritePackage(contents, packagePath);
    return leftOut;
}

std::optional<QString> QuiltraDocument::designFileURL(
    const std::optional<QString>& name, const QString& documentPath)
{
    if (!name || documentPath.isEmpty())
        return std::nullopt;
    return AppPaths::childPath(designFolder(documentPath), *name);
}

void QuiltraDocument::assignProject(const PodProject& project)
{
    m_project = project;
    Q_EMIT projectChanged();
}

void QuiltraDocument::updateProject(QUndoStack* undoStack, const Edit& edit)
{
    PodProject previous = m_project;
    edit(m_project);
    Q_EMIT projectChanged();
    if (undoStack)
        undoStack->push(new ProjectSwapCommand(this, std::move(previous)));
}

void QuiltraDocument::restoreProject(QUndoStack* undoStack, const PodProject& project)
{
    PodProject previous = m_project;
    assignProject(project);
    if (undoStack)
        undoStack->push(new ProjectSwapCommand(this, std::move(previous)));
}

void QuiltraDocument::replaceProject(const PodProject& project, QUndoStack* undoStack)
{
    restoreProject(undoStack, project);
}

void QuiltraDocument::registerUndoStep(QUndoStack* undoStack, const PodProject& previous)
{
    if (undoStack)
        undoStack->push(new ProjectSwapCommand(this, previous));
}

const PodProject* QuiltraDocument::projectHeldBy(const QUndoCommand* command)
{
    const auto* swap = dynamic_cast<const ProjectSwapCommand*>(command);
    return swap ? &swap->other() : nullptr;
}

QString QuiltraDocument::audioFolderFor(const QString& documentPath)
{
    if (!documentPath.isEmpty())
        return documentPath + QLatin1Char('/') + projectpackage::kAudioFolder;
    // Until the first save, imported audio waits in a private folder of ours.
    if (m_stagingFolder.isEmpty())
        m_stagingFolder = AppPaths::tempFile(QStringLiteral("document-"), QString());
    return m_stagingFolder + QLatin1Char('/') + projectpackage::kAudioFolder;
}

QFuture<void> QuiltraDocument::importAudio(const QString& sourcePath, TrackKind kind,
    const QString& trackName, QUndoStack* undoStack, const QString& documentPath,
    const std::optional<QStringList>& micNames)
{
    struct Stored {
        QString name;
        std::optional<int> channelCount;
    };
    QString folder;
    try {
        folder = audioFolderFor(documentPath);
    } catch (...) {
        return failedFuture<void>(std::current_exception());
    }
    const QSet<QString> taken = m_contents.audio.names();
    const QString preferred = QFileInfo(sourcePath).fileName();
    QPointer<QUndoStack> undo(undoStack);

    return runOnWorker<Stored>([=] {
        Stored stored;
        stored.channelCount = audioChannelCount(sourcePath);
        stored.name = packagefiles::copyIntoFolder(sourcePath, folder, preferred, taken);
        return stored;
    }).then(this, [=, this](const Stored& stored) {
        m_contents.audio.files.insert(stored.name, folder + QLatin1Char('/') + stored.name);
        Track track;
        track.name = trackName;
        track.fileName = stored.name;
        track.kind = kind;
        track.channelCount = stored.channelCount;
        if (micNames)
            track.micNames = QList<QString>(micNames->cbegin(), micNames->cend());
        updateProject(undo.data(), [&](PodProject& p) { p.tracks.append(track); });
    });
}

QFuture<QString> QuiltraDocument::addAudioFile(
    const QString& sourcePath, const QString& preferredName, const QString& documentPath)
{
    QString folder;
    try {
        folder = audioFolderFor(documentPath);
    } catch (...) {
        return failedFuture<QString>(std::current_exception());
    }
    const QSet<QString> taken = m_contents.audio.names();
    return runOnWorker<QString>([=] {
        return packagefiles::copyIntoFolder(sourcePath, folder, preferredName, taken);
    }).then(this, [=, this](const QString& name) {
        m_contents.audio.files.insert(name, folder + QLatin1Char('/') + name);
        return name;
    });
}

QFuture<VideoTrack> QuiltraDocument::importVideo(const QString& sourcePath,
    const QString& documentPath, double offsetSeconds, const std::optional<QString>& trackName,
    bool append, QUndoStack* undoStack)
{
    struct Stored {
        QString name;
        QSize size;
    };
    if (documentPath.isEmpty())
        return failedFuture<VideoTrack>(std::make_exception_ptr(QuiltraError(20, kSaveFirst)));
    const QString folder = documentPath + QLatin1Char('/') + projectpackage::kVideoFolder;
    const QSet<QString> taken = m_contents.video ? m_contents.video->names() : QSet<QString>();
    const QString preferred = QFileInfo(sourcePath).fileName();
    QPointer<QUndoStack> undo(undoStack);

    return runOnWorker<Stored>([=] {
        Stored stored;
        stored.name = packagefiles::copyIntoFolder(sourcePath, folder, preferred, taken);
        try {
            const auto asset = media::Asset::probe(folder + QLatin1Char('/') + stored.name);
            stored.size = asset.videoSize().value_or(QSize(0, 0));
        } catch (const QuiltraError&) {
            // Still imported; the size is simply unknown.
        }
        return stored;
    }).then(this, [=, this](const Stored& stored) {
        if (QFileInfo(folder).isDir())
            m_contents.video = projectpackage::folderFromDisk(folder);
        VideoTrack track;
        track.name = trackName.value_or(QFileInfo(sourcePath).completeBaseName());
        track.fileName = stored.name;
        track.offset = offsetSeconds;
        track.width = stored.size.width();
        track.height = stored.size.height();
        updateProject(undo.data(), [&](PodProject& p) {
            if (append)
                p.videoTracks.append(track);
            else
                p.videoTracks = { track };
        });
        return track;
    });
}

void QuiltraDocument::refreshDesignFolder(const QString& documentPath)
{
    const QString folder = designFolder(documentPath);
    if (QFileInfo(folder).isDir())
        m_contents.design = projectpackage::folderFromDisk(folder);
}

QString QuiltraDocument::importDesignImage(const QString& sourcePath, DesignImageRole role,
    const QString& documentPath, QUndoStack* undoStack, const QSet<QString>& taken)
{
    requireSaved(documentPath, 21);
    const QString folder = designFolder(documentPath);
    packagefiles::makeFolder(folder);
    QString name = prefixOf(role) + QLatin1Char('.') + imageExtension(sourcePath);
    // Still "bg." or "frame." first, so the clean-up below knows it as the role's.
    if (taken.contains(name))
        name = prefixOf(role) + QLatin1Char('.') + AppPaths::newUuidString() + QLatin1Char('.')
            + imageExtension(sourcePath);
    // The new image is complete before any earlier one of the role goes.
    packagefiles::copyReplacing(sourcePath, folder + QLatin1Char('/') + name);
    removeFilesWithPrefix(prefixOf(role), folder, name);
    refreshDesignFolder(documentPath);
    updateProject(undoStack, [&](PodProject& p) { nameField(p.videoDesign, role) = name; });
    return name;
}

QString QuiltraDocument::writeDesignImage(const QByteArray& bytes, DesignImageRole role,
    const QString& documentPath, QUndoStack* undoStack, const QSet<QString>& taken)
{
    requireSaved(documentPath, 22);
    // Bytes from a template file are written into the package only when they are a
    // picture; anything else would be stored under an image's name.
    if (!isImage(bytes))
        throw QuiltraError(25, QStringLiteral("テンプレートの画像を読み込めませんでした。"));
    const QString folder = designFolder(documentPath);
    packagefiles::makeFolder(folder);
    QString name = prefixOf(role) + QStringLiteral(".png");
    if (taken.contains(name))
        name = prefixOf(role) + QLatin1Char('.') + AppPaths::newUuidString()
            + QStringLiteral(".png");
    packagefiles::writeReplacing(bytes, folder + QLatin1Char('/') + name);
    removeFilesWithPrefix(prefixOf(role), folder, name);
    refreshDesignFolder(documentPath);
    updateProject(undoStack, [&](PodProject& p) { nameField(p.videoDesign, role) = name; });
    return name;
}

void QuiltraDocument::removeDesignImage(
    DesignImageRole role, const QString& documentPath, QUndoStack* undoStack)
{
    VideoDesign design = m_project.videoDesign;
    const std::optional<QString> name = nameField(design, role);
    if (name && !documentPath.isEmpty()) {
        removeDesignFile(name, documentPath);
        refreshDesignFolder(documentPath);
    }
    updateProject(undoStack, [&](PodProject& p) { nameField(p.videoDesign, role).reset(); });
}

OverlayItem QuiltraDocument::addForegroundItem(
    const QString& sourcePath, const QString& documentPath, QUndoStack* undoStack)
{
    requireSaved(documentPath, 23);
    const QString folder = designFolder(documentPath);
    const QString preferred = QStringLiteral("item-") + AppPaths::newUuidString() + QLatin1Char('.')
        + imageExtension(sourcePath);
    const QString name = packagefiles::copyIntoFolder(sourcePath, folder, preferred, {});
    refreshDesignFolder(documentPath);
    OverlayItem item; // a new item: new id, contained in the middle of the frame
    item.imageName = name;
    updateProject(undoStack, [&](PodProject& p) { p.videoDesign.foregroundItems.append(item); });
    return item;
}

void QuiltraDocument::removeForegroundItem(
    const QString& itemId, const QString& documentPath, QUndoStack* undoStack)
{
    for (const OverlayItem& item : m_project.videoDesign.foregroundItems) {
        if (item.id.compare(itemId, Qt::CaseInsensitive) != 0)
            continue;
        if (!documentPath.isEmpty()) {
            removeDesignFile(item.imageName, documentPath);
            refreshDesignFolder(documentPath);
        }
        break;
    }
    updateProject(undoStack, [&](PodProject& p) {
        p.videoDesign.foregroundItems.removeIf([&](const OverlayItem& item) {
            return item.id.compare(itemId, Qt::CaseInsensitive) == 0;
        });
    });
}

QString QuiltraDocument::importBandImage(const QString& sourcePath, const TelopStylePath& style,
    const QString& documentPath, QUndoStack* undoStack)
{
    requireSaved(documentPath, 24);
    const QString folder = designFolder(documentPath);
    PodProject current = m_project;
    const std::optional<QString> previous = style(current).bandImageName;
    const QString preferred = QStringLiteral("band-") + AppPaths::newUuidString() + QLatin1Char('.')
        + imageExtension(sourcePath);
    const QString name = packagefiles::copyIntoFolder(sourcePath, folder, preferred, {});
    // The earlier band goes only once the new one is in place.
    removeDesignFile(previous, documentPath);
    refreshDesignFolder(documentPath);
    updateProject(undoStack, [&](PodProject& p) { style(p).bandImageName = name; });
    return name;
}

void QuiltraDocument::removeBandImage(
    const TelopStylePath& style, const QString& documentPath, QUndoStack* undoStack)
{
    PodProject current = m_project;
    const std::optional<QString> name = style(current).bandImageName;
    if (name && !documentPath.isEmpty()) {
        removeDesignFile(name, documentPath);
        refreshDesignFolder(documentPath);
    }
    updateProject(undoStack, [&](PodProject& p) { style(p).bandImageName.reset(); });
}

ShowTemplate QuiltraDocument::makeShowTemplate(
    const QString& name, const QString& documentPath) const
{
    ShowTemplate made;
    made.name = name;
    made.createdAt = QDateTime::currentDateTimeUtc();
    made.videoExport = m_project.videoExport;
    made.videoDesign = m_project.videoDesign;
    made.backgroundImage = readDesignFile(m_project.videoDesign.backgroundImageName, documentPath);
    made.frameImage = readDesignFile(m_project.videoDesign.frameImageName, documentPath);
    return made;
}

void QuiltraDocument::applyShowTemplate(const ShowTemplate& showTemplate,
    const QString& documentPath, QUndoStack* undoStack, const QSet<QString>& taken)
{
    // Both images are checked before either is written, so a bad one changes nothing.
    for (const auto& image : { showTemplate.backgroundImage, showTemplate.frameImage }) {
        if (image)
            requireSaved(documentPath, 22);
        if (image && !isImage(*image))
            throw QuiltraError(25, QStringLiteral("テンプレートの画像を読み込めませんでした。"));
    }
    // One undo takes the whole look back, images included.
    const PodProject before = m_project;
    if (showTemplate.backgroundImage)
        writeDesignImage(*showTemplate.backgroundImage, DesignImageRole::Background, documentPath,
            nullptr, taken);
    else
        removeDesignImage(DesignImageRole::Background, documentPath, nullptr);
    if (showTemplate.frameImage)
        writeDesignImage(
            *showTemplate.frameImage, DesignImageRole::Foreground, documentPath, nullptr, taken);
    else
        removeDesignImage(DesignImageRole::Foreground, documentPath, nullptr);

    const std::optional<QString> background = m_project.videoDesign.backgroundImageName;
    const std::optional<QString> frame = m_project.videoDesign.frameImageName;
    updateProject(nullptr, [&](PodProject& p) {
        p.videoExport = showTemplate.videoExport;
        p.videoDesign = showTemplate.videoDesign;
        p.videoDesign.backgroundImageName = background;
        p.videoDesign.frameImageName = frame;
    });
    registerUndoStep(undoStack, before);
}
