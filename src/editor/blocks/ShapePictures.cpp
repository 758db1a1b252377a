#include "editor/blocks/ShapePictures.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <unordered_map>

namespace
{

// A rounded shape filled, then bordered inside its edge. Thin borders use a cosmetic
// pen (the cheapest to rasterise) and thick ones a filled ring.
void paintShape(QPainter& p, const QRectF& rect, double radius, const QColor& fill,
    const QColor& border, double lineWidth, Qt::PenStyle style)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, fill);
    if (lineWidth <= 0 || border.alpha() == 0)
        return;
    if (lineWidth <= 1 || style != Qt::SolidLine) {
        QPen pen(border, 1, style);
        pen.setCosmetic(true);
        if (style == Qt::DashLine)
            pen.setDashPattern({ 4, 3 });
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        return;
    }
    QPainterPath ring = path;
    ring.addRoundedRect(rect.adjusted(lineWidth, lineWidth, -lineWidth, -lineWidth),
        radius - lineWidth, radius - lineWidth);
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, border);
}

// Pictures of shapes already drawn, by size, look and opacity. Rows repeat a few card
// sizes and looks, and copying a picture costs far less than rasterising its curves
// (whose long span lists the raster engine hands to worker threads).
struct ShapeKey {
    int width = 0;
    int height = 0;
    double radius = 0;
    QRgb fill = 0;
    QRgb border = 0;
    double lineWidth = 0;
    int style = 0;
    double opacity = 1;
    double dpr = 1;
    bool operator==(const ShapeKey&) const = default;
};

size_t qHash(const ShapeKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.width, k.height, k.radius, k.fill, k.border, k.lineWidth, k.style,
        k.opacity, k.dpr);
}

QHash<ShapeKey, QPixmap>& shapePictures()
{
    static QHash<ShapeKey, QPixmap> pictures;
    return pictures;
}

} // namespace

void drawShape(QPainter& p, const QRectF& rect, double radius, const QColor& fill,
    const QColor& border, double lineWidth, Qt::PenStyle style)
{
    // Only where the picture lands on whole pixels, as the shape would.
    const QTransform& t = p.transform();
    const QPointF at = t.map(rect.topLeft());
    const bool whole = t.type() <= QTransform::TxTranslate && at.x() == std::round(at.x())
        && at.y() == std::round(at.y()) && rect.width() == std::round(rect.width())
        && rect.height() == std::round(rect.height()) && rect.width() * rect.height() > 0;
    if (!whole) {
        paintShape(p, rect, radius, fill, border, lineWidth, style);
        return;
    }
    const qreal dpr = p.device()->devicePixelRatioF();
    const ShapeKey key { int(rect.width()), int(rect.height()), radius, fill.rgba(), border.rgba(),
        lineWidth, int(style), p.opacity(), dpr };
    auto& pictures = shapePictures();
    auto it = pictures.constFind(key);
    if (it == pictures.cend()) {
        if (pictures.size() >= 256)
            pictures.clear();
        // A pixel of margin: antialiased strokes reach past the shape's edge.
        QPixmap picture(((rect.size() + QSizeF(2, 2)) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        // Each part at the painter's opacity, as drawn straight.
        q.setOpacity(p.opacity());
        paintShape(q, QRectF(QPointF(1, 1), rect.size()), radius, fill, border, lineWidth, style);
        q.end();
        it = pictures.insert(key, picture);
    }
    const qreal opacity = p.opacity();
    p.setOpacity(1);
    p.drawPixmap(rect.topLeft() - QPointF(1, 1), *it);
    p.setOpacity(opacity);
}

bool copiesOnWholePixels(const QPainter& p)
{
    const QTransform& t = p.transform();
    return t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx())
        && t.dy() == std::round(t.dy()) && p.device()->devicePixelRatioF() == 1
        && p.compositionMode() == QPainter::CompositionMode_SourceOver;
}

void copyKeptPicture(QPainter& p, const QPoint& at, const QImage& picture)
{
    const qreal opacity = p.opacity();
    p.setOpacity(1);
    p.drawImage(at, picture);
    p.setOpacity(opacity);
}

void drawDot(QPainter& p, const QRectF& dot, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (!copiesOnWholePixels(p) || !p.testRenderHint(QPainter::Antialiasing)) {
        p.drawEllipse(dot);
        return;
    }
    struct Key {
        QRectF local;
        QRgba64 color;
        qreal opacity = 1;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const
        {
            return qHashMulti(0, k.local.x(), k.local.y(), k.local.width(), k.local.height(),
                quint64(k.color), k.opacity);
        }
    };
    static std::unordered_map<Key, QImage, KeyHash> pictures;
    // A pixel of margin each side for the antialiased edge.
    const QPoint origin(int(std::floor(dot.left())) - 1, int(std::floor(dot.top())) - 1);
    const Key key { dot.translated(-origin), color.rgba64(), p.opacity() };
    auto it = pictures.find(key);
    if (it == pictures.end()) {
        if (pictures.size() >= 64)
            pictures.clear();
        QImage picture(int(std::ceil(key.local.right())) + 1,
            int(std::ceil(key.local.bottom())) + 1, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        q.setRenderHint(QPainter::Antialiasing);
        q.setOpacity(key.opacity);
        q.setPen(Qt::NoPen);
        q.setBrush(color);
        q.drawEllipse(key.local);
        q.end();
        it = pictures.emplace(key, picture).first;
    }
    copyKeptPicture(p, origin, it->second);
}
