#pragma once

#include <QImage>
#include <QObject>
#include <QSize>

namespace media
{

// Pictures of one video for a painter that never scales them: the painter says at
// which size it draws (device pixels) and receives frames of that size. Main thread.
class FrameSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The latest picture; null when there is none (yet).
    virtual QImage currentFrame() const = 0;
    // Upright picture size (display rotation applied); empty until known.
    virtual QSize displaySize() const = 0;
    // The size the painter wants pictures at; empty: the stored size.
    virtual void setFrameSize(const QSize& pixels) = 0;

Q_SIGNALS:
    void frameChanged();
    void displaySizeChanged();
};

} // namespace media
