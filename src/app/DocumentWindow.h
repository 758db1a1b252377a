#pragma once

#include <QDateTime>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class CoachMarkOverlay;
class CoachTourController;
class QTimer;
class QUndoStack;
class QuiltraDocument;
class ThemeManager;
class ToastCenter;
class ToastOverlay;
class TourAnchors;

// The window of one open project package. Owns its document, undo stack and the
// per-window objects (toast center, tour controller); saves a few seconds after
// the last change, at the latest 30 s after the first unsaved one, on Ctrl+S and
// when closed. The editor content itself is a placeholder until the editor view
// takes its place. Main thread.
class DocumentWindow final : public QMainWindow {
    Q_OBJECT
public:
    DocumentWindow(std::unique_ptr<QuiltraDocument> document, QString packagePath,
                   ThemeManager& themes, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    QuiltraDocument& document() { return *m_document; }
    const QString& packagePath() const { return m_packagePath; }
    QUndoStack& undoStack() { return *m_undo; }
    ToastCenter& toasts() { return *m_toasts; }
    CoachTourController& tour() { return *m_tour; }
    bool isDirty() const { return m_dirty; }

    // Writes the package now; shows a toast when it fails. True on success.
    bool save();
    // Closes without saving: the project is being deleted, or the user gave up
    // changes that cannot be written.
    void discard();
    // "開く…" of the file menu.
    void setOpenCommand(std::function<void()> open) { m_openCommand = std::move(open); }
    // The wait after the last change, and the longest wait while changes keep coming.
    void setAutosaveDelays(int quietMs, int longestMs);

Q_SIGNALS:
    void closed(const QString& packagePath);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onProjectChanged();
    void refreshContent();
    void offerClosingWithoutSaving();

    std::unique_ptr<QuiltraDocument> m_document;
    QString m_packagePath;
    QUndoStack* m_undo = nullptr;
    ToastCenter* m_toasts = nullptr;
    CoachTourController* m_tour = nullptr;
    TourAnchors* m_anchors = nullptr;
    QTimer* m_autosave = nullptr;
    QTimer* m_autosaveDeadline = nullptr;
    std::function<void()> m_openCommand;
    QDateTime m_lastSaved;
    class Placeholder* m_content = nullptr;
    bool m_dirty = false;
};
