#include "editor/blocks/BlockStrip.h"

#include "editor/blocks/ShapePictures.h"
#include "ui/ThemeColors.h"

#include <QPainter>

void PlaceholderBlockStrip::paint(
    QPainter& painter, const QRectF& rect, const BlockStripInput& input)
{
    (void)input;
    // Drawn over every row on every paint: from a kept picture, not rasterised anew.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor line = colors::themeInk();
    line.setAlphaF(0.12f);
    drawShape(painter, rect, 8, colors::themeInsetFill(), line, 1);
    painter.restore();
}
