#pragma once

#include "platform/AudioFileFormat.h"

#include <QString>

#include <memory>

class AudioBuffer;

// Reads any audio file as deinterleaved 32-bit float frames: WAV, RF64, AIFF and
// CAF through libsndfile, M4A, MP3, AAC and the sound of movies through FFmpeg.
// The frame count is exact and seeks land on the exact frame (encoder priming,
// padding and edit lists are taken off). One thread at a time.
class AudioFileReader final {
public:
    // Throws QuiltraError naming the file when it cannot be opened or holds no sound.
    explicit AudioFileReader(const QString& path);
    ~AudioFileReader();
    AudioFileReader(const AudioFileReader&) = delete;
    AudioFileReader& operator=(const AudioFileReader&) = delete;

    const QString& path() const { return m_path; }
    // The on-disk format (container, encoding, bit rate).
    const AudioFileFormat& fileFormat() const { return m_format; }
    double sampleRate() const { return m_format.sampleRate; }
    int channelCount() const { return m_format.channelCount; }
    qint64 frameCount() const { return m_frameCount; }

    qint64 position() const { return m_position; }
    // Moves the next read to frame, clamped to [0, frameCount]. Throws on failure.
    void seek(qint64 frame);

    // Reads up to frames frames into channels (channelCount() pointers) and returns
    // how many came; 0 at the end. Throws QuiltraError on a read error.
    qint64 read(float* const* channels, qint64 frames);
    // Reads up to min(frames, capacity) frames into buffer from frame 0 and sets
    // its frame length. The buffer needs at least channelCount() channels.
    qint64 read(AudioBuffer& buffer, qint64 frames);

    class Backend;

private:
    QString m_path;
    AudioFileFormat m_format;
    qint64 m_frameCount = 0;
    qint64 m_position = 0;
    std::unique_ptr<Backend> m_backend;
};
