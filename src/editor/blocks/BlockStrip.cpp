#include "editor/blocks/BlockStrip.h"

#include "ui/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

void PlaceholderBlockStrip::paint(
    QPainter& painter, const QRectF& rect, const BlockStripInput& input)
{
    (void)input;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(path, colors::themeInsetFill());
    QColor line = colors::themeInk();
    line.setAlphaF(0.12f);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
    painter.restore();
}
