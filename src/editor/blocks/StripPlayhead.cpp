#include "editor/blocks/StripPlayhead.h"

#include "ui/ThemeColors.h"

#include <QPainter>

namespace StripPlayhead
{

std::optional<double> position(
    double sourceTime, double windowStart, double windowDuration, double width)
{
    if (!(windowDuration > 0) || sourceTime < windowStart
        || sourceTime > windowStart + windowDuration)
        return std::nullopt;
    return (sourceTime - windowStart) / windowDuration * width;
}

void paint(QPainter& painter, const QRectF& rect, double x)
{
    painter.fillRect(QRectF(rect.left() + x, rect.top(), 1.5, rect.height()), colors::brandCoral());
}

} // namespace StripPlayhead
