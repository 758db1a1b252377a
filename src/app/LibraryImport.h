#pragma once

#include "app/LibraryStore.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// An import started from the library: the file work on a worker, then the new
// project opened in its document window, or the failure shown in an alert over
// the window. It belongs to the window, not to the library view that started it,
// so a tab or theme switch that rebuilds the view does not lose its ending. One
// import at a time. Main thread.
class LibraryImport final : public QObject {
    Q_OBJECT
public:
    // Opens a package in a document window; throws on failure.
    using OpenDocument = std::function<void(const QString& packagePath)>;

    LibraryImport(OpenDocument openDocument, QWidget* window);

    bool isRunning() const { return m_running; }
    // A file from the file dialog, imported as audio or movie by its content.
    void importFile(const QString& path);
    // A movie picked from the Videos folder (its failures carry "作成に失敗: ").
    void importPickedVideo(const QString& path);

Q_SIGNALS:
    void runningChanged(bool running);
    // The import ended; the library may list a new package.
    void finished();
    // The text of the alert shown for a failure.
    void failed(const QString& message);

private:
    void run(QFuture<QString> work, const QString& failurePrefix);
    void openProject(const QString& packagePath);
    void showFailure(const QString& message);

    LibraryStore m_store;
    OpenDocument m_openDocument;
    QPointer<QWidget> m_window;
    bool m_running = false;
};
