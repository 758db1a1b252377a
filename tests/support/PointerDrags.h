#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QPoint>
#include <QWidget>

namespace fixtures
{

// A press, `steps` moves 16 ms apart (by the events' own times) and a release,
// with the left button held between them. Positions are in the target's
// coordinates at the press; the global ones stay put if the target moves.
inline void dragPointer(QWidget* target, QPoint from, QPoint to, int steps = 10)
{
    static ulong clock = 1000;
    clock += 1000;
    const QPoint origin = target->mapToGlobal(QPoint(0, 0));
    const auto send = [target, origin](QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
        QMouseEvent event(
            type, QPointF(local), QPointF(origin + local), Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(clock += 16);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i)
        send(QEvent::MouseMove, from + (to - from) * i / steps, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace fixtures
