/*
 * Plays kept transcript blocks across three threads. On the main thread, play builds the segments
 * to read and a matching schedule, opens the device and hands the job to the feed, whose thread
 * reads, mixes and queues chunks in the ring that the output callback empties. Install and reset
 * raise a generation number, and feeding under an older number does nothing. The position comes
 * from elapsed time, not from the device: a timer looks it up in the schedule, moves the clock and
 * the current block, and stops at the end.
 */
#include "audio/PlaybackEngine.h"

#include "audio/AudioMixer.h"
#include "audio/BGMOverlay.h"
#include "audio/SampleRing.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioOutputStream.h"

#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cmath>
#include <map>

namespace
{

constexpr double kMinBlockLength = 0.01;
// A start offset this close to the block's end is ignored: 1.97 s into a 2 s block plays the block
// from its start.
constexpr double kOffsetMargin = 0.05;
constexpr int kTickMs = 100;
constexpr int kFeedPollMs = 5;

// What the output callback touches: the ring and nothing else.
struct OutputContext {
    SampleRing* ring = nullptr;

    static void render(
        void* context, float* const* channels, int channelCount, unsigned long frames)
    {
        auto* self = static_cast<OutputContext*>(context);
        const qint64 got = self->ring->read(channels, qint64(frames));
        // The ring may hold less than the device wants: if 200 of 512 frames were there, the other
        // 312 become silence instead of stale memory.
        for (int c = 0; c < channelCount; ++c)
            std::fill(channels[c] + got, channels[c] + frames, 0.0f);
    }
};

} // namespace

// Each provider shares ownership of the slot and loads it anew per call, so a project published
// during playback is heard from the next mixed chunk on, after what the ring already holds. With
// no project loaded they give no strips, unity master gain, no block gains and no music.
PlaybackProviders PlaybackProviders::fromSnapshot(
    std::shared_ptr<const SnapshotSlot<PodProject>> slot)
{
    PlaybackProviders p;
    p.strips = [slot] {
        const auto project = slot->load();
        return project ? project->mixerStrips : std::nullopt;
    };
    p.master = [slot] {
        const auto project = slot->load();
        return project ? project->masterGain : 1.0;
    };
    p.blockGains = [slot](const QString& id) -> std::optional<QList<double>> {
        const auto project = slot->load();
        if (!project)
            return std::nullopt;
        for (const TranscriptBlock& b : project->blocks)
            if (b.id == id)
                return b.channelGains;
        return std::nullopt;
    };
    p.music = [slot] {
        const auto project = slot->load();
        return project ? project->bgm : QList<BGMClip>();
    };
    return p;
}

// The feed thread's state: every member is touched only on that thread (the main
// thread reaches it through blocking calls during play and stop).
class PlaybackFeed final : public QObject
{
public:
    struct Install {
        std::map<QString, std::shared_ptr<AudioFileReader>> files;
        QList<PlaybackEngine::Segment> segments;
        int outChannels = 0;
        double outRate = 0;
        PlaybackProviders providers;
        QString audioFolder;
        double outputOrigin = 0;
        // Borrowed from PlaybackOutput. The feed's copy is cleared by reset before play replaces
        // the ring.
        SampleRing* ring = nullptr;
    };

    PlaybackFeed()
    {
        m_poll.setInterval(kFeedPollMs);
        // moveToThread takes only children along, and a timer must be started and stopped on the
        // thread it lives in.
        m_poll.setParent(this);
        QObject::connect(&m_poll, &QTimer::timeout, this, [this] { pump(m_generation); });
    }

    // Copy of m_generation that the main thread can read without a blocking call to the feed.
    std::atomic<quint64> generationMirror { 0 };
    std::function<void(const PlaybackEngine::FeedRecord&)> observer;

    // Runs before the stream starts, which is what makes resetting the ring allowed here. The
    // returned number must accompany the prefill that follows.
    quint64 install(Install install)
    {
        m_files = std::move(install.files);
        m_inBuffers.clear();
        m_segments = std::move(install.segments);
        m_segmentIndex = 0;
        m_position = 0;
        m_outChannels = install.outChannels;
        m_outRate = install.outRate;
        m_providers = std::move(install.providers);
        m_overlay = install.audioFolder.isEmpty()
            ? nullptr
            : std::make_unique<BGMOverlay>(install.audioFolder);
        m_framesFed = 0;
        m_outputOrigin = install.outputOrigin;
        m_mixer = std::make_unique<AudioMixer>();
        m_out = AudioBuffer(m_outChannels, PlaybackEngine::kChunkFrames, m_outRate);
        m_ring = install.ring;
        if (m_ring)
            m_ring->reset();
        ++m_generation;
        generationMirror = m_generation;
        return m_generation;
    }

    void reset()
    {
        m_poll.stop();
        ++m_generation;
        generationMirror = m_generation;
        m_files.clear();
        m_inBuffers.clear();
        m_segments.clear();
        m_overlay.reset();
        m_framesFed = 0;
        m_ring = nullptr;
    }

    // Three full chunks fill the ring exactly, and only then does polling begin. If the material
    // runs out sooner, the timer is not started, as nothing is left to feed.
    void prefill(quint64 generation)
    {
        for (int i = 0; i < PlaybackEngine::kPrefillChunks; ++i)
            if (!feed(generation))
                return;
        if (generation == m_generation)
            m_poll.start();
    }

    // One chunk into the ring; false when nothing more will come for this generation.
    bool feed(quint64 generation)
    {
        if (generation != m_generation || m_outChannels < 1 || !m_ring)
            return false;
        // Loops past exhausted segments until one chunk is made. A chunk never spans two segments:
        // 60000 frames come out as 24000, 24000 and 12000.
        while (true) {
            if (m_segmentIndex >= m_segments.size())
                return false;
            const PlaybackEngine::Segment& seg = m_segments[m_segmentIndex];
            const auto file = m_files.find(seg.filePath);
            if (file == m_files.end())
                return false;
            AudioFileReader& reader = *file->second;
            auto buffer = m_inBuffers.find(seg.filePath);
            // One input buffer per file, made on first use, because files can differ in channel
            // count and rate.
            if (buffer == m_inBuffers.end())
                buffer = m_inBuffers
                             .emplace(seg.filePath,
                                 AudioBuffer(reader.channelCount(), PlaybackEngine::kChunkFrames,
                                     reader.sampleRate()))
                             .first;
            const qint64 remaining = seg.count - m_position;
            if (remaining < 1) {
                ++m_segmentIndex;
                m_position = 0;
                continue;
            }
            qint64 n = 0;
            try {
                // Segments of the same file share one reader, so its position is set again for
                // each chunk.
                reader.seek(seg.start + m_position);
                n = reader.read(buffer->second, std::min(remaining, PlaybackEngine::kChunkFrames));
            } catch (...) {
                return false;
            }
            // The file gave nothing although frames were expected; the feed goes on with the next
            // segment.
            if (n == 0) {
                ++m_segmentIndex;
                m_position = 0;
                continue;
            }
            const qint64 sourceFrame = seg.start + m_position;
            m_position += n;

            std::optional<QList<ChannelStrip>> strips;
            std::vector<float> gains;
            // Strips and block gains apply only to blocks without a source file name of their own;
            // the others get just the master gain.
            if (seg.useStrips) {
                strips = m_providers.strips();
                if (const auto g = m_providers.blockGains(seg.blockID))
                    for (double v : *g)
                        gains.push_back(float(v));
            }
            const float master = float(m_providers.master());
            const QList<ChannelStrip> stripList = strips.value_or(QList<ChannelStrip>());
            m_mixer->mixChannels(buffer->second, m_out, n,
                std::span<const ChannelStrip>(stripList.data(), stripList.size()), gains, master);
            if (m_overlay) {
                const QList<BGMClip> clips = m_providers.music();
                // Music is placed by timeline position. m_framesFed still excludes this chunk, so
                // the sum is the chunk's start: origin 10 s plus 48000 frames at 48 kHz gives 11
                // s.
                if (!clips.isEmpty())
                    m_overlay->mixBGM(m_out, n, clips,
                        m_outputOrigin + double(m_framesFed) / m_outRate, m_outRate, master);
            }
            m_framesFed += n;
            // Fits whole, since prefill starts on an empty ring and pump checks for a full chunk
            // of room first.
            m_ring->write(m_out.channels(), n);
            if (observer) {
                float peak = 0;
                for (int c = 0; c < m_outChannels; ++c)
                    for (qint64 i = 0; i < n; ++i)
                        peak = std::max(peak, std::abs(m_out.channel(c)[i]));
                observer({ m_generation, int(m_segmentIndex), sourceFrame, n, peak });
            }
            return true;
        }
    }

private:
    // Keeps at most kPrefillChunks chunks queued: one more per chunk played out.
    void pump(quint64 generation)
    {
        // With 50000 of 72000 frames queued only 22000 are free, so nothing is fed until 2000 more
        // have played. Short chunks at segment ends can make several fit in one poll.
        while (m_ring && m_ring->writable() >= PlaybackEngine::kChunkFrames) {
            if (!feed(generation)) {
                m_poll.stop();
                return;
            }
        }
    }

    QTimer m_poll;
    quint64 m_generation = 0;
    std::map<QString, std::shared_ptr<AudioFileReader>> m_files;
    std::map<QString, AudioBuffer> m_inBuffers;
    QList<PlaybackEngine::Segment> m_segments;
    qsizetype m_segmentIndex = 0;
    qint64 m_position = 0;
    int m_outChannels = 0;
    double m_outRate = 0;
    PlaybackProviders m_providers;
    std::unique_ptr<AudioMixer> m_mixer = std::make_unique<AudioMixer>();
    std::unique_ptr<BGMOverlay> m_overlay;
    qint64 m_framesFed = 0;
    double m_outputOrigin = 0;
    AudioBuffer m_out;
    SampleRing* m_ring = nullptr;
};

// The output side: the device stream and the ring it drains. Main thread.
struct PlaybackOutput {
    // Members are destroyed in reverse order, so the stream ends before the context and ring its
    // callback uses.
    std::unique_ptr<SampleRing> ring;
    OutputContext context;
    std::unique_ptr<AudioOutputStream> stream;
};

PlaybackEngine::PlaybackEngine(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_feedThread(new QThread(this))
    , m_feed(new PlaybackFeed)
    , m_output(std::make_unique<PlaybackOutput>())
{
    m_clock.setParent(this);
    m_timer->setInterval(kTickMs);
    connect(m_timer, &QTimer::timeout, this, &PlaybackEngine::tick);
    m_feedThread->setObjectName(QStringLiteral("com.velkmoor.quiltra.playback-feed"));
    // Possible only because the feed was created without a parent; Qt refuses to move an object
    // that has one.
    m_feed->moveToThread(m_feedThread);
    // A finishing QThread still handles deferred deletions, so the feed is destroyed on its own
    // thread.
    connect(m_feedThread, &QThread::finished, m_feed, &QObject::deleteLater);
    m_feedThread->start();
}

PlaybackEngine::~PlaybackEngine()
{
    // Must precede quit: stop makes a blocking call that needs the feed thread's event loop
    // running.
    stop();
    m_output.reset();
    m_feedThread->quit();
    m_feedThread->wait();
}

quint64 PlaybackEngine::generation() const
{
    return m_feed->generationMirror.load();
}

// Waits for the feed thread, so the observer is never swapped in mid-chunk. Calling this from the
// observer itself would deadlock.
void PlaybackEngine::setFeedObserver(std::function<void(const FeedRecord&)> observer)
{
    QMetaObject::invokeMethod(
        m_feed, [this, observer = std::move(observer)] { m_feed->observer = observer; },
        Qt::BlockingQueuedConnection);
}

void PlaybackEngine::setPlaying(bool playing)
{
    if (m_isPlaying == playing)
        return;
    m_isPlaying = playing;
    Q_EMIT isPlayingChanged(playing);
}

void PlaybackEngine::play(const QString& primaryPath, const TranscriptBlockList& blocks,
    const std::optional<QString>& startBlockID, double startOffset,
    const PlaybackProviders& providers, const QString& audioFolder)
{
    // Comes before anything that can fail, so earlier playback has ended even when this call
    // throws or finds nothing to play.
    stop();
    auto primary = std::make_shared<AudioFileReader>(primaryPath);
    const double rate = primary->sampleRate();
    // Output is mono or stereo: a six-channel primary file plays through two channels.
    const int outChannels = std::min(primary->channelCount(), 2);
    // Written as a negation so that a NaN rate is rejected too.
    if (!(rate > 0) || outChannels < 1)
        return;

    TranscriptBlockList kept;
    for (const TranscriptBlock& b : blocks)
        if (!b.isDeleted && b.end - b.start > kMinBlockLength)
            kept.append(b);

    double origin = 0;
    if (startBlockID) {
        const auto at = std::find_if(kept.begin(), kept.end(),
            [&](const TranscriptBlock& b) { return b.id == *startBlockID; });
        if (at != kept.end()) {
            // Timeline time before the start point: kept blocks of 4 s and 6 s ahead of it and an
            // offset of 1.5 s give an origin of 11.5 s.
            for (auto it = kept.begin(); it != at; ++it)
                origin += std::max(0.0, it->end - it->start);
            if (startOffset > 0 && startOffset < std::max(0.0, at->end - at->start) - kOffsetMargin)
                origin += startOffset;
            kept.erase(kept.begin(), at);
        }
    }
    if (kept.isEmpty())
        return;

    m_schedule.clear();
    // Keyed by path, so blocks from the same file share one open reader.
    std::map<QString, std::shared_ptr<AudioFileReader>> files { { primaryPath, primary } };
    QList<Segment> segments;
    double t = 0;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const TranscriptBlock& block = kept[i];
        QString path = primaryPath;
        if (block.sourceFileName && !audioFolder.isEmpty()) {
            const auto child = AppPaths::childPath(audioFolder, *block.sourceFileName);
            if (!child)
                continue;
            path = *child;
        }
        auto file = files.find(path);
        if (file == files.end()) {
            try {
                file = files.emplace(path, std::make_shared<AudioFileReader>(path)).first;
            } catch (...) {
                // A block whose file cannot be opened is left out; t does not advance, so the next
                // block follows directly.
                continue;
            }
        }
        const AudioFileReader& reader = *file->second;
        const double sr = reader.sampleRate();
        double s = block.start;
        const double length = block.end - block.start;
        if (i == 0 && startOffset > 0 && startOffset < length - kOffsetMargin)
            s = block.start + startOffset;
        // Seconds become frames: at 44100 Hz a start of 2 s is frame 88200. A start past the end
        // of the file clamps to its length, leaves a count of 0 and drops the block.
        const qint64 first = std::clamp<qint64>(qint64(sr * s), 0, reader.frameCount());
        const qint64 count = std::min(reader.frameCount() - first, qint64(sr * (block.end - s)));
        if (count <= 0)
            continue;
        segments.append({ first, count, path, !block.sourceFileName.has_value(), block.id });
        // Appended together with the segment so both lists keep the same order. Blocks of 3 s and
        // 2 s start at 0 and 3, counted from the start of this play, not of the timeline.
        m_schedule.append({ block, t, s });
        t += block.end - s;
    }
    if (segments.isEmpty())
        return;

    // The device is opened for each play and released at stop (see stop()).
    PlaybackOutput& output = *m_output;
    output.ring = std::make_unique<SampleRing>(outChannels, kChunkFrames * kPrefillChunks);
    output.context.ring = output.ring.get();
    output.stream = std::make_unique<AudioOutputStream>(
        outChannels, rate, &OutputContext::render, &output.context);

    PlaybackFeed::Install install;
    install.files = std::move(files);
    install.segments = segments;
    install.outChannels = outChannels;
    install.outRate = rate;
    install.providers = providers;
    install.audioFolder = audioFolder;
    install.outputOrigin = origin;
    install.ring = output.ring.get();
    quint64 generation = 0;
    // Blocks until the feed is ready, because the lambda uses locals by reference and the stream
    // may read the ring as soon as it starts.
    QMetaObject::invokeMethod(
        m_feed, [&] { generation = m_feed->install(std::move(install)); },
        Qt::BlockingQueuedConnection);
    m_outputOrigin = origin;

    // Until the first chunk arrives, render outputs silence. If this throws, the playing flag, the
    // elapsed timer and the tick timer are still off.
    output.stream->start();
    m_started.start();
    setPlaying(true);
    QPointer<PlaybackFeed> feed(m_feed);
    // Queued, not blocking, so the main thread does not wait while the first chunks are read and
    // mixed.
    QMetaObject::invokeMethod(m_feed, [feed, generation] {
        if (feed)
            feed->prefill(generation);
    });
    m_timer->start();
}

// Also runs when nothing plays, from play and the destructor. The callback ends first, then the
// feed lets go of the ring; the ring itself stays until the next play. The schedule, clock and
// current block keep their last values.
void PlaybackEngine::stop()
{
    m_timer->stop();
    // Closing the stream aborts it (queued output is dropped, the main thread never
    // waits for it to play out) and releases the device, so device lists read while
    // stopped are fresh.
    m_output->stream.reset();
    QMetaObject::invokeMethod(
        m_feed, [this] { m_feed->reset(); }, Qt::BlockingQueuedConnection);
    m_started.invalidate();
    setPlaying(false);
}

void PlaybackEngine::setCurrentBlockID(const QString& blockID)
{
    if (m_currentBlockID == blockID)
        return;
    m_currentBlockID = blockID;
    Q_EMIT currentBlockIDChanged();
}

void PlaybackEngine::tick()
{
    if (!m_started.isValid() || m_schedule.isEmpty())
        return;
    const double elapsed = double(m_started.nsecsElapsed()) / 1e9;
    qsizetype index = -1;
    // Starts ascend, so the last match is the block now due: with starts 0, 3 and 5 and 3.4 s
    // elapsed, that is index 1, 0.4 s in.
    for (qsizetype i = 0; i < m_schedule.size(); ++i)
        if (m_schedule[i].outputStart <= elapsed)
            index = i;
    if (index < 0)
        return;
    const ScheduleEntry& entry = m_schedule[index];
    double into = elapsed - entry.outputStart;
    // Measured from sourceStart, so a first block entered at an offset counts only its remaining
    // part.
    const double len = entry.block.end - entry.sourceStart;
    // Entries follow without gaps, so passing len means the end was reached, or rounding at an
    // inner boundary, where the position is held at the block's end.
    if (into > len) {
        if (entry.block.id == m_schedule.last().block.id) {
            stop();
            return;
        }
        into = len;
    }
    // With sourceStart 20, outputStart 3, origin 11.5 and 3.4 s elapsed, the source time is 20.4
    // and the output time 14.9.
    m_clock.setTimes(
        entry.sourceStart + into, m_outputOrigin + std::min(entry.outputStart + len, elapsed));
    if (m_currentBlockID != entry.block.id) {
        m_currentBlockID = entry.block.id;
        Q_EMIT currentBlockIDChanged();
    }
}
