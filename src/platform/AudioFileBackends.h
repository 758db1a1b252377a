#pragma once

#include "platform/AudioFileReader.h"

#include <memory>
#include <optional>

// The two decoders behind AudioFileReader; each reads from its own position.
class AudioFileReader::Backend {
public:
    virtual ~Backend() = default;
    virtual qint64 read(float* const* channels, qint64 frames) = 0;
    virtual void seek(qint64 frame) = 0;
};

namespace audiofile {

struct OpenedFile {
    std::unique_ptr<AudioFileReader::Backend> backend;
    AudioFileFormat format;
    qint64 frameCount = 0;
};

// PCM containers libsndfile handles exactly; nothing when the file is not one.
std::optional<OpenedFile> openWithSndfile(const QString& path);
// Everything else FFmpeg can decode; throws QuiltraError when it cannot.
OpenedFile openWithFFmpeg(const QString& path);

} // namespace audiofile
