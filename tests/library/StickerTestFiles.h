/*
 * Produces real audio on disk and a microphone double for tests that work with sticker layers. One
 * path goes through the program's own AudioFileWriter and reports any exception as false; the
 * other hands the work to an ffmpeg process. The recorder double reads its script from a struct
 * that the test owns and shares by reference, so the test can alter the take between calls and
 * read back the path that was used.
 */
#pragma once

#include "audio/VoiceTakeRecorder.h"
#include "library/StickerLayer.h"
#include "platform/AudioFileFormat.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "support/MediaFixtures.h"

#include <QString>

#include <vector>

// Audio files for the sticker tests: constant-value float WAVs whose sums and peaks
// are exact, AAC takes of an exact length, and tone MP3s like generated ones; a
// stand-in microphone and a layer maker.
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
    // Adding 0.5 before the cast rounds to the nearest frame instead of cutting off: 0.33335 s at
    // 44100 Hz is 14700.735 frames, which becomes 14701.
    const qint64 frames = qint64(seconds * rate + 0.5);
    std::vector<std::vector<float>> data(channels, std::vector<float>(size_t(frames), value));
    // The pointers borrow the channel buffers in data, so data must not be resized or moved from
    // until the write is done.
    std::vector<float*> pointers;
    for (auto& c : data)
        pointers.push_back(c.data());
    try {
        AudioFileWriter writer(path, format);
        writer.write(pointers.data(), frames);
        // Closing inside the try lets an exception from finishing the file count as a failure too.
        writer.close();
    } catch (...) {
        return false;
    }
    return true;
}

inline bool toneMp3(const QString& path, double seconds, double frequency = 440)
{
    return fixtures::run(QStringLiteral("ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=%1:duration=%2:sample_rate=44100")
                .arg(frequency)
                .arg(seconds),
            QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
            QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"), path });
}

inline StickerLayer layerOf(
    StickerLayerKind kind, double start, double duration, const QString& path = {})
{
    StickerLayer result;
    result.kind = kind;
    result.name = QStringLiteral("レイヤー");
    result.startTime = start;
    result.duration = duration;
    result.filePath = path;
    return result;
}

// What the stand-in microphone does: the take's length and level are set by the
// test, and stopping writes an AAC file of exactly that length.
struct ScriptedTake {
    double seconds = 1.0;
    double peakDb = -160;
    bool refuseStart = false;
    // Filled in by start and kept after stop, so a test can find the file that was written.
    QString lastPath;
};

class ScriptedRecorder final : public VoiceTakeRecorder
{
public:
    // Keeps a reference, not a copy: the take must outlive the recorder.
    explicit ScriptedRecorder(ScriptedTake& take)
        : m_take(take)
    {
    }
    void start(const QString& path) override
    {
        // Refusing before any path is stored means that a stop on a fresh recorder then writes
        // nothing.
        if (m_take.refuseStart)
            throw QuiltraError(QStringLiteral("Quiltra.Recording"), 1,
                QStringLiteral("音声の入力先が見つかりません。"));
        m_path = path;
        m_take.lastPath = path;
    }
    void stop() override
    {
        // A stop without a start, or a second stop, does nothing, because the path is cleared
        // after each take.
        if (m_path.isEmpty())
            return;
        // The samples have a fixed level of 0.2; peakDb affects what peakPower reports and not the
        // file.
        constant(m_path, 0.2f, m_take.seconds, 44100, 1, AudioFileFormat::Container::M4a,
            AudioFileFormat::Encoding::Aac);
        m_path.clear();
    }
    // No clock runs: the scripted length is reported from the first call on.
    double currentTime() const override { return m_take.seconds; }
    double peakPower() const override { return m_take.peakDb; }

private:
    ScriptedTake& m_take;
    QString m_path;
};

} // namespace stickerfiles
