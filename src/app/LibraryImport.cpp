/*
 * Turns a file into an open project, or into an alert. Both entry points pass a store future to
 * run, which raises the running flag and, back on this object's thread, lowers it, opens the
 * package or shows the failure, and emits finished last.
 */
#include "app/LibraryImport.h"

#include "app/FutureErrors.h"
#include "ui/AlertDialog.h"

LibraryImport::LibraryImport(OpenDocument openDocument, QWidget* window)
    : QObject(window), m_openDocument(std::move(openDocument)), m_window(window)
{
}

void LibraryImport::importFile(const QString& path)
{
    run(m_store.importMedia(path), QString());
}

void LibraryImport::importPickedVideo(const QString& path)
{
    run(m_store.createProjectImportingPickedVideo(path), QStringLiteral("作成に失敗: "));
}

void LibraryImport::run(QFuture<QString> work, const QString& failurePrefix)
{
    m_running = true;
    Q_EMIT runningChanged(true);
    // Taking the future itself, not its value, makes this run after a failed import too; result()
    // then rethrows inside the try.
    work.then(this, [this, failurePrefix](QFuture<QString> done) {
        m_running = false;
        Q_EMIT runningChanged(false);
        try {
            openProject(done.result());
        } catch (...) {
            showFailure(failurePrefix + futureerrors::unwrap(std::current_exception()).message());
        }
        Q_EMIT finished();
    });
}

void LibraryImport::openProject(const QString& packagePath)
{
    // Caught here, so a failed open gets its own prefix and never the import's.
    try {
        if (m_openDocument)
            m_openDocument(packagePath);
    } catch (...) {
        showFailure(QStringLiteral("開けませんでした: ")
                    + futureerrors::unwrap(std::current_exception()).message());
    }
}

void LibraryImport::showFailure(const QString& message)
{
    Q_EMIT failed(message);
    if (m_window) {
        AlertDialog::present(m_window, QStringLiteral("Orvanta Studio"), message,
                             {{QStringLiteral("OK"), AlertDialog::Role::cancel, {}}});
    }
}
