#include "editor/SessionUndoController.h"

#include <QUndoStack>

SessionUndoController::SessionUndoController(QUndoStack& manager, QObject* parent)
    : QObject(parent)
    , m_manager(&manager)
{
    m_canUndo = manager.canUndo();
    m_canRedo = manager.canRedo();
    // A new edit or an undo through the menu reaches the flags through these.
    m_observers.append(connect(&manager, &QUndoStack::indexChanged, this, [this] { refresh(); }));
    m_observers.append(connect(&manager, &QUndoStack::cleanChanged, this, [this] { refresh(); }));
}

SessionUndoController::~SessionUndoController()
{
    for (const QMetaObject::Connection& token : std::as_const(m_observers))
        disconnect(token);
    m_observers.clear();
}

void SessionUndoController::refresh()
{
    m_canUndo = m_manager && m_manager->canUndo();
    Q_EMIT canUndoChanged();
    m_canRedo = m_manager && m_manager->canRedo();
    Q_EMIT canRedoChanged();
}

void SessionUndoController::undo()
{
    if (m_manager)
        m_manager->undo();
    refresh();
}

void SessionUndoController::redo()
{
    if (m_manager)
        m_manager->redo();
    refresh();
}
