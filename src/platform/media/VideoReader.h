#pragma once

#include "platform/media/VideoPicture.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

namespace media
{

// The a, b, c, d of a movie's display matrix (x' = a·x + c·y, y' = b·x + d·y on the
// stored frame); the identity when the movie has none.
struct DisplayTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
};

// EXIF orientation that turns a stored frame upright: 6 for a quarter turn clockwise
// (b = 1, c = −1, a = d = 0), 8 for one counter-clockwise (b = −1, c = 1, a = d = 0),
// 3 for a half turn (a = d = −1, b = c = 0), and 1 for every other transform: mirrors,
// transposes and scaled matrices are shown as stored.
int imageOrientation(const DisplayTransform& transform);

// Degrees clockwise for an EXIF orientation: 6 → 90, 3 → 180, 8 → 270, else 0.
int clockwiseDegrees(int orientation);

// Decodes the first video stream of a local movie file into opaque 32-bit pictures
// (QImage::Format_RGB32, BGRA in memory), as they are stored (display rotation not
// applied; rotation() tells it). Times count from the movie's start, the earliest of its
// streams, so they agree with AudioFileReader's samples of the same movie. Reading forward in time
// decodes frame by frame on FFmpeg's own decoding threads; a jump back or far ahead seeks to the
// key frame before and decodes up to the exact frame. One thread at a time; several readers may run
// at once.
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
    // The stream's display matrix as stored.
    DisplayTransform displayTransform() const;
    // Degrees clockwise (0, 90, 180 or 270) that turn a stored frame upright: the
    // turn of imageOrientation(displayTransform()).
    int rotation() const;
    // Where the picture ends, from the movie's start; 0 when the file does not say.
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
