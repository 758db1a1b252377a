#pragma once

#include "platform/media/VideoPicture.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace media
{

// What a MovieWriter encodes: H.264 (libx264) or HEVC (libx265, tagged "hvc1") at an
// average bit rate with a key frame at least every keyFrameInterval frames, and,
// when audioBitRate is set, AAC at 48 kHz stereo.
struct MovieSettings {
    int width = 0; // even
    int height = 0;
    bool hevc = false;
    qint64 videoBitRate = 0; // bits per second
    int keyFrameInterval = 60;
    int framesPerSecond = 30;
    // The encoder's speed preset (x264 and x265 names).
    QString preset = QStringLiteral("veryfast");
    std::optional<int> audioBitRate; // none: no sound track
    // Frames the movie will have, when known (0: unknown). Short movies encode on
    // fewer threads so that the average rate holds.
    qint64 expectedFrames = 0;
};

// Writes an MPEG-4 movie: pictures in frame order (BGRA images, converted to yuv420p
// once by libswscale, or pictures already in 4:2:0), and planar float sound at 48 kHz stereo. The video and the sound
// may come from two threads at once (one thread each); packets are interleaved under
// one lock. finish() completes the file; without it the file is incomplete and the
// caller removes it.
class MovieWriter final
{
public:
    static constexpr int kAudioRate = 48000;
    static constexpr int kAudioChannels = 2;

    // Creates or truncates path. Throws QuiltraError (domain "Media") when an encoder
    // cannot be opened or the file cannot be created.
    MovieWriter(const QString& path, const MovieSettings& settings);
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    const MovieSettings& settings() const { return m_settings; }
    qint64 framesWritten() const;

    // The next frame; scaled to the movie's size when it differs. Throws on failure.
    void writeVideo(const QImage& frame);
    // The same for a picture; a 4:2:0 picture of the movie's size goes to the encoder
    // without conversion or copy.
    void writeVideo(const VideoPicture& picture);
    // kAudioChannels pointers to frames samples each. Throws on failure; a no-op
    // without a sound track.
    void writeAudio(const float* const* channels, qint64 frames);
    // Flushes both encoders and writes the index. Throws on failure.
    void finish();

private:
    struct State;
    MovieSettings m_settings;
    std::unique_ptr<State> m_state;
};

} // namespace media
