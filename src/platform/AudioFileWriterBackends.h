#pragma once

#include "platform/AudioFileWriter.h"

#include <memory>

// The encoders behind AudioFileWriter.
class AudioFileWriter::Backend {
public:
    virtual ~Backend() = default;
    virtual void write(const float* const* channels, qint64 frames) = 0;
    virtual void close() = 0;
    virtual void updateHeader() { }
};

namespace audiofile {

std::unique_ptr<AudioFileWriter::Backend> createSndfileWriter(
    const QString& path, const AudioFileFormat& format, AudioFileWriter::Durability durability);
std::unique_ptr<AudioFileWriter::Backend> createAacWriter(const QString& path,
                                                          const AudioFileFormat& format);

} // namespace audiofile
