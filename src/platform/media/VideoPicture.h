#pragma once

#include <QImage>
#include <QSize>

#include <memory>

struct AVFrame;

namespace media
{

class FFmpegScaler;

// A decoded or composed picture in the decoder's own pixel format, shared without
// copying: copies refer to the same pixels until writablePlane() is asked for.
// Lets a frame go from the decoder to the encoder untouched when nothing is drawn
// over it, and lets conversions run on the caller's threads.
class VideoPicture final
{
public:
    VideoPicture();
    ~VideoPicture();
    VideoPicture(const VideoPicture& other);
    VideoPicture& operator=(const VideoPicture& other);
    VideoPicture(VideoPicture&&) noexcept;
    VideoPicture& operator=(VideoPicture&&) noexcept;

    bool isNull() const;
    QSize size() const;
    // 8-bit 4:2:0 in limited range (planes Y, U, V), the encoder's own format.
    bool isYuv420() const;
    // Rows of plane (0 = Y, 1 = U, 2 = V); only for isYuv420() pictures.
    const uchar* plane(int index) const;
    int stride(int index) const;
    // The same plane, made private to this picture first when it is shared.
    // Null when no memory is left.
    uchar* writablePlane(int index);

    // A 4:2:0 picture of size converted (and scaled) from image. Null on failure.
    static VideoPicture fromImage(const QImage& image, const QSize& size, FFmpegScaler& scaler);
    // This picture scaled to size in 4:2:0 (itself when it already is). Null on failure.
    VideoPicture toYuv420(const QSize& size, FFmpegScaler& scaler) const;
    // An opaque QImage::Format_RGB32 picture of size (the stored size when empty).
    // Null on failure.
    QImage toImage(const QSize& size, FFmpegScaler& scaler) const;

    // Takes a new reference to frame (the pixels are not copied).
    static VideoPicture referencing(const AVFrame* frame);
    const AVFrame* frame() const { return m_frame.get(); }

private:
    struct Free {
        void operator()(AVFrame* f) const;
    };
    std::unique_ptr<AVFrame, Free> m_frame;
};

} // namespace media
