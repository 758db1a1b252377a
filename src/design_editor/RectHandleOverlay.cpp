/*
 * Draws a rectangle with four corner handles over a canvas and turns mouse drags into new
 * rectangles. Values are fractions of the fitted box, the centred area the content occupies, so
 * they don't depend on the widget's size. A press picks a grip, moves past the threshold go
 * through dragChanged to the change callback, and the release calls the end callback. The overlay
 * never stores a dragged value itself: the owner has to pass it back through setValue for the
 * handle to move on screen.
 */
#include "design_editor/RectHandleOverlay.h"

#include "design/StripDrawing.h"
#include "design_editor/CanvasBox.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>

namespace
{

// Smallest sizes as fractions of the fitted box: in a box 1000 pixels wide, a free resize stops at
// a width of 50 pixels.
constexpr double kMinFree = 0.05;
constexpr double kMinLockedWidth = 0.06;
constexpr double kMinLockedHeight = 0.04;

bool isLeft(RectHandleOverlay::Corner c)
{
    return c == RectHandleOverlay::Corner::TopLeft || c == RectHandleOverlay::Corner::BottomLeft;
}

bool isTop(RectHandleOverlay::Corner c)
{
    return c == RectHandleOverlay::Corner::TopLeft || c == RectHandleOverlay::Corner::TopRight;
}

} // namespace

RectHandleOverlay::RectHandleOverlay(QWidget* parent)
    : QWidget(parent)
    , m_tint(colors::themeAccentLight())
{
}

void RectHandleOverlay::setAspect(VideoExportOptions::Aspect aspect)
{
    if (aspect == m_aspect)
        return;
    m_aspect = aspect;
    update();
}

void RectHandleOverlay::setContentRatio(std::optional<double> ratio)
{
    if (ratio == m_contentRatio)
        return;
    m_contentRatio = ratio;
    update();
}

// Needs no repaint, because painting doesn't read the lock; the next drag step picks it up.
void RectHandleOverlay::setAspectLock(std::optional<double> lock)
{
    m_aspectLock = lock;
}

void RectHandleOverlay::setValue(const NormRect& value)
{
    if (value == m_value)
        return;
    // A drag step repaints where the handle was and where it goes, not the canvas.
    const QRect before = paintedBounds();
    // The old bounds had to be taken before this assignment, since paintedBounds reads m_value.
    m_value = value;
    update(QRegion(before) | paintedBounds());
}

void RectHandleOverlay::setTint(const QColor& tint)
{
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

void RectHandleOverlay::setLabel(const std::optional<QString>& label)
{
    if (label == m_label)
        return;
    m_label = label;
    update();
}

void RectHandleOverlay::setOnChange(std::function<void(const NormRect&)> onChange)
{
    m_onChange = std::move(onChange);
}

void RectHandleOverlay::setOnEnd(std::function<void()> onEnd)
{
    m_onEnd = std::move(onEnd);
}

QRectF RectHandleOverlay::fittedBox(
    const QSizeF& area, VideoExportOptions::Aspect aspect, std::optional<double> contentRatio)
{
    // A given content ratio wins over the export aspect.
    return canvasbox::centred(area, contentRatio.value_or(canvasbox::ratio(aspect)));
}

QRectF RectHandleOverlay::fittedBox() const
{
    return fittedBox(size(), m_aspect, m_contentRatio);
}

// Turns the stored fractions into widget coordinates. With a box at (100, 0) of 800 x 450, the
// value (0.25, 0.5, 0.5, 0.25) becomes (300, 225) with size 400 x 112.5.
QRectF RectHandleOverlay::mappedRect() const
{
    const QRectF box = fittedBox();
    return QRectF(box.x() + m_value.x * box.width(), box.y() + m_value.y * box.height(),
        m_value.w * box.width(), m_value.h * box.height());
}

QFont RectHandleOverlay::labelFont()
{
    return textFont(TextStyle::caption2, QFont::Bold);
}

// The size comes from real font metrics, but the centre comes from labelCentre's estimate, so the
// pill's left edge shifts a little with the text.
QRectF RectHandleOverlay::labelPill(const QRectF& r, const QFont& font) const
{
    const QFontMetricsF metrics(font);
    const QSizeF capsule(
        metrics.horizontalAdvance(m_label.value_or(QString())) + 12, metrics.height() + 4);
    const QPointF centre = labelCentre(r, m_label.value_or(QString()));
    return QRectF(centre - QPointF(capsule.width() / 2, capsule.height() / 2), capsule);
}

// Has to cover everything paintEvent draws for the current value, or setValue would leave old
// pixels behind.
QRect RectHandleOverlay::paintedBounds() const
{
    if (fittedBox().isEmpty())
        return QRect();
    const QRectF r = mappedRect();
    // The corner rings reach past the rectangle by their radius and half their pen.
    const double reach = kCornerDiameter / 2 + 2;
    QRectF bounds = r.adjusted(-reach, -reach, reach, reach);
    if (m_label)
        bounds |= labelPill(r, labelFont());
    // A pixel more on each side for the smoothed edges.
    return bounds.toAlignedRect().adjusted(-2, -2, 2, 2) & rect();
}

// Estimates 11 pixels per character plus 12 of padding. Four characters give 56, so the centre
// lies 4 + 28 = 32 pixels right of the rectangle's left edge and 10 below its top.
QPointF RectHandleOverlay::labelCentre(const QRectF& r, const QString& label)
{
    return QPointF(r.left() + 4 + (label.size() * 11 + 12) / 2.0, r.top() + 10);
}

// Keeps the size and stops at the box edges; the width and height must not exceed 1. With x 0.7, w
// 0.2 and dx 0.3, x reaches 1.0 and is cut back to 0.8.
NormRect RectHandleOverlay::moveRect(const NormRect& start, double dx, double dy)
{
    double x = std::max(0.0, start.x + dx);
    x = std::min(1 - start.w, x);
    double y = std::max(0.0, start.y + dy);
    y = std::min(1 - start.h, y);
    return NormRect { x, y, start.w, start.h };
}

NormRect RectHandleOverlay::resizeRect(const NormRect& s, Corner corner, double dx, double dy)
{
    double x = s.x;
    double y = s.y;
    double w = s.w;
    double h = s.h;
    // Dragging a left corner moves x and takes the same amount off the width: x 0.2, w 0.3 and dx
    // 0.1 give x 0.3, w 0.2, with the right edge still at 0.5.
    if (isLeft(corner)) {
        x = s.x + dx;
        w = s.w - dx;
    } else {
        w = s.w + dx;
    }
    if (isTop(corner)) {
        y = s.y + dy;
        h = s.h - dy;
    } else {
        h = s.h + dy;
    }
    // Sizes are limited before positions, so 1 - w and 1 - h can't be negative when they bound x
    // and y.
    w = std::min(1.0, std::max(kMinFree, w));
    h = std::min(1.0, std::max(kMinFree, h));
    x = std::min(1 - w, std::max(0.0, x));
    y = std::min(1 - h, std::max(0.0, y));
    return NormRect { x, y, w, h };
}

// Only dx drives the size; the height follows as w * k, so k must be positive. k is a ratio of
// fractions, not of pixels.
NormRect RectHandleOverlay::resizeRectLocked(const NormRect& s, Corner corner, double dx, double k)
{
    const bool left = isLeft(corner);
    const bool top = isTop(corner);
    double w = left ? s.w - dx : s.w + dx;
    // The room between the edge that stays put and the box edge on the dragged side.
    const double maxW = left ? s.x + s.w : 1 - s.x;
    const double maxH = top ? s.y + s.h : 1 - s.y;
    w = std::min(maxW, std::max(kMinLockedWidth, w));
    double h = w * k;
    // Too little height shrinks the width as well, keeping the ratio. With k 1.6, w 0.4 and maxH
    // 0.4, h would be 0.64, so h becomes 0.4 and w 0.25.
    if (h > maxH) {
        h = maxH;
        w = maxH / k;
    }
    // Matters for small k: at k 0.5 the minimum width 0.06 gives h 0.03, which is raised to 0.04
    // with w 0.08.
    if (h < kMinLockedHeight) {
        h = kMinLockedHeight;
        w = kMinLockedHeight / k;
    }
    // Placed from the final size, so the corner opposite the dragged one stays where it was.
    const double x = left ? (s.x + s.w) - w : s.x;
    const double y = top ? (s.y + s.h) - h : s.y;
    return NormRect { x, y, w, h };
}

RectHandleOverlay::Grip RectHandleOverlay::gripAt(const QPointF& point) const
{
    const QRectF r = mappedRect();
    const double radius = kCornerDiameter / 2;
    // Corners are drawn above the body, so they win where both are hit.
    const std::pair<QPointF, Grip> corners[] = { { r.topLeft(), Grip::TopLeft },
        { r.topRight(), Grip::TopRight }, { r.bottomLeft(), Grip::BottomLeft },
        { r.bottomRight(), Grip::BottomRight } };
    // Goes backwards through the paint order, so where handles overlap on a tiny rectangle the one
    // drawn on top is taken.
    for (auto it = std::rbegin(corners); it != std::rend(corners); ++it)
        if (QLineF(point, it->first).length() <= radius)
            return it->second;
    if (r.contains(point))
        return Grip::Body;
    return Grip::None;
}

void RectHandleOverlay::mousePressEvent(QMouseEvent* event)
{
    m_grip = event->button() == Qt::LeftButton ? gripAt(event->position()) : Grip::None;
    if (m_grip == Grip::None) {
        // Ignoring the press lets Qt offer it to the parent widget.
        event->ignore();
        return;
    }
    m_pressAt = event->position();
    m_dragging = false;
    event->accept();
}

void RectHandleOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (m_grip == Grip::None)
        return;
    const QPointF translation = event->position() - m_pressAt;
    // The threshold only guards the start; once dragging, moves back near the press point still
    // count.
    if (!m_dragging && QLineF(QPointF(), translation).length() < kDragThreshold)
        return;
    m_dragging = true;
    dragChanged(translation);
}

void RectHandleOverlay::mouseReleaseEvent(QMouseEvent*)
{
    // Saved before the reset, so the end callback runs with the drag state already cleared, and a
    // click without a drag doesn't call it.
    const bool ended = m_dragging;
    m_grip = Grip::None;
    m_dragging = false;
    m_startRect.reset();
    if (ended && m_onEnd)
        m_onEnd();
}

void RectHandleOverlay::dragChanged(const QPointF& translation)
{
    // Translation is measured from the press, so each step starts from this rectangle. Using
    // m_value, which the owner may update during the drag, would add the movement twice.
    if (!m_startRect)
        m_startRect = m_value;
    const QRectF box = fittedBox();
    if (!(box.width() > 0) || !(box.height() > 0))
        return;
    const double dx = translation.x() / box.width();
    const double dy = translation.y() / box.height();
    NormRect next;
    if (m_grip == Grip::Body) {
        next = moveRect(*m_startRect, dx, dy);
    } else {
        const Corner corner = m_grip == Grip::TopLeft ? Corner::TopLeft
            : m_grip == Grip::TopRight                ? Corner::TopRight
            : m_grip == Grip::BottomLeft              ? Corner::BottomLeft
                                                      : Corner::BottomRight;
        if (m_aspectLock && *m_aspectLock > 0) {
            // Converts the pixel ratio into fractions. A 1600 x 900 box with lock 1 gives k of
            // about 1.78, so w 0.2 gives h of about 0.356: 320 pixels each way.
            const double k = box.width() / (box.height() * *m_aspectLock);
            next = resizeRectLocked(*m_startRect, corner, dx, k);
        } else {
            next = resizeRect(*m_startRect, corner, dx, dy);
        }
    }
    if (m_onChange)
        m_onChange(next);
}

void RectHandleOverlay::paintEvent(QPaintEvent*)
{
    if (fittedBox().isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = mappedRect();
    QColor fill = m_tint;
    fill.setAlphaF(m_tint.alphaF() * 0.10);
    // In strips: a large box would otherwise be handed to the painter's pool and waited for.
    paintInStrips(painter, r, [&] {
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(r, 4, 4);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_tint, 2));
        // The inset of 1 keeps the 2 pixel outline inside the rectangle.
        painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
    });

    if (m_label) {
        const QFont font = labelFont();
        const QRectF pill = labelPill(r, font);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_tint);
        painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        painter.setFont(font);
        painter.setPen(colors::themeBgBottom());
        painter.drawText(pill, Qt::AlignCenter, *m_label);
    }

    const double radius = kCornerDiameter / 2;
    for (const QPointF& corner : { r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight() }) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors::themeBgBottom());
        painter.drawEllipse(corner, radius, radius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_tint, 2.5));
        // Half of the 2.5 pen is taken off the radius, so the ring's outer edge meets the edge of
        // the filled disc.
        painter.drawEllipse(corner, radius - 1.25, radius - 1.25);
    }
}
