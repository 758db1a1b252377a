#include "editor/lanes/BGMClipBar.h"

#include "editor/common/AnchoredPopover.h"
#include "editor/lanes/BGMClipSettingsView.h"
#include "editor/lanes/FadeTriangle.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeColors.h"

#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QLineF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace
{

const QColor kClipColor = QColor::fromRgbF(0.608f, 0.549f, 0.910f);
const QColor kClipTextColor = QColor::fromRgbF(0.847f, 0.812f, 0.973f);

QColor alpha(QColor c, double a)
{
    c.setAlphaF(float(c.alphaF() * a));
    return c;
}

} // namespace

BGMClipBar::BGMClipBar(
    const BGMClip& clip, UpdateCallback onUpdate, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent)
    , m_clip(clip)
    , m_onUpdate(std::move(onUpdate))
    , m_onDelete(std::move(onDelete))
{
    setObjectName(QStringLiteral("bgmClip"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(clip.name);
    // The bar floats a little over the lane.
    m_shadow = new QGraphicsDropShadowEffect(this);
    m_shadow->setBlurRadius(kShadowBlur);
    m_shadow->setOffset(0, 1);
    m_shadow->setColor(alpha(colors::themeBgBottom(), 0.40));
    setGraphicsEffect(m_shadow);
}

BGMClipBar::~BGMClipBar()
{
    if (m_popover)
        m_popover->close();
    if (m_gesture && m_gesture->active && onGestureCancelled)
        onGestureCancelled();
}

void BGMClipBar::setContentInset(double inset)
{
    if (inset == m_contentInset)
        return;
    m_contentInset = inset;
    update();
}

double BGMClipBar::naturalWidth() const
{
    return m_clip.duration / std::max(1e-9, m_timelineDuration) * m_laneWidth;
}

double BGMClipBar::secondsPerPoint() const
{
    return m_timelineDuration / std::max(1.0, m_laneWidth);
}

void BGMClipBar::setClip(const BGMClip& clip, double laneWidth, double timelineDuration)
{
    m_clip = clip;
    m_laneWidth = laneWidth;
    m_timelineDuration = timelineDuration;
    setAccessibleName(clip.name);
    m_shadow->setColor(alpha(colors::themeBgBottom(), 0.40)); // follows the theme
    const double x = clip.startTime / std::max(1e-9, timelineDuration) * laneWidth;
    // Geometry is whole points; a stored clip far past the end is still placed.
    const double w = std::max(double(kMinWidth), naturalWidth());
    setGeometry(int(std::clamp(x, -1e6, 1e6)), 5, int(std::clamp(w, 1.0, 1e6)), kHeight);
    if (auto* view = settings())
        view->setClip(clip);
    update();
}

QRectF BGMClipBar::resizeHitArea() const
{
    const QRectF shape(width() - 3 - 3, height() / 2.0 - 8, 3, 16);
    return shape.adjusted(-8, -8, 8, 8);
}

BGMClipSettingsView* BGMClipBar::settings() const
{
    return m_popover ? qobject_cast<BGMClipSettingsView*>(m_popover->content()) : nullptr;
}

void BGMClipBar::presentSettings()
{
    if (m_popover)
        m_popover->close();
    auto* view = new BGMClipSettingsView(m_clip, m_onUpdate, m_onDelete);
    auto* popover = new AnchoredPopover(view, this);
    view->dismiss = [popover] { popover->close(); };
    m_popover = popover;
    connect(popover, &AnchoredPopover::closed, popover, &QObject::deleteLater);
    popover->present(this);
}

BGMClip BGMClipBar::edited(double translation) const
{
    BGMClip copy = m_clip;
    if (m_gesture->kind == GestureKind::move) {
        copy.startTime = std::max(0.0, *m_dragAnchorStart + translation * secondsPerPoint());
    } else {
        double d = std::max(1.0, *m_resizeAnchorDuration + translation * secondsPerPoint());
        if (!copy.loops)
            d = std::min(copy.sourceDuration, d);
        copy.duration = d;
    }
    return copy;
}

void BGMClipBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    Gesture g;
    g.kind = resizeHitArea().contains(event->position()) ? GestureKind::resize : GestureKind::move;
    // Measured on the screen: the bar itself moves under the pointer.
    g.pressGlobal = event->globalPosition();
    m_gesture = g;
}

void BGMClipBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_gesture) {
        setCursor(
            resizeHitArea().contains(event->position()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
        return;
    }
    const double minimum = m_gesture->kind == GestureKind::move ? kMoveDistance : kResizeDistance;
    if (!m_gesture->active
        && QLineF(m_gesture->pressGlobal, event->globalPosition()).length() < minimum)
        return;
    m_gesture->active = true;
    if (m_gesture->kind == GestureKind::move && !m_dragAnchorStart)
        m_dragAnchorStart = m_clip.startTime;
    if (m_gesture->kind == GestureKind::resize && !m_resizeAnchorDuration)
        m_resizeAnchorDuration = m_clip.duration;
    const BGMClip copy = edited(event->globalPosition().x() - m_gesture->pressGlobal.x());
    if (m_onUpdate)
        m_onUpdate(copy, false);
}

void BGMClipBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_gesture)
        return;
    const Gesture g = *std::exchange(m_gesture, std::nullopt);
    if (!g.active) {
        presentSettings();
        return;
    }
    // The gesture's anchor is still set (the first change set it).
    m_gesture = g;
    const BGMClip copy = edited(event->globalPosition().x() - g.pressGlobal.x());
    m_gesture.reset();
    m_dragAnchorStart.reset();
    m_resizeAnchorDuration.reset();
    if (m_onUpdate)
        m_onUpdate(copy, true);
}

void BGMClipBar::leaveEvent(QEvent*)
{
    if (!m_gesture)
        unsetCursor();
}

void BGMClipBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool muted = m_clip.isMuted;
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, muted ? colors::themeInk(18) : alpha(kClipColor, 0.40));
    fill.setColorAt(1, muted ? colors::themeInk(10) : alpha(kClipColor, 0.22));
    p.fillPath(shape, fill);

    // Fade triangles under their slopes.
    const double natural = naturalWidth();
    const QColor fadeColor = alpha(kClipTextColor, 0.35);
    if (const double w = FadeTriangle::width(m_clip.fadeIn, m_clip.duration, natural); w > 0) {
        const double fw = std::max(4.0, w);
        p.fillPath(FadeTriangle::path(QRectF(0, 0, fw, height()), true), fadeColor);
    }
    if (const double w = FadeTriangle::width(m_clip.fadeOut, m_clip.duration, natural); w > 0) {
        const double fw = std::max(4.0, w);
        p.fillPath(FadeTriangle::path(QRectF(width() - fw, 0, fw, height()), false), fadeColor);
    }

    p.setPen(QPen(alpha(kClipColor, muted ? 0.25 : 0.50), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    // Content: symbol, name, loop mark, handle.
    const QColor content = muted ? colors::themeInk(60) : kClipTextColor;
    const qreal dpr = devicePixelRatioF();
    double x = 6 + m_contentInset;
    const QPixmap symbol = symbols::pixmap(
        muted ? QStringLiteral("speaker.slash") : QStringLiteral("music.note"), content, 11, dpr);
    p.drawPixmap(QPointF(x, height() / 2.0 - 5.5), symbol);
    x += 11 + 4;
    const QRectF handle(width() - 3 - 3, height() / 2.0 - 8, 3, 16);
    const double loopWidth = m_clip.loops ? 8 + 4 : 0;
    const QFont font = textFont(TextStyle::caption2, QFont::Medium);
    p.setFont(font);
    p.setPen(content);
    const double nameRoom = std::max(0.0, handle.left() - 4 - loopWidth - x);
    const QString name = QFontMetrics(font).elidedText(m_clip.name, Qt::ElideRight, int(nameRoom));
    p.drawText(QRectF(x, 0, nameRoom, height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (m_clip.loops) {
        const double at = x + QFontMetrics(font).horizontalAdvance(name) + 4;
        p.drawPixmap(QPointF(at, height() / 2.0 - 4),
            symbols::pixmap(QStringLiteral("repeat"), content, 8, dpr));
    }
    QPainterPath grip;
    grip.addRoundedRect(handle, 1.5, 1.5);
    p.fillPath(grip, alpha(kClipTextColor, 0.9));
}
