#include "ui/ThemeLabel.h"

#include "ui/ThemeColors.h"

#include <QEvent>

ThemeLabel::ThemeLabel(const QString& text, QWidget* parent, double inkPercent)
    : PhraseLabel(text, parent)
{
    setInkPercent(inkPercent);
}

void ThemeLabel::setColorSource(ColorSource source)
{
    m_source = std::move(source);
    refreshColor();
}

void ThemeLabel::setInkPercent(double percent)
{
    setColorSource([percent] { return colors::themeInk(percent); });
}

void ThemeLabel::setTextStyle(TextStyle style, int weight)
{
    setFont(textFont(style, weight));
}

void ThemeLabel::changeEvent(QEvent* event)
{
    PhraseLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_refreshing)
        refreshColor();
}

void ThemeLabel::refreshColor()
{
    if (!m_source)
        return;
    m_refreshing = true;
    QPalette p = palette();
    p.setColor(QPalette::WindowText, m_source());
    setPalette(p);
    m_refreshing = false;
}
