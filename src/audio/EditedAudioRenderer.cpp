#include "audio/EditedAudioRenderer.h"

#include "audio/AudioMixer.h"
#include "audio/BGMOverlay.h"
#include "audio/ChunkQueue.h"
#include "model/EditTimeline.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"
#include "platform/PendingFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <map>
#include <memory>
#include <new>
#include <span>
#include <thread>
#include <vector>

namespace
{

constexpr qint64 kChunk = 65536;
constexpr int kAacBitRate = 192000;
// Chunks in flight between two stages: enough to ride over a slow read or write.
constexpr int kDepth = 4;

// What one stage hands the next: a chunk of its pool, the end of the programme, or
// the failure that stopped it (passed on in order, so everything before it is still
// handled the way one thread would have).
struct Hop {
    enum class Kind { Chunk, End, Failure };
    Kind kind = Kind::Chunk;
    int slot = 0;
    qint64 frames = 0;
    qint64 done = 0; // frames of the block before this chunk
    qint64 total = 0; // frames of the block
    qsizetype block = 0;
    std::exception_ptr error;
};
using HopQueue = ChunkQueue<Hop, kDepth>;

// One stage's pool of chunks: the free ones go back through a queue to their owner.
struct PoolQueues {
    HopQueue filled;
    HopQueue free;
    void cancel()
    {
        filled.cancel();
        free.cancel();
    }
};

struct RenderInputs {
    const QString& source;
    const TranscriptBlockList& blocks;
    const QList<EditSpan>& spans; // the kept blocks at the output's rate
    std::span<const ChannelStrip> strips;
    const QList<BGMClip>& music;
    float master = 1;
    const std::optional<QString>& audioFolder;
    double fs = 0;
    int outCh = 1;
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

// Opens the blocks' files in programme order (each once), seeks once per block and
// reads its chunks ahead into a pool of buffers. Runs on its own thread.
class BlockReader final
{
public:
    BlockReader(const RenderInputs& in, std::unique_ptr<AudioFileReader> source)
        : m_in(in)
    {
        m_files[in.source] = std::move(source);
    }

    // The buffer last filled in a slot; valid for the consumer of its hop.
    const AudioBuffer& buffer(int slot) const { return *m_current[size_t(slot)]; }

    void run(PoolQueues& queues)
    {
        try {
            for (const EditSpan& span : m_in.spans)
                if (!readBlock(span, queues))
                    return;
            queues.filled.push({ Hop::Kind::End });
        } catch (...) {
            queues.filled.push({ Hop::Kind::Failure, 0, 0, 0, 0, 0, std::current_exception() });
        }
    }

private:
    // A slot keeps one buffer per file layout it has carried, so switching between
    // the recording and an inserted sound allocates only the first time.
    AudioBuffer& slotBuffer(int slot, const AudioFileReader& reader)
    {
        auto& list = m_buffers[size_t(slot)];
        for (AudioBuffer& b : list)
            if (b.channelCount() == reader.channelCount() && b.sampleRate() == reader.sampleRate())
                return b;
        return list.emplace_back(reader.channelCount(), kChunk, reader.sampleRate());
    }

    // False when the render was stopped. The block takes its span's frames whatever
    // its file holds: time before the file's start or past its end is silence, as the
    // picture of such a block is empty, so what follows stays in step.
    bool readBlock(const EditSpan& span, PoolQueues& queues)
    {
        const qsizetype index = span.block;
        const TranscriptBlock& block = m_in.blocks[index];
        QString path = m_in.source;
        if (block.sourceFileName && m_in.audioFolder) {
            // A name that is not one plain component is a file we cannot read.
            const auto child = AppPaths::childPath(*m_in.audioFolder, *block.sourceFileName);
            if (!child)
                throw audiofile::openError(*block.sourceFileName);
            path = *child;
        }
        std::unique_ptr<AudioFileReader>& file = m_files[path];
        if (!file)
            file = std::make_unique<AudioFileReader>(path);
        AudioFileReader& reader = *file;

        const qint64 length = reader.frameCount();
        // An inserted sound at another rate starts at its own frame of that rate.
        const qint64 first = reader.sampleRate() == m_in.fs
            ? span.sourceFirst
            : framesAt(block.start, reader.sampleRate());
        const qint64 total = span.frames;
        bool sought = false;
        qint64 done = 0;
        while (done < total) {
            const std::optional<Hop> freeSlot = queues.free.pop();
            if (!freeSlot)
                return false;
            AudioBuffer& buffer = slotBuffer(freeSlot->slot, reader);
            m_current[size_t(freeSlot->slot)] = &buffer;
            const qint64 at = first + done;
            qint64 n = std::min(total - done, kChunk);
            if (at < 0 || at >= length) {
                n = at < 0 ? std::min(n, -at) : n;
                buffer.clear(n);
                buffer.setFrameLength(n);
            } else {
                if (!sought) {
                    reader.seek(at);
                    sought = true;
                }
                n = reader.read(buffer, std::min(n, length - at));
                if (n == 0)
                    throw audiofile::readError(path); // shorter than its own frame count
            }
            if (!queues.filled.push({ Hop::Kind::Chunk, freeSlot->slot, n, done, total, index }))
                return false;
            done += n;
        }
        return true;
    }

    const RenderInputs& m_in;
    std::map<QString, std::unique_ptr<AudioFileReader>> m_files;
    std::array<std::vector<AudioBuffer>, kDepth> m_buffers;
    std::array<const AudioBuffer*, kDepth> m_current {};
};

// Mixes each read chunk through one AudioMixer into an output chunk, ramps the block
// edges, lays the music over it and, after the last block, makes the music tail.
// Runs on its own thread; the same calls in the same order as one thread would make.
class ChunkMixer final
{
public:
    ChunkMixer(
        const RenderInputs& in, const BlockReader& reader, std::array<AudioBuffer, kDepth>& out)
        : m_in(in)
        , m_reader(reader)
        , m_out(out)
        , m_fade(qint64(in.fs * 0.005))
    {
        if (in.audioFolder)
            m_overlay = std::make_unique<BGMOverlay>(*in.audioFolder);
        m_gains.reserve(64);
    }

    void run(PoolQueues& read, PoolQueues& write)
    {
        try {
            while (const std::optional<Hop> hop = read.filled.pop()) {
                if (hop->kind == Hop::Kind::Failure) {
                    write.filled.push(*hop);
                    return;
                }
                if (hop->kind == Hop::Kind::End) {
                    if (musicTail(write))
                        write.filled.push({ Hop::Kind::End });
                    return;
                }
                const std::optional<Hop> outSlot = write.free.pop();
                if (!outSlot)
                    return;
                mixChunk(*hop, m_out[size_t(outSlot->slot)]);
                read.free.push(*hop);
                if (!write.filled.push({ Hop::Kind::Chunk, outSlot->slot, hop->frames }))
                    return;
            }
        } catch (...) {
            write.filled.push({ Hop::Kind::Failure, 0, 0, 0, 0, 0, std::current_exception() });
        }
    }

private:
    void mixChunk(const Hop& hop, AudioBuffer& out)
    {
        const TranscriptBlock& block = m_in.blocks[hop.block];
        std::span<const ChannelStrip> blockStrips = m_in.strips;
        if (hop.block != m_gainsBlock) {
            m_gains.clear();
            if (!block.sourceFileName && block.channelGains)
                for (double g : *block.channelGains)
                    m_gains.push_back(float(g));
            m_gainsBlock = hop.block;
        }
        // Inserted sounds play as they are, on their own default strips.
        if (block.sourceFileName)
            blockStrips = {};
        const qint64 n = hop.frames;
        m_mixer.mixChannels(m_reader.buffer(hop.slot), out, n, blockStrips, m_gains, m_in.master);
        applyEdgeRamps(out, n, hop.done, hop.total, m_fade);
        if (m_overlay && !m_in.music.isEmpty())
            m_overlay->mixBGM(
                out, n, m_in.music, double(m_written) / m_in.fs, m_in.fs, m_in.master);
        out.setFrameLength(n);
        m_written += n;
    }

    // False when the render was stopped.
    bool musicTail(PoolQueues& write)
    {
        if (!m_overlay)
            return true;
        // Clip ends are held within a day (the longest any record may run) before they
        // become frame counts: a year-long or 1e300 s clip must not write for ever.
        double end = 0;
        for (const BGMClip& clip : m_in.music) {
            const double clipEnd = clip.startTime + clip.duration;
            if (!clip.isMuted && !std::isnan(clipEnd))
                end = std::max(end, std::min(clipEnd, TranscriptBlock::kMaxSeconds));
        }
        qint64 tail = qint64(end * m_in.fs) - m_written;
        while (tail > 0) {
            const std::optional<Hop> outSlot = write.free.pop();
            if (!outSlot)
                return false;
            AudioBuffer& out = m_out[size_t(outSlot->slot)];
            const qint64 n = std::min(tail, kChunk);
            out.clear(n);
            if (!m_in.music.isEmpty())
                m_overlay->mixBGM(
                    out, n, m_in.music, double(m_written) / m_in.fs, m_in.fs, m_in.master);
            out.setFrameLength(n);
            if (!write.filled.push({ Hop::Kind::Chunk, outSlot->slot, n }))
                return false;
            m_written += n;
            tail -= n;
        }
        return true;
    }

    const RenderInputs& m_in;
    const BlockReader& m_reader;
    std::array<AudioBuffer, kDepth>& m_out;
    const qint64 m_fade;
    AudioMixer m_mixer;
    std::unique_ptr<BGMOverlay> m_overlay;
    std::vector<float> m_gains;
    qsizetype m_gainsBlock = -1;
    qint64 m_written = 0;
};

// Stops both hand-overs and waits for the stage threads, however the render ends.
class StageThreads final
{
public:
    StageThreads(PoolQueues& read, PoolQueues& write)
        : m_read(read)
        , m_write(write)
    {
    }
    ~StageThreads()
    {
        m_read.cancel();
        m_write.cancel();
        for (std::thread& t : m_threads)
            if (t.joinable())
                t.join();
    }
    StageThreads(const StageThreads&) = delete;
    StageThreads& operator=(const StageThreads&) = delete;

    template <typename F> void start(F&& body) { m_threads.emplace_back(std::forward<F>(body)); }

private:
    PoolQueues& m_read;
    PoolQueues& m_write;
    std::vector<std::thread> m_threads;
};

} // namespace

double editedDuration(const TranscriptBlockList& blocks)
{
    double total = 0;
    for (const TranscriptBlock& b : blocks)
        if (!b.isDeleted)
            total += std::max(0.0, b.end - b.start);
    return total;
}

void renderEditedAudio(const QString& source, const TranscriptBlockList& blocks,
    ExportFormat format, const QString& output, const std::optional<QList<ChannelStrip>>& strips,
    const QList<BGMClip>& music, double masterGain, const std::optional<QString>& audioFolder)
{
    renderEditedAudio(source, blocks, format, output, strips, music, masterGain, audioFolder, {});
}

void renderEditedAudio(const QString& source, const TranscriptBlockList& blocks,
    ExportFormat format, const QString& output, const std::optional<QList<ChannelStrip>>& strips,
    const QList<BGMClip>& music, double masterGain, const std::optional<QString>& audioFolder,
    const std::function<void(const AudioBuffer&)>& observe, AudioFileWriter::Durability durability)
{
    auto sourceReader = std::make_unique<AudioFileReader>(source);
    const double fs = sourceReader->sampleRate();
    const int outCh = sourceReader->channelCount() < 2 ? 1 : 2;

    const AudioFileFormat settings = format == ExportFormat::Wav
        ? AudioFileFormat::wav24(fs, outCh)
        : AudioFileFormat::m4aAac(fs, outCh, kAacBitRate);
    PendingFile pending(output, QStringLiteral(".render-"));
    AudioFileWriter writer(pending.path(), settings, durability);

    std::array<AudioBuffer, kDepth> out;
    try {
        for (AudioBuffer& b : out)
            b = AudioBuffer(outCh, kChunk, fs);
    } catch (const std::bad_alloc&) {
        throw QuiltraError(2, QStringLiteral("バッファを確保できません"));
    }

    const QList<EditSpan> spans = editTimeline(blocks, fs);
    const RenderInputs in { source, blocks, spans,
        strips ? std::span<const ChannelStrip>(strips->constData(), size_t(strips->size()))
               : std::span<const ChannelStrip>(),
        music, float(masterGain), audioFolder, fs, outCh };
    BlockReader reader(in, std::move(sourceReader));
    ChunkMixer mixer(in, reader, out);

    // Reading, mixing and writing overlap: the reader and the mixer each run on their
    // own thread, this one converts and writes.
    PoolQueues read;
    PoolQueues write;
    for (int slot = 0; slot < kDepth; ++slot) {
        read.free.push({ Hop::Kind::Chunk, slot });
        write.free.push({ Hop::Kind::Chunk, slot });
    }
    {
        StageThreads threads(read, write);
        threads.start([&] { reader.run(read); });
        threads.start([&] { mixer.run(read, write); });
        while (const std::optional<Hop> hop = write.filled.pop()) {
            if (hop->kind == Hop::Kind::End)
                break;
            if (hop->kind == Hop::Kind::Failure)
                std::rethrow_exception(hop->error);
            if (observe)
                observe(out[size_t(hop->slot)]);
            writer.write(out[size_t(hop->slot)]);
            write.free.push(*hop);
        }
    }

    writer.close();
    pending.commit();
}
