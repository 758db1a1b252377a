#pragma once

#include <QImage>
#include <QSize>

#include <memory>

struct SwsContext;

namespace media
{

// A libswscale context for one conversion, kept while the sizes and formats stay the
// same and made anew when they change. By default converts slices on several threads,
// since a 1080p picture is too much for one thread at the export's pace; callers that
// already convert on several threads of their own ask for one. One thread at a time.
class FFmpegScaler final
{
public:
    // threads: libswscale's slice threads; 0 picks about half the processors (1–4).
    explicit FFmpegScaler(int threads = 0);
    ~FFmpegScaler();
    FFmpegScaler(const FFmpegScaler&) = delete;
    FFmpegScaler& operator=(const FFmpegScaler&) = delete;

    // The context for this conversion (formats are AVPixelFormat values); null when
    // libswscale refuses it.
    SwsContext* get(
        int srcWidth, int srcHeight, int srcFormat, int dstWidth, int dstHeight, int dstFormat);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// An opaque 32-bit picture (QImage::Format_RGB32) for libswscale to write into: its
// vector code writes whole blocks of pixels, past the end of a row whose width is not
// a multiple of the block (1080 pixels, say), so every row, the last one included, has
// spare bytes after it. Null when it cannot be allocated.
QImage scalerImage(const QSize& size);

} // namespace media
