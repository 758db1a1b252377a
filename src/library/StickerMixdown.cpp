#include "library/StickerMixdown.h"

#include "platform/AudioFileFormat.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "platform/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{

constexpr qint64 kConverterSlack = 4096;

struct MixEntry {
    AudioBuffer buffer;
    qint64 offset = 0;
    float gain = 1.0f;
};

// A start time as a frame offset: truncated toward zero, never negative. A time that
// is not a finite number starts at 0; one past the frame range ends there.
qint64 frameOffset(double startTime)
{
    if (!std::isfinite(startTime) || startTime <= 0)
        return 0;
    const double frames = std::trunc(startTime * kStickerMixRate);
    return frames >= double(kStickerMaxFrames) ? kStickerMaxFrames : qint64(frames);
}

std::optional<AudioBuffer> resample(const AudioBuffer& input, int channels, double rate)
{
    SampleRateConverter converter(input.sampleRate(), rate, channels);
    const qint64 frames = input.frameLength();
    const qint64 capacity = qint64(double(frames) * rate / input.sampleRate()) + kConverterSlack;
    AudioBuffer output(channels, std::min(capacity, kStickerMaxFrames), rate);
    qint64 consumed = 0;
    qint64 produced = 0;
    while (consumed < frames && produced < output.frameCapacity()) {
        const float* in[2] = { input.channel(0) + consumed,
            input.channel(std::min(1, input.channelCount() - 1)) + consumed };
        float* out[2] = { output.channel(0) + produced,
            output.channel(std::min(1, channels - 1)) + produced };
        const auto r = converter.process(
            in, frames - consumed, out, output.frameCapacity() - produced);
        if (r.consumed == 0 && r.produced == 0)
            return std::nullopt;
        consumed += r.consumed;
        produced += r.produced;
    }
    while (produced < output.frameCapacity()) {
        float* out[2] = { output.channel(0) + produced,
            output.channel(std::min(1, channels - 1)) + produced };
        const qint64 n = converter.drain(out, output.frameCapacity() - produced);
        if (n == 0)
            break;
        produced += n;
    }
    output.setFrameLength(produced);
    return output;
}

} // namespace

double audioFileDuration(const QString& path)
{
    try {
        const AudioFileReader reader(path);
        return reader.sampleRate() > 0 ? double(reader.frameCount()) / reader.sampleRate() : 0.0;
    } catch (...) {
        return 0.0;
    }
}

std::optional<AudioBuffer> loadStickerLayerBuffer(
    const QString& path, double sampleRate, int channelCount)
{
    try {
        AudioFileReader reader(path);
        const qint64 frames = std::min(reader.frameCount(), kStickerMaxFrames);
        if (frames <= 0 || channelCount < 1 || channelCount > 2)
            return std::nullopt;
        // The file's own channels, as many as the target takes.
        const int fileChannels = reader.channelCount();
        AudioBuffer own(fileChannels, frames, reader.sampleRate());
        if (reader.read(own, frames) <= 0)
            return std::nullopt;

        std::optional<AudioBuffer> converted;
        if (reader.sampleRate() == sampleRate) {
            converted = std::move(own);
        } else {
            converted = resample(own, std::min(fileChannels, channelCount), sampleRate);
            if (!converted)
                return std::nullopt;
        }
        if (converted->channelCount() == channelCount)
            return converted;

        // Spread a mono file over both channels, or keep the first two of a wider one.
        AudioBuffer output(channelCount, converted->frameLength(), sampleRate);
        output.setFrameLength(converted->frameLength());
        for (int c = 0; c < channelCount; ++c) {
            const float* from = converted->channel(std::min(c, converted->channelCount() - 1));
            std::copy_n(from, converted->frameLength(), output.channel(c));
        }
        return output;
    } catch (const QuiltraError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<AudioBuffer> mixStickerLayers(const QList<StickerLayer>& layers)
{
    std::vector<MixEntry> entries;
    qint64 length = 0;
    for (const StickerLayer& layer : layers) {
        if (layer.isMuted)
            continue;
        std::optional<AudioBuffer> buffer = loadStickerLayerBuffer(layer.filePath);
        if (!buffer)
            continue;
        const qint64 offset = frameOffset(layer.startTime);
        // Nothing of a layer may reach past the frame range.
        buffer->setFrameLength(std::min(buffer->frameLength(), kStickerMaxFrames - offset));
        length = std::max(length, offset + buffer->frameLength());
        entries.push_back({ std::move(*buffer), offset, float(layer.gain) });
    }
    if (length < 1)
        return std::nullopt;

    std::optional<AudioBuffer> mix;
    try {
        mix.emplace(kStickerMixChannels, length, kStickerMixRate);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    mix->setFrameLength(length);
    mix->clear(length);
    for (const MixEntry& entry : entries) {
        for (int c = 0; c < kStickerMixChannels; ++c) {
            const float* in = entry.buffer.channel(c);
            float* out = mix->channel(c) + entry.offset;
            const qint64 n = entry.buffer.frameLength();
            for (qint64 i = 0; i < n; ++i)
                out[i] += entry.gain * in[i];
        }
    }

    float peak = 0.0f;
    for (int c = 0; c < kStickerMixChannels; ++c) {
        float channelPeak = 0.0f;
        const float* samples = mix->channel(c);
        for (qint64 i = 0; i < length; ++i)
            channelPeak = std::max(channelPeak, std::fabs(samples[i]));
        peak = std::max(peak, std::isnan(channelPeak) ? 0.0f : channelPeak);
    }
    if (peak > 1.0f) {
        const float scale = 0.98f / peak;
        for (int c = 0; c < kStickerMixChannels; ++c) {
            float* samples = mix->channel(c);
            for (qint64 i = 0; i < length; ++i)
                samples[i] *= scale;
        }
    }
    return mix;
}

void writeStickerWAV(const AudioBuffer& buffer, const QString& path)
{
    AudioFileWriter writer(path, AudioFileFormat::wav24(buffer.sampleRate(), kStickerMixChannels));
    writer.write(buffer);
    writer.close();
}
