#include "app/DocumentController.h"

#include "app/DocumentWindow.h"
#include "app/FutureErrors.h"
#include "model/QuiltraDocument.h"
#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"
#include "ui/AlertDialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QSysInfo>

namespace {

// In the user's data folder, so every program of this user on this machine sees
// them whatever its session; per machine, so a home shared over the network never
// keeps a package locked by a machine that went down.
QString locksFolder()
{
    QString host = QSysInfo::machineHostName();
    if (host.isEmpty() || !AppPaths::isSafeComponent(host))
        host = QStringLiteral("local");
    return QDir(AppPaths::applicationDataFolder()).filePath(QStringLiteral("OpenPackages/") + host);
}

} // namespace

DocumentController::DocumentController(ThemeManager& themes, QObject* parent)
    : QObject(parent), m_themes(themes), m_choosePackage(&DocumentController::defaultChoosePackage)
{
}

DocumentController::~DocumentController()
{
    for (const QPointer<DocumentWindow>& w : std::as_const(m_windows)) {
        if (w)
            w->close();
    }
}

QString DocumentController::key(const QString& packagePath)
{
    const QString canonical = QFileInfo(packagePath).canonicalFilePath();
    return canonical.isEmpty() ? QFileInfo(packagePath).absoluteFilePath() : canonical;
}

QString DocumentController::packageLockPath(const QString& packagePath)
{
    const QByteArray hash = QCryptographicHash::hash(key(packagePath).toUtf8(), QCryptographicHash::Sha256);
    return QDir(locksFolder()).filePath(QString::fromLatin1(hash.toHex()) + QStringLiteral(".lock"));
}

DocumentWindow* DocumentController::windowFor(const QString& packagePath) const
{
    return m_windows.value(key(packagePath)).data();
}

QList<DocumentWindow*> DocumentController::windows() const
{
    QList<DocumentWindow*> out;
    for (const QPointer<DocumentWindow>& w : m_windows) {
        if (w)
            out.append(w);
    }
    return out;
}

DocumentWindow* DocumentController::openPackage(const QString& packagePath)
{
    if (DocumentWindow* open = windowFor(packagePath)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    // Two programs saving one package overwrite each other's work.
    QDir().mkpath(locksFolder());
    QFile::setPermissions(locksFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    auto lock = std::make_shared<QLockFile>(packageLockPath(packagePath));
    lock->setStaleLockTime(0); // held as long as its program runs, however long
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            throw QuiltraError(QStringLiteral("File"), 1,
                               QStringLiteral("このプロジェクトは別に起動している Orvanta Studio "
                                              "で開かれています。そちらのウインドウをお使いください。"));
        }
        // No folder to lock in: open all the same.
    }
    std::unique_ptr<QuiltraDocument> document = QuiltraDocument::open(packagePath);
    const QString k = key(packagePath);
    auto* window = new DocumentWindow(std::move(document), packagePath, m_themes, m_host);
    m_windows.insert(k, window);
    m_locks.insert(k, lock);
    window->setOpenCommand([this, window] { choosePackageAndOpen(window); });
    window->setQuitCommand(m_quitCommand);
    connect(window, &DocumentWindow::closed, this, [this, k](const QString& path) {
        m_windows.remove(k);
        m_locks.remove(k);
        Q_EMIT windowClosed(path);
    });
    window->show();
    Q_EMIT windowOpened(window);
    return window;
}

DocumentWindow* DocumentController::openShowingFailure(const QString& packagePath, QWidget* parent)
{
    try {
        return openPackage(packagePath);
    } catch (...) {
        AlertDialog::present(parent, QStringLiteral("Orvanta Studio"),
                             QStringLiteral("開けませんでした: ")
                                 + futureerrors::unwrap(std::current_exception()).message(),
                             {{QStringLiteral("OK"), AlertDialog::Role::cancel, {}}});
    }
    return nullptr;
}

void DocumentController::choosePackageAndOpen(QWidget* parent)
{
    const QString path = m_choosePackage(parent);
    if (!path.isEmpty())
        openShowingFailure(path, parent);
}

QString DocumentController::defaultChoosePackage(QWidget* parent)
{
    // Packages are folders: the dialog picks a folder and shows only packages'
    // names alongside the folders that lead to them.
    QFileDialog dialog(parent, QStringLiteral("プロジェクトを開く"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(QStringLiteral("Orvanta Studio プロジェクト (*.quiltra)"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}
