#pragma once

#include "platform/AudioFileFormat.h"
#include "platform/AudioFileWriter.h"
#include "support/MediaFixtures.h"

#include <QString>

#include <vector>

// Audio files for the sticker tests: constant-value float WAVs whose sums and peaks
// are exact, AAC takes of an exact length, and tone MP3s like generated ones.
namespace stickerfiles
{

inline bool constant(const QString& path, float value, double seconds, double rate = 44100,
    int channels = 2, AudioFileFormat::Container container = AudioFileFormat::Container::Wav,
    AudioFileFormat::Encoding encoding = AudioFileFormat::Encoding::Float32)
{
    AudioFileFormat format;
    format.container = container;
    format.encoding = encoding;
    format.sampleRate = rate;
    format.channelCount = channels;
    if (encoding == AudioFileFormat::Encoding::Aac)
        format.bitRate = 128000;
    const qint64 frames = qint64(seconds * rate + 0.5);
    std::vector<std::vector<float>> data(channels, std::vector<float>(size_t(frames), value));
    std::vector<float*> pointers;
    for (auto& c : data)
        pointers.push_back(c.data());
    try {
        AudioFileWriter writer(path, format);
        writer.write(pointers.data(), frames);
        writer.close();
    } catch (...) {
        return false;
    }
    return true;
}

inline bool toneMp3(const QString& path, double seconds, double frequency = 440)
{
    return fixtures::run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100")
                .arg(frequency)
                .arg(seconds),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"), path });
}

} // namespace stickerfiles
