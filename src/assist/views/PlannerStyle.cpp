/*
 * Makes the icons and labels the planner's widgets share; labels come back without a parent, so
 * the caller must place them in a layout.
 */
#include "assist/views/PlannerStyle.h"

#include "ui/Symbols.h"

#include <QFont>
#include <QLabel>

#include <algorithm>

namespace plannerstyle
{

QIcon icon(const QString& symbol, const QColor& color, int size)
{
    return symbols::icon(symbol, color, size);
}

QLabel* plainLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* smallLabel(const QString& text, int pointDelta, bool dim)
{
    auto* label = plainLabel(text);
    QFont f = label->font();
    // A font sized in pixels reports -1 here, so the floor of 6 also keeps the size valid.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() + pointDelta));
    label->setFont(f);
    label->setWordWrap(true);
    if (dim)
        label->setStyleSheet(QStringLiteral("color: palette(mid);"));
    return label;
}

} // namespace plannerstyle
