#include "editor/common/AnchoredPopover.h"

#include "ui/ThemeColors.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace
{
constexpr int kGap = 6;
}

AnchoredPopover::AnchoredPopover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_content(content)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(content);
}

QPoint AnchoredPopover::placement(
    const QRect& anchor, const QSize& size, const QRect& screen, std::optional<ArrowEdge> arrowEdge)
{
    // The arrow edge is the popover's side that points at the anchor.
    const ArrowEdge edge = arrowEdge.value_or(ArrowEdge::top);
    QPoint at;
    switch (edge) {
    case ArrowEdge::top:
        at = { anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + kGap };
        if (at.y() + size.height() > screen.bottom() + 1)
            at.setY(anchor.top() - kGap - size.height());
        break;
    case ArrowEdge::bottom:
        at = { anchor.center().x() - size.width() / 2, anchor.top() - kGap - size.height() };
        if (at.y() < screen.top())
            at.setY(anchor.bottom() + 1 + kGap);
        break;
    case ArrowEdge::leading:
        at = { anchor.right() + 1 + kGap, anchor.center().y() - size.height() / 2 };
        if (at.x() + size.width() > screen.right() + 1)
            at.setX(anchor.left() - kGap - size.width());
        break;
    case ArrowEdge::trailing:
        at = { anchor.left() - kGap - size.width(), anchor.center().y() - size.height() / 2 };
        if (at.x() < screen.left())
            at.setX(anchor.right() + 1 + kGap);
        break;
    }
    at.setX(std::clamp(
        at.x(), screen.left(), std::max(screen.left(), screen.right() + 1 - size.width())));
    at.setY(std::clamp(
        at.y(), screen.top(), std::max(screen.top(), screen.bottom() + 1 - size.height())));
    return at;
}

void AnchoredPopover::present(
    QWidget* anchor, const QRect& anchorRect, std::optional<ArrowEdge> arrowEdge)
{
    const QRect local = anchorRect.isEmpty() ? anchor->rect() : anchorRect;
    const QRect global(anchor->mapToGlobal(local.topLeft()), local.size());
    adjustSize();
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 16, 1 << 16);
    move(placement(global, size(), available, arrowEdge));
    show();
}

void AnchoredPopover::paintEvent(QPaintEvent* event)
{
    (void)event;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(path, colors::themeBgMid());
    QColor line = colors::themeInk();
    line.setAlphaF(0.12f);
    p.strokePath(path, QPen(line, 1));
}

void AnchoredPopover::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Q_EMIT closed();
}
