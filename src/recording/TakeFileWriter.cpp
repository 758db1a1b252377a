#include "recording/TakeFileWriter.h"

#include "platform/AudioFileWriter.h"

namespace
{

class AudioFileTakeWriter final : public TakeFileWriter
{
public:
    AudioFileTakeWriter(const QString& path, const AudioFileFormat& format)
        : m_file(path, format)
    {
    }
    void write(const float* const* channels, qint64 frames) override
    {
        m_file.write(channels, frames);
    }
    void updateHeader() override { m_file.updateHeader(); }
    void close() override { m_file.close(); }

private:
    AudioFileWriter m_file;
};

} // namespace

TakeFileWriter::Factory TakeFileWriter::fileFactory()
{
    return [](const QString& path, const AudioFileFormat& format) {
        return std::make_unique<AudioFileTakeWriter>(path, format);
    };
}
