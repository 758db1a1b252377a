#include "app/DocumentController.h"

#include "app/DocumentWindow.h"
#include "model/QuiltraDocument.h"

#include <QFileInfo>

DocumentController::DocumentController(ThemeManager& themes, QObject* parent)
    : QObject(parent), m_themes(themes)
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
    std::unique_ptr<QuiltraDocument> document = QuiltraDocument::open(packagePath);
    const QString k = key(packagePath);
    auto* window = new DocumentWindow(std::move(document), packagePath, m_themes, m_host);
    m_windows.insert(k, window);
    connect(window, &DocumentWindow::closed, this, [this, k](const QString& path) {
        m_windows.remove(k);
        Q_EMIT windowClosed(path);
    });
    window->show();
    Q_EMIT windowOpened(window);
    return window;
}
