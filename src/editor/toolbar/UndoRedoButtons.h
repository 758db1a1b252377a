#pragma once

#include <QWidget>

class QToolButton;
class SessionUndoController;

// Undo and redo of a session controller, enabled from its published flags. Main thread.
class UndoRedoButtons final : public QWidget
{
    Q_OBJECT
public:
    explicit UndoRedoButtons(SessionUndoController& undo, QWidget* parent = nullptr);

    QToolButton* undoButton() const { return m_undo; }
    QToolButton* redoButton() const { return m_redo; }
    // Icons in the current theme's accent.
    void retint();

private:
    void refresh();

    SessionUndoController& m_controller;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
};
