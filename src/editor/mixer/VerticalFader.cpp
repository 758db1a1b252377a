/*
 * Lets the left mouse button set a value within a range, with striprules doing the geometry. Press
 * and move both go through dragTo(), which opens the edit on its first call and then stores and
 * reports the value. The owner therefore receives onEditingChanged(true), one or more values, and
 * onEditingChanged(false) on release.
 */
#include "editor/mixer/VerticalFader.h"

#include "editor/mixer/MixerLayout.h"
#include "editor/mixer/StripRules.h"
#include "ui/ThemeColors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{
constexpr double kTrackWidth = 4;
constexpr double kUnityWidth = 14;
constexpr double kKnobWidth = 20;
constexpr double kKnobHeight = 11;
constexpr double kKnobRadius = 3;

void rounded(QPainter& p, const QRectF& r, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}
} // namespace

VerticalFader::VerticalFader(double lower, double upper, QWidget* parent)
    : QWidget(parent)
    , m_lower(lower)
    , m_upper(upper)
    , m_value(lower)
{
    setFixedWidth(MixerLayout::kFaderWidth);
    setCursor(Qt::SizeVerCursor);
}

void VerticalFader::setValue(double value)
{
    // An equal value costs no repaint. Others are stored unclamped; only the painted knob is held
    // inside.
    if (value == m_value)
        return;
    m_value = value;
    update();
}

void VerticalFader::dragTo(double y)
{
    // The flag is set before the callback, so an owner asking isDragging() inside it gets true.
    if (!m_isDragging) {
        m_isDragging = true;
        if (onEditingChanged)
            onEditingChanged(true);
    }
    // With a range of 0 to 2 and a height of 200, y = 50 gives 1.5. A pointer dragged beyond the
    // widget yields the nearer end.
    const double v = striprules::faderValueAt(y, height(), m_lower, m_upper);
    setValue(v);
    if (onValueChanged)
        onValueChanged(v);
}

void VerticalFader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragTo(event->position().y());
}

void VerticalFader::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position().y());
}

void VerticalFader::mouseReleaseEvent(QMouseEvent* event)
{
    // A release that ends no drag goes to the base class, so the end of an edit is reported only
    // after its start.
    if (event->button() != Qt::LeftButton || !m_isDragging)
        return QWidget::mouseReleaseEvent(event);
    m_isDragging = false;
    if (onEditingChanged)
        onEditingChanged(false);
}

void VerticalFader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    const double cx = w / 2;
    rounded(p, QRectF(cx - kTrackWidth / 2, 0, kTrackWidth, h), 2, colors::themeInk(18));

    const double unity = striprules::faderCentreY(1, h, m_lower, m_upper);
    // Half a pixel up centres the one-pixel line on the unity position, which is mid-height for a
    // range of 0 to 2.
    p.fillRect(QRectF(cx - kUnityWidth / 2, unity - 0.5, kUnityWidth, 1), colors::themeInk(30));

    // The knob stays whole inside the fader at both ends of the range.
    const double centre = std::clamp(striprules::faderCentreY(m_value, h, m_lower, m_upper),
        kKnobHeight / 2, std::max(kKnobHeight / 2, h - kKnobHeight / 2));
    const QRectF knob(cx - kKnobWidth / 2, centre - kKnobHeight / 2, kKnobWidth, kKnobHeight);
    QColor shadow = colors::themeAccent();
    shadow.setAlphaF(0.5f);
    // Half a pixel larger on each side and drawn first, so the knob leaves only its rim showing.
    rounded(p, knob.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5), kKnobRadius + 0.5, shadow);
    rounded(p, knob, kKnobRadius, colors::themeAccentLight());
}
