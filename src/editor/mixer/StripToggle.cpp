/*
 * Paints a toggle whose state belongs to its owner: a click emits the button's signals, but the
 * checked state changes only through setOn() or setChecked(). The colours are functions called on
 * each paint, so a new theme shows at the next repaint.
 */
#include "editor/mixer/StripToggle.h"

#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"
#include "ui/Symbols.h"

#include <QPainter>
#include <QPainterPath>

namespace
{
constexpr double kCornerRadius = 4;
constexpr int kSymbolSize = 12;
} // namespace

StripToggle::StripToggle(const QString& letter, const QString& symbol, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_look(std::move(look))
{
    // Set even when a symbol is drawn instead, so the button still has a text.
    setText(letter);
    // Without this, setChecked() would have no effect.
    setCheckable(true);
    setFixedSize(m_look.size);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setProperty("focusRingRadius", kCornerRadius);
}

StripToggle::Look StripToggle::stripLook(QSize size, std::function<QColor()> color)
{
    // The colour function is captured by value because the Look outlives this call.
    return Look { size,
        [color] {
            QColor c = color();
            c.setAlphaF(0.85f);
            return c;
        },
        [] { return colors::themeBgBottom(); }, [] { return colors::themeInk(10); },
        [] { return colors::themeInk(60); } };
}

void StripToggle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool on = isChecked();
    QPainterPath field;
    field.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    p.fillPath(field, on ? m_look.onFill() : m_look.offFill());
    const QColor foreground = on ? m_look.onForeground() : m_look.offForeground();
    if (!m_symbol.isEmpty()) {
        const QPixmap icon
            = symbols::pixmap(m_symbol, foreground, kSymbolSize, devicePixelRatioF());
        // The pixmap's size is in device pixels: 24 at a ratio of 2 is 12 wide, centred with 4 on
        // each side of a 20-wide button.
        const QSizeF logical = QSizeF(icon.size()) / icon.devicePixelRatio();
        p.drawPixmap(
            QPointF((width() - logical.width()) / 2, (height() - logical.height()) / 2), icon);
    } else {
        p.setPen(foreground);
        p.setFont(textFont(TextStyle::caption2, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
}
