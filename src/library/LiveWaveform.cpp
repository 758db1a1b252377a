#include "library/LiveWaveform.h"

#include "ui/AppTheme.h"
#include "ui/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QList<QRectF> LiveWaveform::bars(const QSizeF& size, const QList<float>& levels)
{
    QList<QRectF> result;
    if (levels.isEmpty())
        return result;
    const double step = size.width() / double(levels.size());
    const double width = std::max(1.0, 0.6 * step);
    result.reserve(levels.size());
    for (qsizetype i = 0; i < levels.size(); ++i) {
        const double height = std::max(1.5, double(levels[i]) * size.height());
        result.append(QRectF(double(i) * step, size.height() / 2 - height / 2, width, height));
    }
    return result;
}

void LiveWaveform::paint(QPainter& painter, const QRectF& rect, const QList<float>& levels)
{
    const QList<QRectF> shapes = bars(rect.size(), levels);
    if (shapes.isEmpty())
        return;
    const double radius = shapes.first().width() / 2;
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    for (const QRectF& bar : shapes)
        path.addRoundedRect(bar.translated(rect.topLeft()), radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, withOpacity(colors::brandBlush(), 90));
    painter.restore();
}
