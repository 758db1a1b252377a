#pragma once

#include "ui/AppTheme.h"

#include <QPointF>
#include <QWidget>

class QPainter;

// The window background: the theme's three-stop gradient with its decoration
// (forest glows, candy bokeh, or ruled paper). Paints from the current theme and
// takes no clicks' part beyond being the window's backdrop.
class ForestBackground : public QWidget {
    Q_OBJECT
public:
    explicit ForestBackground(QWidget* parent = nullptr);

    // One blurred disc of the decoration, in the widget's coordinates.
    struct Glow {
        QPointF centre;
        double diameter = 0;
        QColor color;
        double blur = 0;
    };
    // The discs of a theme's decoration for a w × h area, back to front.
    static QList<Glow> decorGlows(const AppTheme& theme, double w, double h);
    // The y positions of the ruled lines of the paper decoration.
    static QList<double> ruledLines(double h);
    static void paint(QPainter& painter, const QRectF& rect, const AppTheme& theme);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The background every whole screen puts behind its content.
class BrandBackground final : public ForestBackground {
    Q_OBJECT
public:
    explicit BrandBackground(QWidget* parent = nullptr) : ForestBackground(parent) {}
};
