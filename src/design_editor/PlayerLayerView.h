#pragma once

#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace media
{
class FrameSource;
}

// Shows the pictures of a frame source, filling the view and cropping the overflow
// (fill) or fitted inside it. It asks the source for frames of exactly the size it
// draws, so painting never scales a camera frame. Main thread.
class PlayerLayerView final : public QWidget
{
    Q_OBJECT
public:
    PlayerLayerView(media::FrameSource& player, bool fill, QWidget* parent = nullptr);

    void setFill(bool fill);
    bool fill() const { return m_fill; }

    // Where a picture of the given size lands in an area: centred, aspect kept,
    // covering the area (fill) or inside it. Empty for an empty picture or area.
    static QRectF pictureRect(const QSizeF& picture, const QSizeF& area, bool fill);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void askFrameSize();

    media::FrameSource& m_player;
    bool m_fill = true;
};
