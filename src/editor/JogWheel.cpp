#include "editor/JogWheel.h"

#include "ui/AppTheme.h"
#include "ui/Symbols.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

JogWheel::JogWheel(double secondsPerPoint, std::function<void(double)> onScrub, QWidget* parent)
    : QWidget(parent)
    , m_secondsPerPoint(secondsPerPoint)
    , m_onScrub(std::move(onScrub))
{
    setFixedSize(kSize);
    setCursor(Qt::SizeHorCursor);
    setAccessibleName(QStringLiteral("ジョグホイール"));
}

double JogWheel::firstTickX(double scroll)
{
    return std::fmod(scroll, kTickSpacing) - kTickSpacing;
}

void JogWheel::handleDrag(double tx)
{
    const double delta = tx - m_lastX;
    m_lastX = tx;
    m_scroll += delta;
    if (m_onScrub)
        m_onScrub(delta * m_secondsPerPoint);
    update();
}

void JogWheel::mousePressEvent(QMouseEvent* event)
{
    m_dragging = true;
    m_pressX = event->position().x();
    m_lastX = 0;
    event->accept();
}

void JogWheel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging)
        handleDrag(event->position().x() - m_pressX);
}

void JogWheel::mouseReleaseEvent(QMouseEvent* event)
{
    const bool dragged = m_dragging;
    if (dragged)
        handleDrag(event->position().x() - m_pressX);
    m_dragging = false;
    endDrag();
    if (dragged)
        Q_EMIT dragEnded();
}

void JogWheel::paintEvent(QPaintEvent*)
{
    const AppTheme theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(r, r.height() / 2, r.height() / 2);
    p.fillPath(capsule, withOpacity(theme.cardFill, 100));
    p.fillPath(capsule, withOpacity(theme.ink, 5));
    p.save();
    p.setClipPath(capsule);
    const double w = width();
    const double h = height();
    const QColor tick = withOpacity(theme.ink, 28);
    for (double x = firstTickX(m_scroll); x < w + kTickSpacing; x += kTickSpacing)
        p.fillRect(QRectF(x, 0.28 * h, 1.5, 0.44 * h), tick);
    const QRectF bar(w / 2 - 1, 0, 2, h);
    p.fillRect(bar.adjusted(-2, 0, 2, 0), withOpacity(theme.accentLight, 25));
    p.fillRect(bar, theme.accentLight);
    p.restore();
    p.setPen(QPen(withOpacity(theme.ink, 14), 1));
    p.drawPath(capsule);
    const QPixmap arrows = symbols::pixmap(QStringLiteral("arrow.left.and.right"),
        withOpacity(theme.ink, 35), 10, devicePixelRatioF());
    p.drawPixmap(QPointF(w / 2 - 5, h / 2 - 5 + 16), arrows);
}
