#include "ui/CardWidgets.h"

#include "ui/Glass.h"
#include "ui/PhraseLabel.h"
#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace cardwidgets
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

PhraseLabel* oneLineLabel(
    const QString& text, TextStyle style, int weight, const QColor& color, QWidget* parent)
{
    auto* l = new PhraseLabel(text, parent);
    l->setElidesOnOneLine(true);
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

QWidget* divider(QWidget* parent, int inset)
{
    auto* holder = new QWidget(parent);
    auto* h = new QHBoxLayout(holder);
    h->setContentsMargins(inset, 0, inset, 0);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1; border: none;").arg(styleColor(colors::themeInk(12))));
    h->addWidget(line);
    return holder;
}

QVBoxLayout* glassColumn(QWidget*& out, double radius, int spacing, int padding, QWidget* parent)
{
    auto* card = new GlassCard(radius, parent);
    auto* outer = new QVBoxLayout(card);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget(card);
    outer->addWidget(inner);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);
    out = card;
    return column;
}

} // namespace cardwidgets
