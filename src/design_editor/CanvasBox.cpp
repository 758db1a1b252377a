#include "design_editor/CanvasBox.h"

#include <cmath>

namespace canvasbox
{

double ratio(VideoExportOptions::Aspect aspect)
{
    switch (aspect) {
    case VideoExportOptions::Aspect::Landscape:
        return 16.0 / 9.0;
    case VideoExportOptions::Aspect::Portrait:
        return 9.0 / 16.0;
    case VideoExportOptions::Aspect::Square:
        return 1.0;
    }
    return 16.0 / 9.0;
}

QSizeF fit(const QSizeF& area, double r)
{
    const double w = area.width();
    const double h = area.height();
    if (!(w > 0) || !(h > 0) || !(r > 0) || !std::isfinite(r))
        return QSizeF(0, 0);
    if (h >= w / r)
        return QSizeF(w, w / r);
    return QSizeF(r * h, h);
}

QRectF centred(const QSizeF& area, double r)
{
    const QSizeF box = fit(area, r);
    return QRectF(QPointF((area.width() - box.width()) / 2, (area.height() - box.height()) / 2),
        box);
}

QRectF pictureRect(const QSizeF& picture, const QSizeF& area, bool fill)
{
    if (!(picture.width() > 0) || !(picture.height() > 0) || !(area.width() > 0)
        || !(area.height() > 0))
        return {};
    const QSizeF size
        = picture.scaled(area, fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return QRectF(
        QPointF((area.width() - size.width()) / 2, (area.height() - size.height()) / 2), size);
}

} // namespace canvasbox
