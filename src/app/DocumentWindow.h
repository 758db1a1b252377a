#pragma once

#include "editor/EditorHost.h"

#include <QDateTime>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class CoachTourController;
class Defaults;
class ProjectView;
class ProjectViewModel;
class QTimer;
class QUndoStack;
class QuiltraDocument;
class TakeClosingDialog;
class ThemeManager;
class ToastCenter;
class ToastOverlay;
class TourAnchors;

// The window of one open project package. Owns its document, undo stack and the
// per-window objects (toast center, tour controller) and the editor (ProjectView);
// saves a few seconds after the last change, at the latest 30 s after the first
// unsaved one, on Ctrl+S and when closed. A running take is stopped and brought into
// the project before the window closes, after the user's confirmation; a person then
// waits for its blocks too (a signal to end does not: the next open makes them).
// Main thread.
class DocumentWindow final : public QMainWindow
{
    Q_OBJECT
public:
    DocumentWindow(std::unique_ptr<QuiltraDocument> document, QString packagePath,
        ThemeManager& themes, const EditorHost& host = {}, QWidget* parent = nullptr);
    ~DocumentWindow() override;

    QuiltraDocument& document() { return *m_document; }
    const QString& packagePath() const { return m_packagePath; }
    QUndoStack& undoStack() { return *m_undo; }
    ToastCenter& toasts() { return *m_toasts; }
    CoachTourController& tour() { return *m_tour; }
    bool isDirty() const { return m_dirty; }
    ProjectView& projectView() { return *m_projectView; }
    ProjectViewModel& editor() { return *m_editor; }

    // Writes the package now; shows a toast when it fails. True on success.
    bool save();
    // Closes without saving: the project is being deleted, or the user gave up
    // changes that cannot be written.
    void discard();
    // "開く…" of the file menu.
    void setOpenCommand(std::function<void()> open) { m_openCommand = std::move(open); }
    // "終了" of the file menu (Ctrl+Q); unset: the application quits at once.
    void setQuitCommand(std::function<void()> quit) { m_quitCommand = std::move(quit); }
    // Closes the window; a running take is stopped and saved first, after asking when
    // askAboutTake is set (a signal to end the program does not ask).
    void requestClose(bool askAboutTake);
    // True while a take records in this window.
    bool isRecordingTake() const;
    // The wait after the last change, and the longest wait while changes keep coming.
    void setAutosaveDelays(int quietMs, int longestMs);

Q_SIGNALS:
    void closed(const QString& packagePath);
    // The user kept the window open (a take's confirmation or a failed save).
    void closeCancelled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void onProjectChanged();
    void refreshTitle();
    void offerClosingWithoutSaving();
    void askToFinishTake();
    // Stops a running take and waits for its files to enter the project, then closes.
    // False when there is nothing to wait for.
    bool finishTakeThenClose();
    // After a take a person closed: the editor's automatic run makes its blocks, as
    // after the stop button, while the window waits with its progress. False when no
    // run can make them (no way to transcribe): the window closes at once.
    bool awaitBlocksThenClose();
    bool transcriptionRunning() const;
    void closeOnceTranscribed();
    void onTranscriptionRunGone();
    void showClosingProgress(TakeClosingDialog* dialog);

    std::unique_ptr<QuiltraDocument> m_document;
    QString m_packagePath;
    QUndoStack* m_undo = nullptr;
    ToastCenter* m_toasts = nullptr;
    CoachTourController* m_tour = nullptr;
    TourAnchors* m_anchors = nullptr;
    QTimer* m_autosave = nullptr;
    QTimer* m_autosaveDeadline = nullptr;
    std::function<void()> m_openCommand;
    std::function<void()> m_quitCommand;
    QDateTime m_lastSaved;
    std::unique_ptr<Defaults> m_ownDefaults; // only when the host gives none
    ProjectViewModel* m_editor = nullptr;
    ProjectView* m_projectView = nullptr;
    bool m_dirty = false;
    bool m_askAboutTake = true;
    bool m_finishingTake = false;
    bool m_takeSavedForClose = false; // a close waited for a take, which has landed
    bool m_awaitingBlocks = false;
    bool m_sawTranscriptionRun = false;
    QPointer<TakeClosingDialog> m_closingProgress;
};
