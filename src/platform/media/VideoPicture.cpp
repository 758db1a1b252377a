#include "platform/media/VideoPicture.h"

#include "platform/media/FFmpegScaler.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace media
{

namespace
{

// A fresh 4:2:0 frame of size; null when it cannot be allocated.
AVFrame* newYuv420(const QSize& size)
{
    if (size.width() < 1 || size.height() < 1)
        return nullptr;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    frame->color_range = AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    return frame;
}

} // namespace

void VideoPicture::Free::operator()(AVFrame* f) const
{
    av_frame_free(&f);
}

VideoPicture::VideoPicture() = default;
VideoPicture::~VideoPicture() = default;
VideoPicture::VideoPicture(VideoPicture&&) noexcept = default;
VideoPicture& VideoPicture::operator=(VideoPicture&&) noexcept = default;

VideoPicture::VideoPicture(const VideoPicture& other)
    : m_frame(other.m_frame ? av_frame_clone(other.m_frame.get()) : nullptr)
{
}

VideoPicture& VideoPicture::operator=(const VideoPicture& other)
{
    if (this != &other)
        m_frame.reset(other.m_frame ? av_frame_clone(other.m_frame.get()) : nullptr);
    return *this;
}

VideoPicture VideoPicture::referencing(const AVFrame* frame)
{
    VideoPicture picture;
    if (frame)
        picture.m_frame.reset(av_frame_clone(frame));
    return picture;
}

bool VideoPicture::isNull() const
{
    return !m_frame;
}

QSize VideoPicture::size() const
{
    return m_frame ? QSize(m_frame->width, m_frame->height) : QSize();
}

bool VideoPicture::isYuv420() const
{
    return m_frame && m_frame->format == AV_PIX_FMT_YUV420P
        && m_frame->color_range != AVCOL_RANGE_JPEG;
}

const uchar* VideoPicture::plane(int index) const
{
    return isYuv420() && index >= 0 && index < 3 ? m_frame->data[index] : nullptr;
}

int VideoPicture::stride(int index) const
{
    return isYuv420() && index >= 0 && index < 3 ? m_frame->linesize[index] : 0;
}

uchar* VideoPicture::writablePlane(int index)
{
    if (!isYuv420() || index < 0 || index >= 3 || av_frame_make_writable(m_frame.get()) < 0)
        return nullptr;
    return m_frame->data[index];
}

VideoPicture VideoPicture::fromImage(const QImage& image, const QSize& size, FFmpegScaler& scaler)
{
    if (image.isNull())
        return {};
    const QImage source = image.format() == QImage::Format_ARGB32_Premultiplied
            || image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    SwsContext* convert = scaler.get(source.width(), source.height(), AV_PIX_FMT_BGRA,
        size.width(), size.height(), AV_PIX_FMT_YUV420P);
    VideoPicture picture;
    picture.m_frame.reset(newYuv420(size));
    if (!convert || !picture.m_frame)
        return {};
    const uint8_t* planes[4] = { source.constBits(), nullptr, nullptr, nullptr };
    const int strides[4] = { int(source.bytesPerLine()), 0, 0, 0 };
    sws_scale(convert, planes, strides, 0, source.height(), picture.m_frame->data,
        picture.m_frame->linesize);
    return picture;
}

VideoPicture VideoPicture::toYuv420(const QSize& size, FFmpegScaler& scaler) const
{
    if (!m_frame)
        return {};
    if (isYuv420() && size == this->size())
        return *this;
    SwsContext* convert = scaler.get(m_frame->width, m_frame->height, m_frame->format,
        size.width(), size.height(), AV_PIX_FMT_YUV420P);
    VideoPicture picture;
    picture.m_frame.reset(newYuv420(size));
    if (!convert || !picture.m_frame)
        return {};
    sws_scale(convert, m_frame->data, m_frame->linesize, 0, m_frame->height,
        picture.m_frame->data, picture.m_frame->linesize);
    return picture;
}

QImage VideoPicture::toImage(const QSize& size, FFmpegScaler& scaler) const
{
    if (!m_frame)
        return {};
    const QSize out = size.isEmpty() ? this->size() : size;
    SwsContext* convert = scaler.get(m_frame->width, m_frame->height, m_frame->format,
        out.width(), out.height(), AV_PIX_FMT_BGRA);
    if (!convert)
        return {};
    QImage image = scalerImage(out);
    if (image.isNull())
        return {};
    uint8_t* planes[4] = { image.bits(), nullptr, nullptr, nullptr };
    int strides[4] = { int(image.bytesPerLine()), 0, 0, 0 };
    sws_scale(convert, m_frame->data, m_frame->linesize, 0, m_frame->height, planes, strides);
    return image;
}

} // namespace media
