#pragma once

#include <QDateTime>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

// One project package of the library, summarised.
struct LibraryItem {
    QString id;      // the package folder's path
    QString name;    // folder name without ".quiltra"
    QDateTime modified; // distantPast() when unreadable
    int blockCount = 0;
    bool hasAudio = false;
    // "project.json" is there but is not a regular file of bounded size (a FIFO, a
    // link, a device, a folder): shown as unreadable, never opened.
    bool unreadable = false;

    static QDateTime distantPast();
};

// The project packages in ~/Documents/Library, newest first, and the making of new
// ones: an empty dated recording project, or one made from an imported audio file
// or movie. New packages are built in a hidden staging folder and moved into
// place under a name that is reserved in the same step, so two creations never
// share a package and a failed one leaves nothing behind. Main thread; listing
// the library and the file work of imports run on a worker, and summaries of
// packages that did not change since they were last read are reused.
class LibraryStore final : public QObject {
    Q_OBJECT
public:
    explicit LibraryStore(QObject* parent = nullptr);

    // Made when missing; returned even when it cannot be made.
    static QString libraryFolderURL();
    // Summary of one package; never fails.
    static LibraryItem loadItem(const QString& packagePath);

    const QList<LibraryItem>& items() const { return m_items; }
    // Packages with audio that have no blocks yet.
    int uneditedCount() const;

    // Rescans the folder on a worker, then replaces items and signals; a refresh
    // started meanwhile supersedes it.
    QFuture<void> refresh();

    // "収録 yyyy-MM-dd HH.mm", " (2)"… on a clash. Throws QuiltraError.
    QString createRecordingProject();
    // Removes the package folder (a failure is ignored), then refreshes.
    void deletePackage(const QString& packagePath);

    // A new project from a media file: a movie (anything with a picture) or an
    // audio file. The future gives the package path or fails with QuiltraError.
    QFuture<QString> importMedia(const QString& sourcePath);
    QFuture<QString> createProjectImportingAudio(const QString& sourcePath);
    // The same with the project and its track named apart from the file.
    QFuture<QString> createProjectImportingAudio(
        const QString& sourcePath, const QString& projectName, const QString& trackName);
    QFuture<QString> createProjectImportingVideo(const QString& sourcePath);
    // A movie picked from the Videos folder: imported from a private copy, which
    // goes when the import ends; the project takes the picked file's own name.
    QFuture<QString> createProjectImportingPickedVideo(const QString& pickedPath);

    // The base name of a new recording project at a given time.
    static QString recordingProjectName(const QDateTime& when);

Q_SIGNALS:
    void itemsChanged();
    void uneditedCountChanged(int count);

private:
    QFuture<QString> finish(QFuture<QString> work);
    void setItems(const QList<LibraryItem>& items);

    QList<LibraryItem> m_items;
    quint64 m_refreshGeneration = 0;
    int m_lastUneditedCount = -1;
};
