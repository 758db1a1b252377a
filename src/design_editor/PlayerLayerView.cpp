#include "design_editor/PlayerLayerView.h"

#include "design_editor/CanvasBox.h"
#include "platform/media/FrameSource.h"

#include <QPainter>

#include <cmath>

PlayerLayerView::PlayerLayerView(media::FrameSource& player, bool fill, QWidget* parent)
    : QWidget(parent)
    , m_player(player)
    , m_fill(fill)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_player, &media::FrameSource::frameChanged, this, qOverload<>(&QWidget::update));
    connect(&m_player, &media::FrameSource::displaySizeChanged, this, [this] {
        askFrameSize();
        update();
    });
    askFrameSize();
}

void PlayerLayerView::setFill(bool fill)
{
    if (fill == m_fill)
        return;
    m_fill = fill;
    askFrameSize();
    update();
}

void PlayerLayerView::askFrameSize()
{
    const QRectF target = canvasbox::pictureRect(m_player.displaySize(), size(), m_fill);
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    m_player.setFrameSize(QSize(int(std::lround(target.width() * ratio)),
        int(std::lround(target.height() * ratio))));
}

void PlayerLayerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    askFrameSize();
}

void PlayerLayerView::paintEvent(QPaintEvent*)
{
    const QImage frame = m_player.currentFrame();
    if (frame.isNull())
        return;
    const QRectF target = canvasbox::pictureRect(m_player.displaySize(), size(), m_fill);
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    // A frame of another size only shows while the worker catches up with a resize.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, frame.size() != target.size().toSize());
    painter.drawImage(target, frame);
}
