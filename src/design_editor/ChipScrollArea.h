#pragma once

#include <QScrollArea>

class QWheelEvent;

// A one-row strip of chips without scroll bars: a plain mouse wheel scrolls it
// sideways, so chips past the panel's edge can be reached. A wheel the strip cannot
// use (nothing hidden, or already at that end) goes on to the page around it.
class ChipScrollArea final : public QScrollArea
{
    Q_OBJECT
public:
    explicit ChipScrollArea(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};
