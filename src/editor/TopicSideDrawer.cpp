#include "editor/TopicSideDrawer.h"

#include "editor/Spring.h"
#include "ui/AppTheme.h"
#include "ui/Symbols.h"
#include "ui/TextStyle.h"
#include "ui/ThemeLabel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace
{

// How far a fling carries on after the pointer lets go, at a normal deceleration
// (0.998 per millisecond): v × d / (1 − d), in seconds.
constexpr double kFlingSeconds = 0.998 / (1 - 0.998) / 1000.0;
// Pointer samples older than this say nothing about the release velocity.
constexpr qint64 kVelocityWindowMs = 100;

class CloseButton final : public QAbstractButton
{
public:
    explicit CloseButton(QWidget* parent)
        : QAbstractButton(parent)
    {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("閉じる"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        const QPixmap icon = symbols::pixmap(QStringLiteral("xmark"),
            withOpacity(AppTheme::current().ink, 60), 13, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 13) / 2.0, (height() - 13) / 2.0), icon);
    }
};

// The panel's card: the mid background colour, the header and the planner.
class DrawerCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::current().bgMid);
    }
};

// The line under the header, in the ink of the theme it is painted in.
class DrawerDivider final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), withOpacity(AppTheme::current().ink, 10));
    }
};

} // namespace

TopicSideDrawer::TopicSideDrawer(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("topicDrawer"));
    m_card = new DrawerCard(this);
    m_cardLayout = new QVBoxLayout(m_card);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(0);
    auto* header = new QWidget(m_card);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(14, 6, 14, 0);
    // Its ink follows another theme picked while the drawer is built.
    auto* title = new ThemeLabel(QStringLiteral("トピック"), header);
    title->setObjectName(QStringLiteral("topicDrawerTitle"));
    title->setTextStyle(TextStyle::subheadline, QFont::Bold);
    headerRow->addWidget(title);
    headerRow->addStretch(1);
    auto* close = new CloseButton(header);
    m_close = close;
    headerRow->addWidget(close);
    connect(close, &QAbstractButton::clicked, this, [this] { request(false); });
    m_cardLayout->addWidget(header);
    auto* divider = new DrawerDivider(m_card);
    divider->setFixedHeight(1);
    m_cardLayout->addWidget(divider);

    m_spring = new QVariantAnimation(this);
    m_spring->setDuration(spring::kSpringMs);
    m_spring->setEasingCurve(spring::curve());
    connect(m_spring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shownOffset = value.toDouble();
        fitToParent();
    });
    m_shownOffset = m_width;
    fitToParent();
}

double TopicSideDrawer::offsetFor(bool isOpen, double width, double dragX)
{
    const double base = isOpen ? 0 : width;
    return std::min(width, std::max(0.0, base + dragX));
}

double TopicSideDrawer::progressFor(double offset, double width)
{
    return std::min(1.0, std::max(0.0, 1 - offset / std::max(1.0, width)));
}

bool TopicSideDrawer::openAfterDrag(bool isOpen, double width, double t, double p)
{
    if (isOpen)
        return t <= 0.3 * width && p <= 0.6 * width;
    return t < -0.3 * width || p < -0.6 * width;
}

double TopicSideDrawer::predictedEnd(double translation, double velocity)
{
    return translation + velocity * kFlingSeconds;
}

void TopicSideDrawer::setPanel(QWidget* panel)
{
    if (m_panel == panel)
        return;
    if (m_panel)
        m_cardLayout->removeWidget(m_panel);
    m_panel = panel;
    if (panel) {
        panel->setParent(m_card);
        m_cardLayout->addWidget(panel, 1);
        panel->show();
    }
}

void TopicSideDrawer::setDrawerWidth(int width)
{
    if (width == m_width)
        return;
    m_width = width;
    if (m_spring->state() == QAbstractAnimation::Running)
        m_spring->setEndValue(offsetFor(m_isOpen, width, 0));
    else
        m_shownOffset = offsetFor(m_isOpen, width, m_dragging ? m_dragX : 0);
    fitToParent();
}

void TopicSideDrawer::setOpen(bool open)
{
    if (open == m_isOpen)
        return;
    m_isOpen = open;
    animateTo(offsetFor(m_isOpen, m_width, 0));
}

void TopicSideDrawer::request(bool open)
{
    // Written even when unchanged: a drag that stops short springs back.
    Q_EMIT openRequested(open);
    m_isOpen = open;
    animateTo(offsetFor(m_isOpen, m_width, 0));
}

void TopicSideDrawer::animateTo(double offset)
{
    m_spring->stop();
    m_spring->setStartValue(m_shownOffset);
    m_spring->setEndValue(offset);
    m_spring->start();
}

void TopicSideDrawer::beginDrag()
{
    m_spring->stop();
    m_dragging = true;
    m_dragX = 0;
}

void TopicSideDrawer::dragTo(double translationX)
{
    m_dragX = translationX;
    m_shownOffset = offsetFor(m_isOpen, m_width, m_dragX);
    fitToParent();
}

void TopicSideDrawer::endDrag(double translationX, double predictedX)
{
    m_dragging = false;
    m_dragX = 0;
    request(openAfterDrag(m_isOpen, m_width, translationX, predictedX));
}

void TopicSideDrawer::fitToParent()
{
    QWidget* owner = parentWidget();
    if (!owner)
        return;
    // Closed and at rest, only the edge strip takes the pointer; the rest of the
    // window stays usable.
    const bool atRest = !m_dragging && !m_isOpen && progress() <= 0.01;
    const QRect full = owner->rect();
    const QRect wanted = atRest
        ? QRect(full.right() + 1 - kEdgeHandleWidth, 0, kEdgeHandleWidth, full.height())
        : full;
    if (geometry() != wanted)
        setGeometry(wanted);
    layoutCard();
    update();
}

void TopicSideDrawer::layoutCard()
{
    const int x = int(width() - m_width + m_shownOffset);
    m_card->setGeometry(x, 0, m_width, height());
    m_card->setAttribute(Qt::WA_TransparentForMouseEvents, !(m_isOpen || progress() > 0.01));
}

void TopicSideDrawer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void TopicSideDrawer::paintEvent(QPaintEvent*)
{
    const double shown = progress();
    if (shown <= 0.01)
        return;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.35 * shown)));
    // A soft shadow left of the card (radius 16, x −4).
    const int left = m_card->x() - 4;
    for (int i = 0; i < 16; ++i) {
        const double alpha = 0.3 * shown * (1.0 - double(i) / 16) / 8;
        p.fillRect(QRect(left - i, 0, 1, height()), QColor(0, 0, 0, int(255 * alpha)));
    }
}

void TopicSideDrawer::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    m_pressAt = event->globalPosition();
    m_pressOnScrim = m_isOpen && event->position().x() < m_card->x();
    m_samples = { { qint64(event->timestamp()), m_pressAt.x() } };
    event->accept();
}

void TopicSideDrawer::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || m_pressOnScrim)
        return;
    const QPointF translation = event->globalPosition() - m_pressAt;
    const qint64 now = qint64(event->timestamp());
    m_samples.append({ now, event->globalPosition().x() });
    while (m_samples.size() > 2 && now - m_samples.first().first > kVelocityWindowMs)
        m_samples.removeFirst();
    if (!m_dragging && std::hypot(translation.x(), translation.y()) >= kDragStart)
        beginDrag();
    if (m_dragging)
        dragTo(translation.x());
}

void TopicSideDrawer::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_pressOnScrim) {
        if (rect().contains(event->position().toPoint()))
            request(false);
        return;
    }
    if (!m_dragging)
        return;
    const double t = event->globalPosition().x() - m_pressAt.x();
    // The velocity over the last moves, by the events' own times.
    double velocity = 0;
    const auto& first = m_samples.first();
    const qint64 span = qint64(event->timestamp()) - first.first;
    if (span > 0)
        velocity = (event->globalPosition().x() - first.second) * 1000.0 / double(span);
    endDrag(t, predictedEnd(t, velocity));
}
