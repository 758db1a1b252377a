#pragma once

#include "model/OverlayItem.h"
#include "model/PackageContents.h"
#include "model/PodProject.h"
#include "model/ShowTemplate.h"
#include "model/TelopStyle.h"
#include "model/Track.h"
#include "model/VideoTrack.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QUndoCommand;
class QUndoStack;

// The open project package: owns the PodProject, applies every change as one
// undoable update, reads and writes the package folder, and brings media and
// design images into it. Lives on the main thread.
//
// The document does not hold its own location: operations that touch the
// package on disk take the document path from the caller (the window's file
// path), empty while the document has never been saved.
class QuiltraDocument final : public QObject
{
    Q_OBJECT
public:
    enum class DesignImageRole { Background, Foreground };

    using Edit = std::function<void(PodProject&)>;
    // Reaches one caption style inside a project (the captions' or the chapter titles').
    using TelopStylePath = std::function<TelopStyle&(PodProject&)>;

    static const QString kContentType; // "com.velkmoor.quiltra.project"
    static const QString kPackageExtension; // "quiltra"
    static QStringList readableContentTypes();
    static QStringList writableContentTypes();

    // A new, empty document holding the new-project defaults.
    explicit QuiltraDocument(QObject* parent = nullptr);
    ~QuiltraDocument() override;
    QuiltraDocument(const QuiltraDocument&) = delete;
    QuiltraDocument& operator=(const QuiltraDocument&) = delete;

    // Opens a package folder. Throws QuiltraError (domain "File", code 259) for
    // an empty folder, a plain file or a missing "project.json"; DecodingError
    // when the project itself cannot be read.
    static std::unique_ptr<QuiltraDocument> open(
        const QString& packagePath, QObject* parent = nullptr);

    const PodProject& project() const { return m_project; }

    // Saving. snapshot() and packageContents() are taken on the main thread;
    // writePackage may then run on any thread; didWritePackage, back on the main
    // thread, notes that the written files now live in the package.
    PodProject snapshot() const { return m_project; }
    const PackageContents& packageContents() const { return m_contents; }
    // Gives the "Folder/name" entries left out because they are no longer regular
    // files of the package (a link is never copied).
    static QStringList writePackage(
        const PodProject& snapshot, const PackageContents& contents, const QString& packagePath);
    void didWritePackage(const PackageContents& written, const QString& packagePath);
    // All three steps on the calling thread. Throws on failure (the package keeps
    // its previous "project.json"); gives what writePackage left out.
    QStringList save(const QString& packagePath);

    // documentPath/Design/name; nothing without a name or a path, or when the name
    // is not a single file name. Does not check that the file exists.
    static std::optional<QString> designFileURL(
        const std::optional<QString>& name, const QString& documentPath);

    // Runs edit on the project as one change; with an undo stack, pushes one step
    // holding the whole previous project (even when nothing changed).
    void updateProject(QUndoStack* undoStack, const Edit& edit);
    // Puts a whole project back; with an undo stack, pushes the step that returns.
    void restoreProject(QUndoStack* undoStack, const PodProject& project);
    void replaceProject(const PodProject& project, QUndoStack* undoStack);
    // Pushes a step whose undo returns to `previous` without changing the project
    // now: for edits made live (a fader drag) that become one step when they end.
    void registerUndoStep(QUndoStack* undoStack, const PodProject& previous);
    // The project an undo step of ours would swap in; none for another command.
    static const PodProject* projectHeldBy(const QUndoCommand* command);

    // Media imports. The copy runs on a worker; the project changes on the main
    // thread before the future finishes. Failures (QuiltraError) come through the
    // future; a failed import changes nothing.
    //
    // Copies an audio file into "Audio" (or into the document's staging folder
    // until the first save) under its own name, or name-2, name-3…, and appends a
    // Track.
    QFuture<void> importAudio(const QString& sourcePath, TrackKind kind, const QString& trackName,
        QUndoStack* undoStack = nullptr, const QString& documentPath = {},
        const std::optional<QStringList>& micNames = std::nullopt);
    // Stores a file in "Audio" and gives the stored name; the project is unchanged.
    QFuture<QString> addAudioFile(
        const QString& sourcePath, const QString& preferredName, const QString& documentPath = {});
    // Copies a movie into "Video" (needs a saved document: code 20), measures it,
    // and appends a VideoTrack, or makes it the only one when append is false.
    QFuture<VideoTrack> importVideo(const QString& sourcePath, const QString& documentPath,
        double offsetSeconds, const std::optional<QString>& trackName = std::nullopt,
        bool append = true, QUndoStack* undoStack = nullptr);

    // Design images, synchronous. Each needs a saved document (codes 21 to 24);
    // file failures throw and leave the project unchanged.
    // A name in taken (files an undo step may bring back) is not reused: the copy
    // then gets a fresh name of the role.
    QString importDesignImage(const QString& sourcePath, DesignImageRole role,
        const QString& documentPath, QUndoStack* undoStack = nullptr,
        const QSet<QString>& taken = {});
    // The bytes must decode as an image (code 25 otherwise). taken as for the import.
    QString writeDesignImage(const QByteArray& bytes, DesignImageRole role,
        const QString& documentPath, QUndoStack* undoStack = nullptr,
        const QSet<QString>& taken = {});
    void removeDesignImage(
        DesignImageRole role, const QString& documentPath, QUndoStack* undoStack = nullptr);
    OverlayItem addForegroundItem(
        const QString& sourcePath, const QString& documentPath, QUndoStack* undoStack = nullptr);
    void removeForegroundItem(
        const QString& itemId, const QString& documentPath, QUndoStack* undoStack = nullptr);
    QString importBandImage(const QString& sourcePath, const TelopStylePath& style,
        const QString& documentPath, QUndoStack* undoStack = nullptr);
    void removeBandImage(
        const TelopStylePath& style, const QString& documentPath, QUndoStack* undoStack = nullptr);
    // Re-reads the package's "Design" folder after files were put back into it.
    void rereadDesignFolder(const QString& documentPath) { refreshDesignFolder(documentPath); }

    // The project's look with the bytes of its background and frame images.
    ShowTemplate makeShowTemplate(const QString& name, const QString& documentPath) const;
    // Background, frame, then export options and design, as one undo step; written
    // images avoid the names in taken.
    void applyShowTemplate(const ShowTemplate& showTemplate, const QString& documentPath,
        QUndoStack* undoStack = nullptr, const QSet<QString>& taken = {});

Q_SIGNALS:
    // The project changed: an update, an undo or redo, or a replacement.
    void projectChanged();

private:
    void assignProject(const PodProject& project);
    QString audioFolderFor(const QString& documentPath);
    void refreshDesignFolder(const QString& documentPath);

    PodProject m_project;
    PackageContents m_contents;
    QString m_stagingFolder; // holds audio of a never-saved document; made on demand
};
