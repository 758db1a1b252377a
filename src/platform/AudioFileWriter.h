#pragma once

#include "platform/AudioFileFormat.h"

#include <QString>

#include <memory>

class AudioBuffer;

// Writes deinterleaved float frames to a file: PCM WAV (RF64 once past 4 GiB),
// AIFF or CAF through libsndfile, AAC in M4A through FFmpeg. Samples beyond full
// scale are clipped. close() finishes the file; one thread at a time.
class AudioFileWriter final {
public:
    // How a closed PCM file reaches the disk: Synced waits for it (a file the user
    // keeps); Scratch leaves it to the system (a temporary file read back and removed
    // at once, which then may never be written out at all).
    enum class Durability { Synced, Scratch };

    // Creates or truncates path. Throws QuiltraError when the format cannot be
    // written or the file cannot be created.
    AudioFileWriter(const QString& path, const AudioFileFormat& format,
        Durability durability = Durability::Synced);
    // Closes quietly when close() was not called.
    ~AudioFileWriter();
    AudioFileWriter(const AudioFileWriter&) = delete;
    AudioFileWriter& operator=(const AudioFileWriter&) = delete;

    const QString& path() const { return m_path; }
    const AudioFileFormat& format() const { return m_format; }
    qint64 framesWritten() const { return m_written; }

    // channels holds format().channelCount pointers. Throws on a write error.
    void write(const float* const* channels, qint64 frames);
    void write(const AudioBuffer& buffer);
    // Rewrites a PCM file's header for the frames written so far, so the file
    // reads whole up to here should the program die; AAC files cannot do this.
    // Throws on failure.
    void updateHeader();
    // Flushes the encoder and the header. Throws on failure.
    void close();

    class Backend;

private:
    QString m_path;
    AudioFileFormat m_format;
    qint64 m_written = 0;
    std::unique_ptr<Backend> m_backend;
};
