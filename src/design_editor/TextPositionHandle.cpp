/*
 * Draws a capsule centred on an anchor point and turns mouse drags into new anchor points. The
 * point is held as fractions of the box fitted into the widget for the current aspect, so it keeps
 * its relative place when the widget is resized. A drag does not move the capsule by itself: each
 * step goes to the change callback, and the capsule follows once setPoint() is called. Painting
 * and hit testing share handleRect(), so the drawn capsule is also the area that can be grabbed.
 */
#include "design_editor/TextPositionHandle.h"

#include "design_editor/CanvasBox.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace
{

constexpr double kSymbolSize = 11;
constexpr double kGap = 4;
constexpr double kPadH = 10;
constexpr double kPadV = 6;

QFont labelFont()
{
    return textFont(TextStyle::caption2, QFont::Bold);
}

} // namespace

TextPositionHandle::TextPositionHandle(QWidget* parent)
    : QWidget(parent)
    , m_tint(colors::brandAmber())
{
}

void TextPositionHandle::setAspect(VideoExportOptions::Aspect aspect)
{
    m_aspect = aspect;
    update();
}

void TextPositionHandle::setPoint(const QPointF& point)
{
    m_point = point;
    update();
}

void TextPositionHandle::setTint(const QColor& tint)
{
    m_tint = tint;
    update();
}

void TextPositionHandle::setLabel(const QString& label)
{
    m_label = label;
    update();
}

void TextPositionHandle::setOnChange(std::function<void(const QPointF&)> onChange)
{
    m_onChange = std::move(onChange);
}

void TextPositionHandle::setOnEnd(std::function<void()> onEnd)
{
    m_onEnd = std::move(onEnd);
}

QRectF TextPositionHandle::fittedBox() const
{
    return canvasbox::centred(size(), canvasbox::ratio(m_aspect));
}

QRectF TextPositionHandle::handleRect() const
{
    const QRectF box = fittedBox();
    const QFontMetricsF metrics(labelFont());
    const double width = kPadH * 2 + kSymbolSize + kGap + metrics.horizontalAdvance(m_label);
    const double height = kPadV * 2 + std::max(kSymbolSize, metrics.height());
    // The fractions become widget coordinates here: (0.5, 0.88) in an 800×450 box at the origin
    // gives (400, 396), which is the capsule's centre and not its corner.
    const QPointF anchor(box.x() + m_point.x() * box.width(), box.y() + m_point.y() * box.height());
    return QRectF(anchor - QPointF(width / 2, height / 2), QSizeF(width, height));
}

// Each axis is clamped on its own, so a drag past one edge still slides along it: (0.5, 0.88)
// moved by (0.1, 0.3) gives (0.6, 1.0).
QPointF TextPositionHandle::movePoint(const QPointF& start, double dx, double dy)
{
    return QPointF(std::min(1.0, std::max(0.0, start.x() + dx)),
        std::min(1.0, std::max(0.0, start.y() + dy)));
}

void TextPositionHandle::mousePressEvent(QMouseEvent* event)
{
    // An ignored press goes on to the parent widget, so clicks beside the capsule are not
    // swallowed here.
    if (event->button() != Qt::LeftButton || !handleRect().contains(event->position())) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressAt = event->position();
}

void TextPositionHandle::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    const QPointF translation = event->position() - m_pressAt;
    // The threshold counts only until the drag begins: a move of (6, 8) has length 10 and starts
    // it, and coming back closer to the press afterwards still reports steps.
    if (!m_dragging && QLineF(QPointF(), translation).length() < kDragThreshold)
        return;
    m_dragging = true;
    // Taken once per drag. The translation is measured from the press, so adding it to m_point,
    // which the callback may already have moved, would count the same distance again.
    if (!m_startPoint)
        m_startPoint = m_point;
    const QRectF box = fittedBox();
    // Guards the divisions below. The drag already counts as started, so the release still reports
    // its end.
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    const QPointF next = movePoint(
        *m_startPoint, translation.x() / box.width(), translation.y() / box.height());
    if (m_onChange)
        m_onChange(next);
}

void TextPositionHandle::mouseReleaseEvent(QMouseEvent*)
{
    // The state is reset before the callback runs, so the end handler finds startPoint() empty. A
    // press released below the threshold reports no end.
    const bool ended = m_dragging;
    m_pressed = m_dragging = false;
    m_startPoint.reset();
    if (ended && m_onEnd)
        m_onEnd();
}

void TextPositionHandle::paintEvent(QPaintEvent*)
{
    const QRectF box = fittedBox();
    if (box.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor guide = m_tint;
    guide.setAlphaF(m_tint.alphaF() * 0.4);
    const QPointF anchor(box.x() + m_point.x() * box.width(), box.y() + m_point.y() * box.height());
    painter.fillRect(QRectF(anchor.x() - 0.5, box.top(), 1, box.height()), guide);
    painter.fillRect(QRectF(box.left(), anchor.y() - 0.5, box.width(), 1), guide);

    const QRectF pill = handleRect();
    const double radius = pill.height() / 2;
    painter.setPen(Qt::NoPen);
    // The shadow goes first, one unit larger and one lower than the capsule, so only its rim stays
    // visible.
    painter.setBrush(QColor(0, 0, 0, 64));
    painter.drawRoundedRect(pill.translated(0, 1).adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    painter.setBrush(m_tint);
    painter.drawRoundedRect(pill, radius, radius);
    QColor ring = colors::themeBgBottom();
    ring.setAlphaF(ring.alphaF() * 0.3);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 1));
    // Half a unit of inset keeps the 1-wide stroke inside the capsule's edge.
    painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QPixmap symbol = symbols::pixmap(
        QStringLiteral("arrow.up.and.down.and.arrow.left.and.right"), colors::themeBgBottom(),
        int(kSymbolSize), devicePixelRatioF());
    painter.drawPixmap(
        QPointF(pill.left() + kPadH, pill.center().y() - kSymbolSize / 2), symbol);
    painter.setFont(labelFont());
    painter.setPen(colors::themeBgBottom());
    painter.drawText(QRectF(pill.left() + kPadH + kSymbolSize + kGap, pill.top(),
                         pill.width() - kPadH * 2 - kSymbolSize - kGap, pill.height()),
        Qt::AlignVCenter | Qt::AlignLeft, m_label);
}
