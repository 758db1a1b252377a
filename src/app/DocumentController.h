#pragma once

#include "editor/EditorHost.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DocumentWindow;
class QLockFile;
class QWidget;
class ThemeManager;

// Opens project packages in their own windows, one window per package (opening
// an open one raises it). A package open here is locked for this user, so another
// running program of ours refuses to open it too. Main thread.
class DocumentController final : public QObject
{
    Q_OBJECT
public:
    // The package folder the user chose, or an empty text when cancelled.
    using ChoosePackage = std::function<QString(QWidget* parent)>;

    explicit DocumentController(ThemeManager& themes, QObject* parent = nullptr);
    ~DocumentController() override;

    // The window of the package, opened when needed. Throws QuiltraError when the
    // package cannot be read or is open in another program of ours.
    DocumentWindow* openPackage(const QString& packagePath);
    DocumentWindow* windowFor(const QString& packagePath) const;
    QList<DocumentWindow*> windows() const;
    // What every window opened from now on is given.
    void setEditorHost(EditorHost host) { m_host = std::move(host); }
    // The "終了" command of every window opened from now on.
    void setQuitCommand(std::function<void()> quit) { m_quitCommand = std::move(quit); }

    // Opens a package from outside the library (command line, "開く…"); a failure
    // is shown in an alert over parent. The window, or null.
    DocumentWindow* openShowingFailure(const QString& packagePath, QWidget* parent);
    // "開く…": asks for a package folder, then opens it.
    void choosePackageAndOpen(QWidget* parent);
    void setChoosePackage(ChoosePackage choose) { m_choosePackage = std::move(choose); }

    // The lock file that marks a package open, in the user's data folder.
    static QString packageLockPath(const QString& packagePath);

Q_SIGNALS:
    void windowOpened(DocumentWindow* window);
    void windowClosed(const QString& packagePath);

private:
    static QString key(const QString& packagePath);
    static QString defaultChoosePackage(QWidget* parent);

    ThemeManager& m_themes;
    EditorHost m_host;
    ChoosePackage m_choosePackage;
    std::function<void()> m_quitCommand;
    QHash<QString, QPointer<DocumentWindow>> m_windows;
    QHash<QString, std::shared_ptr<QLockFile>> m_locks;
};
