#include "recording/RecordButtonView.h"

#include "ui/Symbols.h"
#include "ui/ThemeColors.h"

#include <QPainter>
#include <QRadialGradient>

RecordButtonView::RecordButtonView(QWidget* parent)
    : QAbstractButton(parent)
{
    setAccessibleName(QStringLiteral("収録開始"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void RecordButtonView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    // The glow: coral at 55 % fading out over 16 px beyond the disc.
    QColor glow = colors::brandCoral();
    glow.setAlphaF(0.55);
    QRadialGradient halo(c, 46 + 16);
    halo.setColorAt(46.0 / 62.0, glow);
    glow.setAlphaF(0);
    halo.setColorAt(1, glow);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(c, 62, 62);
    p.setBrush(isDown() ? colors::brandCoral().darker(115) : colors::brandCoral());
    p.drawEllipse(c, 46, 46);
    QColor ring = Qt::white;
    ring.setAlphaF(0.9);
    p.setPen(QPen(ring, 5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 54 - 2.5, 54 - 2.5);
    const QPixmap mic
        = symbols::pixmap(QStringLiteral("mic.fill"), Qt::white, 34, devicePixelRatioF());
    p.drawPixmap(QPointF(c.x() - 17, c.y() - 17), mic);
}
