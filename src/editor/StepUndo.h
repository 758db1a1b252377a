#pragma once

#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>

// An undo for a toast's "取り消す": it takes back the step just pushed on stack and
// nothing else, so a later edit is never undone in its place. Main thread.
inline std::function<void()> undoOfLatestStep(QUndoStack* stack)
{
    if (!stack || stack->index() == 0)
        return [] {};
    const QUndoCommand* step = stack->command(stack->index() - 1);
    return [guard = QPointer<QUndoStack>(stack), step] {
        if (guard && guard->index() > 0 && guard->command(guard->index() - 1) == step)
            guard->undo();
    };
}
