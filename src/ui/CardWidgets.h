#pragma once

#include "ui/TextStyle.h"

#include <QColor>
#include <QString>

class PhraseLabel;
class QLabel;
class QVBoxLayout;
class QWidget;

// Small widgets the card-based screens build their rows from.
namespace cardwidgets
{

// A colour for a style sheet, with its alpha scaled by alpha.
QString styleColor(QColor color, double alpha = 1.0);
// A plain-text label (server texts never turn into markup) in the style and colour.
QLabel* plainLabel(
    const QString& text, TextStyle style, int weight, const QColor& color, QWidget* parent);
// The same on one line: a text too long for the row ends in "…" instead of widening it.
PhraseLabel* oneLineLabel(
    const QString& text, TextStyle style, int weight, const QColor& color, QWidget* parent);
// A 36-pt symbol tile: the symbol in tint on the tint at 12 %.
QWidget* symbolTile(const QString& symbol, const QColor& tint, QWidget* parent);
// A 1-pt rule in the ink at 12 %, inset on the left and right.
QWidget* divider(QWidget* parent, int inset = 0);
// A glass card (out) holding a column with the given spacing and padding.
QVBoxLayout* glassColumn(QWidget*& out, double radius, int spacing, int padding, QWidget* parent);

} // namespace cardwidgets
