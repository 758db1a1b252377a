#include "ui/Backgrounds.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

ForestBackground::ForestBackground(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QList<ForestBackground::Glow> ForestBackground::decorGlows(const AppTheme& t, double w, double h)
{
    struct Layer {
        QColor color;
        double width;
        double blur;
        QPointF offset;
    };
    QList<Layer> layers;
    double stackWidth = 0;
    switch (t.decor) {
    case BackgroundDecor::forestGlow:
        layers = {{withOpacity(t.accentLight, 24), 0.55 * w, 90, {-0.22 * w, -0.2 * h}},
                  {withOpacity(t.accent, 28), 0.6 * w, 110, {0.35 * w, 0.55 * h}}};
        break;
    case BackgroundDecor::candyBokeh: {
        layers = {{withOpacity(t.accent, 20), 0.6 * w, 90, {-0.25 * w, -0.18 * h}},
                  {withOpacity(t.accentBright, 35), 0.5 * w, 80, {0.3 * w, 0.5 * h}}};
        const double size[] = {30, 18, 44, 24, 14};
        const double x[] = {0.14, 0.78, 0.55, 0.30, 0.88};
        const double y[] = {0.20, 0.30, 0.72, 0.85, 0.60};
        for (int i = 0; i < 5; ++i)
            layers.append({QColor(255, 255, 255, 128), size[i], 2,
                           {x[i] * w - 0.5 * w, y[i] * h - 0.5 * h}});
        break;
    }
    case BackgroundDecor::paperGrid:
        layers = {{withOpacity(t.accent, 14), 0.5 * w, 90, {0.34 * w, -0.3 * h}}};
        stackWidth = w; // the ruled lines span the whole width
        break;
    }
    for (const Layer& l : layers)
        stackWidth = std::max(stackWidth, l.width);

    // Each layer is centred in a stack as wide as its widest layer, then moved.
    QList<Glow> glows;
    for (const Layer& l : layers) {
        glows.append({QPointF(stackWidth / 2 + l.offset.x(), h / 2 + l.offset.y()),
                      std::min(l.width, h), l.color, l.blur});
    }
    return glows;
}

QList<double> ForestBackground::ruledLines(double h)
{
    QList<double> ys;
    const double s = h * 0.0625;
    if (s <= 0)
        return ys;
    for (int i = 1; i * s < h - 1e-9; ++i)
        ys.append(i * s);
    return ys;
}

void ForestBackground::paint(QPainter& p, const QRectF& rect, const AppTheme& t)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0.0, t.bgTop);
    gradient.setColorAt(0.5, t.bgMid);
    gradient.setColorAt(1.0, t.bgBottom);
    p.fillRect(rect, gradient);

    p.translate(rect.topLeft());
    const double w = rect.width();
    const double h = rect.height();
    for (const Glow& g : decorGlows(t, w, h)) {
        // A radial falloff of the blur's width stands in for a Gaussian blur.
        const double r = g.diameter / 2;
        const double outer = r + g.blur / 2;
        if (outer <= 0)
            continue;
        QRadialGradient radial(g.centre, outer);
        QColor clear = g.color;
        clear.setAlpha(0);
        const double inner = std::max(0.0, (r - g.blur / 2) / outer);
        radial.setColorAt(0.0, g.color);
        radial.setColorAt(inner, g.color);
        radial.setColorAt(1.0, clear);
        p.setPen(Qt::NoPen);
        p.setBrush(radial);
        p.drawEllipse(g.centre, outer, outer);
    }
    if (t.decor == BackgroundDecor::paperGrid) {
        p.setPen(QPen(withOpacity(t.ink, 4), 1));
        for (double y : ruledLines(h))
            p.drawLine(QPointF(0, y), QPointF(w, y));
    }
    p.restore();
}

void ForestBackground::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, rect(), AppTheme::current());
}
