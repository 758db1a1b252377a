#pragma once

#include "platform/media/VideoPicture.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace media
{

// Decodes the first video stream of a local movie file into opaque 32-bit pictures
// (QImage::Format_RGB32, BGRA in memory), as they are stored (display rotation not
// applied; rotation() tells it). Reading forward in time decodes frame by frame on FFmpeg's
// own decoding threads; a jump back or far ahead seeks to the key frame before and
// decodes up to the exact frame. One thread at a time; several readers may run at once.
class VideoReader final
{
public:
    // Opens path as a local file only. Throws QuiltraError (domain "Media"): code 1
    // when it is not media, code 2 when it has no video stream.
    explicit VideoReader(const QString& path);
    ~VideoReader();
    VideoReader(const VideoReader&) = delete;
    VideoReader& operator=(const VideoReader&) = delete;

    // Stored frame size.
    QSize size() const;
    // Degrees clockwise (0, 90, 180 or 270) that turn a stored frame upright,
    // from the stream's display matrix.
    int rotation() const;
    // The movie's length; 0 when the file does not say.
    double durationSeconds() const;
    // Average frames per second; 0 when unknown.
    double frameRate() const;

    // Pictures come out at this size (scaled while converting) instead of size();
    // an empty size restores the stored size.
    void setOutputSize(const QSize& size);

    // The frame on screen at seconds of the movie's own time: the last frame that
    // starts at or before it. A null image before the first frame or when the
    // movie has no frame at all; past the end, the last frame. Asking twice for
    // the same frame converts it once. Throws QuiltraError when decoding fails.
    QImage frameAt(double seconds);
    // The same frame as frameAt, as decoded: not converted, not scaled (setOutputSize
    // does not apply), the pixels shared with the decoder. Null where frameAt gives a
    // null image. Throws QuiltraError when decoding fails.
    VideoPicture pictureAt(double seconds);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace media
