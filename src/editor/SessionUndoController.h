#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QUndoStack;

// Drives one undo stack from outside an editor window: the last known undo and redo
// availability for buttons, refreshed after its own undo and redo and whenever the
// stack changes. Lives as long as the embedding that made it. Main thread.
class SessionUndoController final : public QObject
{
    Q_OBJECT
public:
    explicit SessionUndoController(QUndoStack& manager, QObject* parent = nullptr);
    ~SessionUndoController() override;
    SessionUndoController(const SessionUndoController&) = delete;
    SessionUndoController& operator=(const SessionUndoController&) = delete;

    QUndoStack* manager() const { return m_manager.data(); }
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    qsizetype observerCount() const { return m_observers.size(); }

    // Reads both flags from the stack; announces each, changed or not.
    void refresh();
    void undo();
    void redo();

Q_SIGNALS:
    void canUndoChanged();
    void canRedoChanged();

private:
    QPointer<QUndoStack> m_manager;
    bool m_canUndo = false;
    bool m_canRedo = false;
    QList<QMetaObject::Connection> m_observers;
};
