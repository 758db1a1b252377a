#include "ui/CardParts.h"

#include "ui/Symbols.h"

#include <QLabel>

namespace cardparts
{

QString styleColor(QColor color, double alpha)
{
    color.setAlphaF(color.alphaF() * alpha);
    return color.name(QColor::HexArgb);
}

QLabel* plainLabel(
    const QString& text, TextStyle style, int weight, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(textFont(style, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QWidget* symbolTile(const QString& symbol, const QColor& tint, QWidget* parent)
{
    auto* tile = new QLabel(parent);
    tile->setFixedSize(36, 36);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(symbols::pixmap(symbol, tint, 17));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 10px;").arg(styleColor(tint, 0.12)));
    return tile;
}

} // namespace cardparts
