#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

// Some fully drawn pixel of the picture is this colour (within a few steps).
inline bool drawsIn(const QImage& picture, const QColor& color)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() >= 230 && std::abs(c.red() - color.red()) <= 12
                && std::abs(c.green() - color.green()) <= 12
                && std::abs(c.blue() - color.blue()) <= 12)
                return true;
        }
    return false;
}
