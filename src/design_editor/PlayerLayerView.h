#pragma once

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

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void askFrameSize();

    media::FrameSource& m_player;
    bool m_fill = true;
};
