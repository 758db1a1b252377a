#include "ui/ThemeScrollBar.h"

#include "ui/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

namespace
{

constexpr int kExtent = 10;
constexpr int kThumb = 6;

} // namespace

ThemeScrollBar::ThemeScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize ThemeScrollBar::sizeHint() const
{
    const QSize natural = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kExtent, natural.height())
                                         : QSize(natural.width(), kExtent);
}

QRect ThemeScrollBar::thumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style's slider rectangle, so dragging and the drawn thumb agree.
    const QRect slider
        = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (orientation() == Qt::Vertical)
        return { (width() - kThumb) / 2, slider.y(), kThumb, slider.height() };
    return { slider.x(), (height() - kThumb) / 2, slider.width(), kThumb };
}

void ThemeScrollBar::paintEvent(QPaintEvent*)
{
    if (maximum() == minimum())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF thumb = QRectF(thumbRect());
    QPainterPath path;
    path.addRoundedRect(thumb, kThumb / 2.0, kThumb / 2.0);
    painter.fillPath(path, colors::themeInk(isSliderDown() ? 55 : m_hovered ? 45 : 30));
}

void ThemeScrollBar::enterEvent(QEnterEvent* event)
{
    QScrollBar::enterEvent(event);
    m_hovered = true;
    update();
}

void ThemeScrollBar::leaveEvent(QEvent* event)
{
    QScrollBar::leaveEvent(event);
    m_hovered = false;
    update();
}
