#pragma once

#include <QRectF>

#include <optional>

class QPainter;

// The playhead line of a block strip: where the clock's source time falls in the
// strip's window, both ends included; nothing outside it. Main thread.
namespace StripPlayhead
{

// The x of the line's left edge within a strip of width, or nothing.
std::optional<double> position(
    double sourceTime, double windowStart, double windowDuration, double width);
void paint(QPainter& painter, const QRectF& rect, double x);

} // namespace StripPlayhead
