/*
 * Builds a frameless QScrollArea that fits the content to the viewport's width and owns it once
 * set.
 */
#include "ui/ScrollArea.h"

#include "ui/ThemeScrollBar.h"

#include <QScrollArea>

QScrollArea* makeClearScrollArea(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new ThemeScrollBar(Qt::Vertical, scroll));
    // The area and its viewport are separate widgets, so each has its own background fill to turn
    // off.
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    // setWidget turns the content's background on; the page's must show through.
    content->setAutoFillBackground(false);
    return scroll;
}
