#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

class QPainter;

// The theme's surfaces, painted with QPainter: card, pill and panel, each with
// the border and shadow of the current theme. Corner radii of cards and panels
// are scaled by the theme's cornerScale.
namespace glass {

// cornerRadius × the current theme's cornerScale.
double scaledRadius(double cornerRadius);

// How far a glass card's shadow reaches past the card on each side.
struct ShadowExtent {
    double left = 0, top = 0, right = 0, bottom = 0;
};
ShadowExtent cardShadowExtent();

// A rounded rectangle of radius r shadowed: colour, blur radius and offset.
void paintShadow(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                 double blur, QPointF offset);
// A stroke of width w drawn inside the shape's edge.
void strokeInside(QPainter& painter, const QRectF& rect, double radius, const QColor& color,
                  double width);

void paintCard(QPainter& painter, const QRectF& rect, double cornerRadius);
void paintPill(QPainter& painter, const QRectF& rect, bool enabled = true);
void paintPanel(QPainter& painter, const QRectF& rect, double cornerRadius, double strokeOpacity);

} // namespace glass

// A container drawn as a glass card; its contents margins leave room for the
// card's shadow, so children sit on the card.
class GlassCard final : public QWidget {
    Q_OBJECT
public:
    explicit GlassCard(double cornerRadius, QWidget* parent = nullptr);

    // The card itself, inside the room kept for the shadow.
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateMargins();

    double m_cornerRadius;
};
