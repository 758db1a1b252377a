#pragma once

#include "platform/AudioFileFormat.h"

#include <QString>

#include <functional>
#include <memory>

// One file of a take as the writer thread sees it. The engine makes its files
// through a TakeFileWriter::Factory, so tests can put in a writer that fails or
// writes nothing. Every call throws QuiltraError on failure.
class TakeFileWriter
{
public:
    using Factory = std::function<std::unique_ptr<TakeFileWriter>(
        const QString& path, const AudioFileFormat& format)>;

    virtual ~TakeFileWriter() = default;
    // channels holds one plane per channel of the file's format.
    virtual void write(const float* const* channels, qint64 frames) = 0;
    // Makes what was written so far readable should the program die.
    virtual void updateHeader() = 0;
    virtual void close() = 0;

    // Real files through AudioFileWriter.
    static Factory fileFactory();
};
