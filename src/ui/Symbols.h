#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Symbol names used across the program (system symbol names) drawn with the
// Lucide icons compiled in as ":/icons/<name>.svg", tinted with a colour.
namespace symbols {

// The Lucide icon for a symbol name; a Lucide name is accepted as it is. Empty
// when the symbol has no icon.
QString lucideName(const QString& symbol);
// The icon's SVG text with its stroke set to color; empty when unknown.
QByteArray tintedSvg(const QString& symbol, const QColor& color);
// Rendered at size (device-independent) for the given pixel ratio; a null
// pixmap when unknown. Cached.
QPixmap pixmap(const QString& symbol, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon icon(const QString& symbol, const QColor& color, int size = 24);

} // namespace symbols
