#pragma once

#include "audio/PlaybackClock.h"
#include "audio/SnapshotSlot.h"
#include "model/BGMClip.h"
#include "model/ChannelStrip.h"
#include "model/PodProject.h"
#include "model/TranscriptBlock.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThread;
class QTimer;
class PlaybackFeed;
struct PlaybackOutput;

// What playback reads for every chunk. Called on the feed thread: they must read an
// immutable snapshot, never the document.
struct PlaybackProviders {
    std::function<std::optional<QList<ChannelStrip>>()> strips
        = [] { return std::optional<QList<ChannelStrip>>(); };
    std::function<double()> master = [] { return 1.0; };
    std::function<std::optional<QList<double>>(const QString& blockId)> blockGains
        = [](const QString&) { return std::optional<QList<double>>(); };
    std::function<QList<BGMClip>()> music = [] { return QList<BGMClip>(); };

    // Providers over the project the main thread publishes in slot.
    static PlaybackProviders fromSnapshot(std::shared_ptr<const SnapshotSlot<PodProject>> slot);
};

// Plays the edited timeline of a project: the kept blocks one after another, mixed
// live with the strips, block gains and master gain, with the music laid over it.
// Main-thread QObject; a feed thread reads the files and mixes chunks into a ring
// that the output callback drains. No pause: callers stop and play again.
class PlaybackEngine final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kChunkFrames = 24000;
    static constexpr int kPrefillChunks = 3;

    // One played block: a frame range of a source file.
    struct Segment {
        qint64 start = 0;
        qint64 count = 0;
        QString filePath;
        bool useStrips = true;
        QString blockID;
    };
    struct ScheduleEntry {
        TranscriptBlock block;
        double outputStart = 0;
        double sourceStart = 0;
    };
    // What the feed handed to the output, for observers (called on the feed thread).
    struct FeedRecord {
        quint64 generation = 0;
        int segmentIndex = 0;
        qint64 sourceFrame = 0;
        qint64 frames = 0;
        float peak = 0; // largest magnitude of the mixed chunk
    };

    explicit PlaybackEngine(QObject* parent = nullptr);
    ~PlaybackEngine() override;
    PlaybackEngine(const PlaybackEngine&) = delete;
    PlaybackEngine& operator=(const PlaybackEngine&) = delete;

    bool isPlaying() const { return m_isPlaying; }
    PlaybackClock& clock() { return m_clock; }
    const std::optional<QString>& currentBlockID() const { return m_currentBlockID; }
    const QList<ScheduleEntry>& schedule() const { return m_schedule; }
    double outputOrigin() const { return m_outputOrigin; }
    // The feed's current generation (read from the feed thread).
    quint64 generation() const;

    // Stops any playback and plays blocks from startBlockID (offset seconds into
    // it), or from the beginning. Throws QuiltraError when the primary file cannot be
    // opened or no output device can play; returns quietly when nothing is to play.
    void play(const QString& primaryPath, const TranscriptBlockList& blocks,
        const std::optional<QString>& startBlockID, double startOffset,
        const PlaybackProviders& providers, const QString& audioFolder = {});
    void stop();
    // The block shown as current; playback moves it on as it plays.
    void setCurrentBlockID(const QString& blockID);
    // Timer step: publishes the clock and current block, stops at the end.
    void tick();

    // Test and diagnostics hook, called on the feed thread for every chunk.
    void setFeedObserver(std::function<void(const FeedRecord&)> observer);

Q_SIGNALS:
    void isPlayingChanged(bool playing);
    void currentBlockIDChanged();

private:
    void setPlaying(bool playing);

    PlaybackClock m_clock;
    bool m_isPlaying = false;
    std::optional<QString> m_currentBlockID;
    QList<ScheduleEntry> m_schedule;
    double m_outputOrigin = 0;
    QElapsedTimer m_started;
    QTimer* m_timer = nullptr;
    QThread* m_feedThread = nullptr;
    PlaybackFeed* m_feed = nullptr;
    std::unique_ptr<PlaybackOutput> m_output;
};
