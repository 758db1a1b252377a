/*
 * Wheel movement is turned into a change of the hidden horizontal scroll bar, which still holds
 * the strip's position and range.
 */
#include "design_editor/ChipScrollArea.h"

#include <QScrollBar>
#include <QWheelEvent>

#include <cstdlib>

ChipScrollArea::ChipScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ChipScrollArea::wheelEvent(QWheelEvent* event)
{
    QScrollBar* bar = horizontalScrollBar();
    const QPoint delta = event->angleDelta();
    // The stronger axis counts, so a sideways swipe works too.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    const int before = bar->value();
    bar->setValue(before - step / 2);
    // setValue clamps to the bar's range, so an unchanged value means there was nowhere to go.
    if (bar->value() == before)
        event->ignore();
    else
        event->accept();
}
