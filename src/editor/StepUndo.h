#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUndoStack>

#include <functional>
#include <memory>

// An undo for a toast's "取り消す": it takes back the step just pushed on stack and
// nothing else. It watches the stack instead of comparing commands: once that step is
// undone (the stack went below it) the action is spent, since a later edit may sit in
// its place; while newer steps lie above it the action does nothing. Main thread.
inline std::function<void()> undoOfLatestStep(QUndoStack* stack)
{
    if (!stack || stack->index() == 0)
        return [] {};
    struct Watch {
        int index = 0;
        bool spent = false;
        QMetaObject::Connection connection;
        ~Watch() { QObject::disconnect(connection); }
    };
    auto watch = std::make_shared<Watch>();
    watch->index = stack->index();
    watch->connection = QObject::connect(
        stack, &QUndoStack::indexChanged, stack, [weak = std::weak_ptr<Watch>(watch)](int index) {
            const std::shared_ptr<Watch> w = weak.lock();
            if (w && index < w->index) {
                w->spent = true;
                QObject::disconnect(w->connection);
            }
        });
    return [guard = QPointer<QUndoStack>(stack), watch] {
        if (guard && !watch->spent && guard->index() == watch->index)
            guard->undo(); // the watch sees the index drop and spends itself
    };
}
