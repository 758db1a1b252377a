#pragma once

#include "editor/EditorHost.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class DocumentWindow;
class ThemeManager;

// Opens project packages in their own windows, one window per package (opening
// an open one raises it). Main thread.
class DocumentController final : public QObject {
    Q_OBJECT
public:
    explicit DocumentController(ThemeManager& themes, QObject* parent = nullptr);
    ~DocumentController() override;

    // The window of the package, opened when needed. Throws QuiltraError or
    // DecodingError when the package cannot be read.
    DocumentWindow* openPackage(const QString& packagePath);
    DocumentWindow* windowFor(const QString& packagePath) const;
    QList<DocumentWindow*> windows() const;
    // What every window opened from now on is given.
    void setEditorHost(EditorHost host) { m_host = std::move(host); }

Q_SIGNALS:
    void windowOpened(DocumentWindow* window);
    void windowClosed(const QString& packagePath);

private:
    static QString key(const QString& packagePath);

    ThemeManager& m_themes;
    EditorHost m_host;
    QHash<QString, QPointer<DocumentWindow>> m_windows;
};
