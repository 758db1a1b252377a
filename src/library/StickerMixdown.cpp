/*
 * Reads layer files into one sample format, sums them with offset and gain, and writes the result
 * as WAV. LayerStream delivers a file chunk by chunk, and both the loader and the mixer call
 * next() until it gives 0. Mixing takes two passes: the first opens the streams and finds the
 * needed capacity, the second reads them and adds their samples. Read failures end as a zero
 * duration, an empty optional or a layer left out or cut short, while writeStickerWAV lets its
 * exceptions through.
 */
#include "library/StickerMixdown.h"

#include "platform/AudioFileFormat.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/QuiltraError.h"
#include "platform/SampleRateConverter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace
{

// Room the converter may need beyond the rate ratio's share.
constexpr qint64 kConverterSlack = 4096;
// About 1.5 s at 44.1 kHz. Each open stream allocates an input buffer of this size, however short
// its file is.
constexpr qint64 kChunkFrames = 65536;

// A start time as a frame offset: truncated toward zero, never negative. A time that
// is not a finite number starts at 0; one past the frame range ends there.
qint64 frameOffset(double startTime)
{
    if (!std::isfinite(startTime) || startTime <= 0)
        return 0;
    // Half a second becomes frame 22050. The limit is compared as a double before the cast,
    // because converting a double too large for qint64 is undefined.
    const double frames = std::trunc(startTime * kStickerMixRate);
    return frames >= double(kStickerMaxFrames) ? kStickerMaxFrames : qint64(frames);
}

// One layer file read a chunk at a time in a target format: resampled when its rate
// differs, a mono file on every target channel, a wider one giving its first
// channels. Only small chunk buffers are held, so mixing never keeps whole decoded
// layers in memory. Throws QuiltraError when the file cannot be read.
class LayerStream final
{
public:
    LayerStream(const QString& path, double rate, int channels)
        : m_reader(path)
        , m_channels(channels)
        , m_frames(std::min(m_reader.frameCount(), kStickerMaxFrames))
    {
        const int fileChannels = m_reader.channelCount();
        // The reader fills all channels of the file, so the input buffer needs that many; the
        // converter below only gets those that are used.
        m_input = std::make_unique<AudioBuffer>(fileChannels, kChunkFrames, m_reader.sampleRate());
        if (m_reader.sampleRate() != rate) {
            m_converter = std::make_unique<SampleRateConverter>(
                m_reader.sampleRate(), rate, std::min(fileChannels, channels));
            // Sized for one full input chunk: from 48 to 44.1 kHz that is 60211 frames plus the
            // slack, 64307 in all.
            m_output = std::make_unique<AudioBuffer>(m_converter->channelCount(),
                qint64(double(kChunkFrames) * m_converter->ratio()) + kConverterSlack, rate);
        }
    }

    bool isEmpty() const { return m_frames <= 0; }
    // At least as many frames as the stream gives.
    qint64 capacity() const
    {
        // Without a converter the frame count carries over unchanged; with one it is an estimate
        // with slack, capped at the frame range.
        if (!m_converter)
            return m_frames;
        return std::min(
            qint64(double(m_frames) * m_converter->ratio()) + kConverterSlack, kStickerMaxFrames);
    }

    // Points out at the next frames (m_channels channels) and gives their count; 0 at
    // the end. The frames stay valid until the next call.
    qint64 next(const float* (&out)[kStickerMixChannels])
    {
        // Each round takes the first step that applies: convert waiting input, read more, or drain
        // the converter once the file has ended. Later calls keep draining until that gives 0,
        // which the caller takes as the end.
        while (true) {
            if (!m_converter) {
                const qint64 n = readInput();
                point(out, *m_input);
                return n;
            }
            if (m_pending > 0) {
                // For a mono file the second pointer repeats channel 0, so both entries are valid.
                const float* in[kStickerMixChannels] = { m_input->channel(0) + m_consumed,
                    m_input->channel(std::min(1, m_input->channelCount() - 1)) + m_consumed };
                const auto r = m_converter->process(
                    in, m_pending, m_output->channels(), m_output->frameCapacity());
                // No progress on either side would repeat forever, so it counts as a failure.
                if (r.consumed == 0 && r.produced == 0)
                    throw QuiltraError(10, QStringLiteral("変換に失敗しました"));
                // The converter may take only part of the chunk. The rest stays in m_input, which
                // is not refilled until m_pending reaches 0.
                m_consumed += r.consumed;
                m_pending -= r.consumed;
                // Input taken without output must not be returned as 0, since the caller would
                // stop there; the loop goes on instead.
                if (r.produced > 0)
                    return pointOutput(out, r.produced);
                continue;
            }
            if (!m_inputEnded) {
                m_pending = readInput();
                m_consumed = 0;
                // An empty read only ends the input; the converter may still hold frames, which
                // the next round drains.
                m_inputEnded = m_pending == 0;
                continue;
            }
            return pointOutput(
                out, m_converter->drain(m_output->channels(), m_output->frameCapacity()));
        }
    }

private:
    qint64 readInput()
    {
        // A file of 100000 frames arrives as 65536 and then 34464.
        const qint64 n = std::min(kChunkFrames, m_frames - m_read);
        if (n <= 0)
            return 0;
        // The reader may give fewer frames than asked for, so progress follows the count it
        // returns.
        const qint64 got = m_reader.read(m_input->channels(), n);
        m_read += got;
        return got;
    }

    void point(const float* (&out)[kStickerMixChannels], const AudioBuffer& buffer) const
    {
        // With a mono buffer min(1, 0) is 0, so both pointers lead to the same samples.
        for (int c = 0; c < m_channels; ++c)
            out[c] = buffer.channel(std::min(c, buffer.channelCount() - 1));
    }

    qint64 pointOutput(const float* (&out)[kStickerMixChannels], qint64 frames)
    {
        point(out, *m_output);
        return frames;
    }

    // Must stay declared before m_frames, whose initial value is read from it.
    AudioFileReader m_reader;
    int m_channels;
    qint64 m_frames;
    qint64 m_read = 0;
    std::unique_ptr<AudioBuffer> m_input;
    std::unique_ptr<SampleRateConverter> m_converter;
    std::unique_ptr<AudioBuffer> m_output;
    // The input not yet converted is the m_pending frames of m_input that start at m_consumed.
    qint64 m_pending = 0;
    qint64 m_consumed = 0;
    bool m_inputEnded = false;
};

// Carries a layer from the first pass to the second: its stream, opened but not yet read, with its
// place and loudness in the mix.
struct MixEntry {
    std::unique_ptr<LayerStream> stream;
    qint64 offset = 0;
    float gain = 1.0f;
};

} // namespace

double audioFileDuration(const QString& path)
{
    try {
        const AudioFileReader reader(path);
        return reader.sampleRate() > 0 ? double(reader.frameCount()) / reader.sampleRate() : 0.0;
    } catch (...) {
        // Any failure gives 0, so a caller cannot tell an unreadable file from an empty one.
        return 0.0;
    }
}

std::optional<AudioBuffer> loadStickerLayerBuffer(
    const QString& path, double sampleRate, int channelCount)
{
    // The chunk array and the stream's output array hold kStickerMixChannels pointers, so a higher
    // count would run past them.
    if (channelCount < 1 || channelCount > kStickerMixChannels)
        return std::nullopt;
    try {
        LayerStream stream(path, sampleRate, channelCount);
        if (stream.isEmpty())
            return std::nullopt;
        AudioBuffer buffer(channelCount, stream.capacity(), sampleRate);
        qint64 length = 0;
        const float* chunk[kStickerMixChannels] = {};
        for (qint64 n; (n = stream.next(chunk)) > 0;) {
            // The capacity is an upper estimate, and this limit keeps the copy inside the buffer
            // regardless. The real length is set after the loop.
            n = std::min(n, buffer.frameCapacity() - length);
            for (int c = 0; c < channelCount; ++c)
                std::copy_n(chunk[c], n, buffer.channel(c) + length);
            length += n;
        }
        if (length == 0)
            return std::nullopt;
        buffer.setFrameLength(length);
        return buffer;
    } catch (const QuiltraError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::optional<AudioBuffer> mixStickerLayers(const QList<StickerLayer>& layers)
{
    std::vector<MixEntry> entries;
    qint64 capacity = 0;
    for (const StickerLayer& layer : layers) {
        if (layer.isMuted)
            continue;
        // One try per layer, so a file that fails leaves the others in the mix.
        try {
            auto stream = std::make_unique<LayerStream>(
                layer.filePath, kStickerMixRate, kStickerMixChannels);
            if (stream->isEmpty())
                continue;
            // The mix reaches to the furthest layer end: 2 s of 44.1 kHz audio starting at 3 s
            // needs 132300 + 88200 = 220500 frames.
            const qint64 offset = frameOffset(layer.startTime);
            // Nothing of a layer may reach past the frame range.
            capacity = std::max(capacity, std::min(offset + stream->capacity(), kStickerMaxFrames));
            entries.push_back({ std::move(stream), offset, float(layer.gain) });
        } catch (const QuiltraError&) {
            // An unreadable layer is left out.
        } catch (const std::bad_alloc&) {
        }
    }
    if (entries.empty())
        return std::nullopt;

    std::optional<AudioBuffer> mix;
    try {
        mix.emplace(kStickerMixChannels, capacity, kStickerMixRate);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The second pass adds to what is in the buffer, so it has to start as silence.
    mix->clear(capacity);
    // Follows the frames really written, since the capacity may include converter slack.
    qint64 length = 0;
    for (MixEntry& entry : entries) {
        qint64 at = entry.offset;
        try {
            const float* chunk[kStickerMixChannels] = {};
            for (qint64 n; (n = entry.stream->next(chunk)) > 0;) {
                // Never negative: the capacity is at least every entry's offset, and at grows only
                // by counts limited here.
                n = std::min(n, capacity - at);
                for (int c = 0; c < kStickerMixChannels; ++c) {
                    float* out = mix->channel(c) + at;
                    const float* in = chunk[c];
                    for (qint64 i = 0; i < n; ++i)
                        out[i] += entry.gain * in[i];
                }
                at += n;
            }
        } catch (const QuiltraError&) {
            // A file that fails midway keeps what was read before.
        }
        // A layer that gave no frames must not stretch the mix with silence up to its start.
        if (at > entry.offset)
            length = std::max(length, at);
    }
    if (length < 1)
        return std::nullopt;
    mix->setFrameLength(length);

    float peak = 0.0f;
    for (int c = 0; c < kStickerMixChannels; ++c) {
        float channelPeak = 0.0f;
        const float* samples = mix->channel(c);
        // A NaN sample does not raise the peak, because comparing with it is false.
        for (qint64 i = 0; i < length; ++i)
            channelPeak = std::max(channelPeak, std::fabs(samples[i]));
        peak = std::max(peak, std::isnan(channelPeak) ? 0.0f : channelPeak);
    }
    if (peak > 1.0f) {
        // A peak of 1.4 gives a scale of 0.7 and ends at 0.98. Both channels share the scale,
        // which keeps their balance.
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
    // The rate comes from the buffer, but the channel count is fixed to that of the mix format.
    AudioFileWriter writer(path, AudioFileFormat::wav24(buffer.sampleRate(), kStickerMixChannels));
    writer.write(buffer);
    // Closed by hand so that an error while finishing the file can reach the caller as an
    // exception.
    writer.close();
}
