#pragma once

#include "platform/media/FrameSource.h"

#include <QColor>
#include <QImage>

// A frame source showing one picture, scaled to whatever size is asked (tests and
// benchmarks).
class StillFrames final : public media::FrameSource
{
public:
    explicit StillFrames(QImage picture)
        : m_picture(std::move(picture))
        , m_frame(m_picture)
    {
    }
    static QImage filled(const QSize& size, const QColor& color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        return image;
    }
    QImage currentFrame() const override { return m_frame; }
    QSize displaySize() const override { return m_picture.size(); }
    void setFrameSize(const QSize& pixels) override
    {
        if (pixels == m_asked)
            return;
        m_asked = pixels;
        m_frame = pixels.isEmpty() ? m_picture : m_picture.scaled(pixels);
        Q_EMIT frameChanged();
    }
    QSize asked() const { return m_asked; }

private:
    QImage m_picture;
    QImage m_frame;
    QSize m_asked;
};
