#include "platform/media/SoundExtraction.h"

#include "platform/AudioFileFormat.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"

#include <QFile>

#include <algorithm>
#include <memory>
#include <vector>

namespace media
{

void extractSound(const QString& movie, const QString& destination)
{
    std::unique_ptr<AudioFileReader> reader;
    std::unique_ptr<AudioFileWriter> writer;
    try {
        reader = std::make_unique<AudioFileReader>(movie);
        const int channels = std::clamp(reader->channelCount(), 1, 2);
        writer = std::make_unique<AudioFileWriter>(
            destination, AudioFileFormat::m4aAac(reader->sampleRate(), channels, 192000));
    } catch (const QuiltraError&) {
        writer.reset();
        QFile::remove(destination);
        throw QuiltraError(31, QStringLiteral("音声の抽出に失敗しました。"));
    }
    const int inChannels = reader->channelCount();
    constexpr qint64 kChunk = 65536;
    const auto channelSlots = static_cast<size_t>(inChannels);
    std::vector<std::vector<float>> buffers(channelSlots, std::vector<float>(kChunk));
    std::vector<float*> in(channelSlots);
    for (size_t c = 0; c < channelSlots; ++c)
        in[c] = buffers[c].data();
    try {
        for (;;) {
            const qint64 n = reader->read(in.data(), kChunk);
            if (n <= 0)
                break;
            // More than two channels: keep the first two, as a stereo mix-down would.
            writer->write(in.data(), n);
        }
        writer->close();
    } catch (const QuiltraError&) {
        writer.reset();
        QFile::remove(destination);
        throw;
    }
}

} // namespace media
