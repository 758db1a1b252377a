#pragma once

#include "app/LibraryStore.h"

#include <QWidget>

#include <functional>

class Defaults;
class LibraryImport;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// The library's phase filter, in picker order.
enum class LibraryPhase { all, record, refine };

// The project library of the home window's first two tabs: new recording and
// import actions, one card per project of the phase, empty states, deleting after
// confirmation and revealing a package in the file manager. Owns its own store.
// Main thread.
class ProjectLibraryView final : public QWidget {
    Q_OBJECT
public:
    // Opens a package in a document window; throws on failure.
    using OpenDocument = std::function<void(const QString& packagePath)>;
    // A file chosen by the user, or an empty text when the dialog was cancelled.
    using ChooseFile = std::function<QString(QWidget* parent, bool videosOnly)>;

    ProjectLibraryView(LibraryPhase phaseFilter, bool showsPrimaryActions,
                       OpenDocument openDocument, QWidget* parent = nullptr);

    void setOnOpenStickerStudio(std::function<void()> action) { m_onOpenStickerStudio = std::move(action); }
    // Enables the guide and release-notes entries of the "more" menu.
    void setDefaults(Defaults* defaults) { m_defaults = defaults; }
    void setChooseFile(ChooseFile choose) { m_chooseFile = std::move(choose); }
    // Runs before a package is deleted, so an open window of it never writes it again.
    void setBeforeDelete(std::function<void(const QString&)> action) { m_beforeDelete = std::move(action); }
    // Imports run by the window, which outlives this view; by default the view's own.
    void setImports(LibraryImport* imports);

    LibraryStore& store() { return m_store; }
    static QList<LibraryItem> filteredItems(const QList<LibraryItem>& items, LibraryPhase phase);
    QList<LibraryItem> filteredItems() const;
    bool isImporting() const { return m_isImporting; }

    void startNewRecording();
    void openProject(const QString& packagePath);
    void confirmDelete(const LibraryItem& item);
    void revealInFileManager(const QString& packagePath);
    void importFile(const QString& path);
    void importPickedVideo(const QString& path);

    QPushButton* newRecordingButton() const { return m_newRecording; }
    QToolButton* importMenuButton() const { return m_importMenu; }
    QPushButton* emptyStateButton() const { return m_emptyButton; }
    QWidget* emptyState() const { return m_emptyState; }

Q_SIGNALS:
    void errorShown(const QString& message);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    void buildPrimaryActions(QVBoxLayout* layout);
    void buildEmptyState();
    void rebuildRows();
    void setImporting(bool importing);
    void showError(const QString& message);
    void chooseAndImport(bool videosOnly);
    static QString defaultChooseFile(QWidget* parent, bool videosOnly);

    LibraryStore m_store;
    LibraryPhase m_phaseFilter;
    bool m_showsPrimaryActions;
    OpenDocument m_openDocument;
    ChooseFile m_chooseFile;
    std::function<void()> m_onOpenStickerStudio;
    std::function<void(const QString&)> m_beforeDelete;
    Defaults* m_defaults = nullptr;
    LibraryImport* m_imports = nullptr;
    bool m_isImporting = false;

    QPushButton* m_newRecording = nullptr;
    QToolButton* m_importMenu = nullptr;
    QWidget* m_emptyState = nullptr;
    QPushButton* m_emptyButton = nullptr;
    QWidget* m_scroll = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
};
