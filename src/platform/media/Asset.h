#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace media
{

// Facts about one media file on disk, read with FFmpeg without decoding: the
// first audio stream's channel count and rate, the first video stream's stored
// frame size, and the duration. A plain value; probing runs on any thread.
class Asset final
{
public:
    // Opens path as a local file only (no other protocol, also not from inside
    // playlists). Throws QuiltraError (domain "Media") when it is not media.
    static Asset probe(const QString& path);

    bool hasAudio() const { return m_audioChannelCount.has_value(); }
    std::optional<int> audioChannelCount() const { return m_audioChannelCount; }
    std::optional<int> audioSampleRate() const { return m_audioSampleRate; }

    bool hasVideo() const { return m_videoSize.has_value(); }
    // Size of the stored frames, without any display rotation.
    std::optional<QSize> videoSize() const { return m_videoSize; }
    // Clockwise turn of the stored frames for display, from the stream's display
    // matrix; 0 when it has none or it does not read as a finite angle.
    double videoRotationDegrees() const { return m_videoRotationDegrees; }

    // A picture file (PNG, JPEG…) read by FFmpeg's image readers: its one
    // "video" frame is not a movie.
    bool isStillPicture() const { return m_isStillPicture; }

    // 0 when the container does not say.
    double durationSeconds() const { return m_durationSeconds; }

private:
    Asset() = default;

    std::optional<int> m_audioChannelCount;
    std::optional<int> m_audioSampleRate;
    std::optional<QSize> m_videoSize;
    double m_videoRotationDegrees = 0;
    double m_durationSeconds = 0;
    bool m_isStillPicture = false;
};

} // namespace media
