#include "audio/EditedAudioRenderer.h"

#include "audio/AudioMixer.h"
#include "audio/BGMOverlay.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr qint64 kChunk = 65536;
constexpr int kAacBitRate = 192000;

struct OpenFile {
    std::unique_ptr<AudioFileReader> reader;
    std::unique_ptr<AudioBuffer> buffer;
};

void applyEdgeRamps(AudioBuffer& out, qint64 n, qint64 done, qint64 total, qint64 fade)
{
    if (fade <= 0)
        return;
    auto rampAt = [&](qint64 j) {
        const qint64 pos = done + j;
        const double fin = pos < fade ? double(pos) / double(fade) : 1.0;
        const qint64 rem = total - pos - 1;
        const double g = rem < fade ? std::min(double(rem) / double(fade), fin) : fin;
        if (g < 1)
            for (int c = 0; c < out.channelCount(); ++c)
                out.channel(c)[j] *= float(g);
    };
    const qint64 headEnd = std::clamp<qint64>(fade - done, 0, n);
    for (qint64 j = 0; j < headEnd; ++j)
        rampAt(j);
    const qint64 tailStart = std::max(headEnd, std::clamp<qint64>(total - fade - done, 0, n));
    for (qint64 j = tailStart; j < n; ++j)
        rampAt(j);
}

} // namespace

double editedDuration(const QList<TranscriptBlock>& blocks)
{
    double total = 0;
    for (const TranscriptBlock& b : blocks)
        if (!b.isDeleted)
            total += std::max(0.0, b.end - b.start);
    return total;
}

void renderEditedAudio(const QString& source, const QList<TranscriptBlock>& blocks,
                       ExportFormat format, const QString& output,
                       const std::optional<QList<ChannelStrip>>& strips,
                       const QList<BGMClip>& music, double masterGain,
                       const std::optional<QString>& audioFolder)
{
    std::map<QString, OpenFile> files;
    auto sourceReader = std::make_unique<AudioFileReader>(source);
    const double fs = sourceReader->sampleRate();
    const int sc = sourceReader->channelCount();
    const int outCh = sc < 2 ? 1 : 2;
    files[source].reader = std::move(sourceReader);

    const AudioFileFormat settings = format == ExportFormat::Wav
                                         ? AudioFileFormat::wav24(fs, outCh)
                                         : AudioFileFormat::m4aAac(fs, outCh, kAacBitRate);
    PendingFile pending(output, QStringLiteral(".render-"));
    AudioFileWriter writer(pending.path(), settings);

    std::unique_ptr<AudioBuffer> out;
    try {
        out = std::make_unique<AudioBuffer>(outCh, kChunk, fs);
    } catch (const std::bad_alloc&) {
        throw QuiltraError(2, QStringLiteral("バッファを確保できません"));
    }
    const qint64 fade = qint64(fs * 0.005);
    const float master = float(masterGain);

    AudioMixer mixer;
    std::unique_ptr<BGMOverlay> overlay;
    if (audioFolder)
        overlay = std::make_unique<BGMOverlay>(*audioFolder);
    const std::span<const ChannelStrip> projectStrips =
        strips ? std::span<const ChannelStrip>(strips->constData(), size_t(strips->size()))
               : std::span<const ChannelStrip>();

    qint64 written = 0;
    std::vector<float> gains;
    for (const TranscriptBlock& block : blocks) {
        if (block.isDeleted || !(block.end - block.start > 0.01))
            continue;

        QString path = source;
        if (block.sourceFileName && audioFolder) {
            // A name that is not one plain component is a file we cannot read.
            const auto child = AppPaths::childPath(*audioFolder, *block.sourceFileName);
            if (!child)
                throw audiofile::openError(*block.sourceFileName);
            path = *child;
        }
        OpenFile& file = files[path];
        if (!file.reader)
            file.reader = std::make_unique<AudioFileReader>(path);
        AudioFileReader& reader = *file.reader;
        if (!file.buffer)
            file.buffer = std::make_unique<AudioBuffer>(reader.channelCount(), kChunk,
                                                        reader.sampleRate());

        std::span<const ChannelStrip> blockStrips = projectStrips;
        gains.clear();
        if (block.sourceFileName) {
            // Inserted sounds play as they are, on their own default strips.
            blockStrips = {};
        } else if (block.channelGains) {
            for (double g : *block.channelGains)
                gains.push_back(float(g));
        }

        const double fr = reader.sampleRate();
        const qint64 length = reader.frameCount();
        qint64 first = std::min<qint64>(qint64(block.start * fr), length);
        first = std::max<qint64>(first, 0);
        const qint64 total = std::min<qint64>(length - first,
                                              qint64((block.end - block.start) * fr));
        if (total < 1)
            continue;

        reader.seek(first);
        qint64 done = 0;
        while (done < total) {
            const qint64 n = reader.read(*file.buffer, std::min(total - done, kChunk));
            if (n == 0)
                throw audiofile::readError(path); // shorter than its own frame count
            mixer.mixChannels(*file.buffer, *out, n, blockStrips, gains, master);
            applyEdgeRamps(*out, n, done, total, fade);
            if (overlay && !music.isEmpty())
                overlay->mixBGM(*out, n, music, double(written) / fs, fs, master);
            out->setFrameLength(n);
            writer.write(*out);
            written += n;
            done += n;
        }
    }

    if (overlay) {
        // Clip ends are held within a day (the longest any record may run) before they
        // become frame counts: a year-long or 1e300 s clip must not write for ever.
        double end = 0;
        for (const BGMClip& clip : music) {
            const double clipEnd = clip.startTime + clip.duration;
            if (!clip.isMuted && !std::isnan(clipEnd))
                end = std::max(end, std::min(clipEnd, TranscriptBlock::kMaxSeconds));
        }
        qint64 tail = qint64(end * fs) - written;
        while (tail > 0) {
            const qint64 n = std::min(tail, kChunk);
            out->clear(n);
            if (!music.isEmpty())
                overlay->mixBGM(*out, n, music, double(written) / fs, fs, master);
            out->setFrameLength(n);
            writer.write(*out);
            written += n;
            tail -= n;
        }
    }

    writer.close();
    pending.commit();
}
