/*
 * Draws a ring round the widget that keyboard navigation focused, on a separate click-through
 * overlay in the same window. An application-wide event filter tells from key presses and clicks
 * whether the keyboard is in use, and picks the target from focus changes. Moves, resizes and
 * shows of the target or its ancestors place the ring again, while a hide or a click on a widget
 * drops the target. The filter returns false throughout, so it only observes.
 */
#include "ui/FocusRing.h"

#include "ui/AppTheme.h"
#include "ui/ThemeColors.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace
{

constexpr int kGap = 3; // between the control and the ring
constexpr double kWidth = 2.5;
constexpr double kDefaultRadius = 8;

// The ring itself: a child of the control's window, above its siblings, letting
// every click through.
class RingOverlay final : public QWidget
{
public:
    explicit RingOverlay(QWidget* window)
        : QWidget(window)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // Both rectangles are in window coordinates. The overlay covers just the visible part and so
    // clips the ring: with the ring at x 7 and the visible part at x 20, the ring is drawn from
    // -13.
    void setRing(const QRect& ring, double radius, const QRect& visible)
    {
        m_radius = radius;
        setGeometry(visible);
        m_ring = ring.translated(-visible.topLeft());
        raise();
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppTheme theme = AppTheme::current();
        // The accent as text uses it on this background: dark themes need the light one.
        const QColor color = theme.isDark ? colors::themeAccentLight() : colors::themeAccent();
        const double inset = kWidth / 2;
        QPainterPath path;
        // Half the pen width inwards keeps the stroke inside m_ring. With a gap of 3 and a stroke
        // of 2.5, 0.5 stays free next to the control.
        const QRectF r = QRectF(m_ring).adjusted(inset, inset, -inset, -inset);
        const double radius = std::min(m_radius, std::min(r.width(), r.height()) / 2);
        path.addRoundedRect(r, radius, radius);
        painter.setPen(QPen(color, kWidth));
        painter.drawPath(path);
    }

private:
    QRect m_ring;
    double m_radius = kDefaultRadius;
};

bool isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
        || reason == Qt::ShortcutFocusReason;
}

// The widget's own window still counts, but the walk ends there: moving the parent window of a
// dialog does not shift anything inside the dialog.
bool isAncestorOrSelf(const QObject* candidate, const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == candidate)
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

} // namespace

FocusRing::FocusRing(QObject* parent)
    : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    delete m_overlay;
}

// The target is kept while the ring is clipped away entirely, so the overlay's visibility has to
// be checked as well.
QWidget* FocusRing::target() const
{
    return m_overlay && m_overlay->isVisible() ? m_target : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (isKeyboardReason(reason) && m_keyboardInUse)
                follow(widget);
            else if (widget != m_target)
                hide();
        }
        break;
    case QEvent::KeyPress:
        m_keyboardInUse = true;
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_keyboardInUse = false;
        if (watched->isWidgetType())
            hide();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        // Ancestors count because moving one shifts the target within the window without the
        // target getting a Move itself.
        if (m_target && watched != m_overlay && isAncestorOrSelf(watched, m_target))
            place();
        break;
    case QEvent::Hide:
        if (m_target && watched != m_overlay && isAncestorOrSelf(watched, m_target))
            hide();
        break;
    default:
        break;
    }
    return false;
}

void FocusRing::follow(QWidget* widget)
{
    // A widget that hands its focus to another (a scroll area, a proxy) is not
    // what the user sees focused.
    if (widget->focusProxy())
        widget = widget->focusProxy();
    m_target = widget;
    place();
}

void FocusRing::hide()
{
    m_target = nullptr;
    if (m_overlay)
        m_overlay->hide();
}

void FocusRing::place()
{
    // A window that holds the focus itself has no control to ring.
    if (!m_target || !m_target->isVisible() || m_target->isWindow()) {
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    QWidget* window = m_target->window();
    // The overlay is a child of one window and cannot draw in another. Deleting it clears the
    // QPointer, so the next check makes a new one.
    if (m_overlay && m_overlay->parentWidget() != window) {
        delete m_overlay;
    }
    if (!m_overlay)
        m_overlay = new RingOverlay(window);

    const QPoint origin = m_target->mapTo(window, QPoint(0, 0));
    const QRect ring = QRect(origin, m_target->size()).adjusted(-kGap, -kGap, kGap, kGap);
    // Where a scroll area cuts the control, the ring is cut too.
    QRect visible = ring;
    // Each ancestor's area grows by the gap, or a control flush with its parent's edge would lose
    // that side of its ring: at window x 20 both ring and area start at 17. The window itself
    // clips without that allowance.
    for (QWidget* w = m_target->parentWidget(); w && !w->isWindow(); w = w->parentWidget()) {
        const QRect area(w->mapTo(window, QPoint(0, 0)), w->size());
        visible &= area.adjusted(-kGap, -kGap, kGap, kGap);
    }
    visible &= window->rect();
    if (visible.isEmpty()) {
        // Only the overlay is hidden; m_target stays, so scrolling the control back into view
        // shows the ring again.
        m_overlay->hide();
        return;
    }
    const QVariant property = m_target->property("focusRingRadius");
    // Adding the gap keeps the ring's corners parallel to the control's: 10 becomes 13.
    const double radius = property.isValid() ? property.toDouble() + kGap : kDefaultRadius;
    static_cast<RingOverlay*>(m_overlay.data())->setRing(ring, radius, visible);
}
