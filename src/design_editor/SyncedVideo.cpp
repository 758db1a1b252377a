/*
 * Keeps a movie in step with the sound, which leads: the target position is the clock's source
 * time plus the track's offset. Play and pause follow the engine, and clock changes go to sync,
 * which seeks on each one while paused but only on drift while playing. A file is loaded only
 * while active and with a document path set; setting the path loads nothing by itself, so it has
 * to come before activation or a new video.
 */
#include "design_editor/SyncedVideo.h"

#include "audio/PlaybackClock.h"
#include "audio/PlaybackEngine.h"
#include "platform/AppPaths.h"
#include "platform/media/FramePlayer.h"

#include <QDir>

#include <cmath>

namespace
{

// Adapts media::FramePlayer to the Player interface; the second constructor accepts another
// implementation.
class FramePlayerControl final : public SyncedVideo::Player
{
public:
    void load(const QString& path) override { m_player.setFile(path); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    double currentTime() const override { return m_player.currentTime(); }
    void seek(double seconds) override { m_player.seek(seconds); }
    media::FrameSource* frames() override { return &m_player; }

private:
    media::FramePlayer m_player;
};

} // namespace

SyncedVideo::SyncedVideo(PlaybackEngine& engine, PlaybackClock& clock, QObject* parent)
    : SyncedVideo(engine, clock, std::make_unique<FramePlayerControl>(), parent)
{
}

SyncedVideo::SyncedVideo(
    PlaybackEngine& engine, PlaybackClock& clock, std::unique_ptr<Player> player, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_player(std::move(player))
    , m_playing(engine.isPlaying())
{
    connect(&engine, &PlaybackEngine::isPlayingChanged, this, &SyncedVideo::playingChanged);
    // While playing the movie runs by itself and is only pulled back when it drifts.
    connect(&clock, &PlaybackClock::sourceTimeChanged, this, [this] { sync(!m_playing); });
}

SyncedVideo::~SyncedVideo() = default;

void SyncedVideo::setDocumentPath(const QString& documentPath)
{
    m_documentPath = documentPath;
}

void SyncedVideo::setVideo(const std::optional<VideoTrack>& video)
{
    // Only the file name decides about loading; a changed offset alone takes effect at the next
    // sync.
    const bool newFile = (video ? std::optional(video->fileName) : std::nullopt)
        != (m_video ? std::optional(m_video->fileName) : std::nullopt);
    m_video = video;
    if (newFile && m_active)
        load();
}

void SyncedVideo::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (!active) {
        m_player->pause();
        return;
    }
    // Read before load, which overwrites m_loadedFileName. A newly loaded file is already started
    // and synced there, so only an earlier one needs it below.
    const bool loaded = m_video && m_loadedFileName == m_video->fileName;
    load();
    // Hiding paused the movie; shown again while the sound plays it must run with it.
    if (loaded && m_playing) {
        m_player->play();
        sync(true);
    }
}

void SyncedVideo::load()
{
    if (!m_video || m_loadedFileName == m_video->fileName || m_documentPath.isEmpty())
        return;
    // A stored name that is not one file name counts as a missing file: empty picture.
    const std::optional<QString> path = AppPaths::childPath(
        QDir(m_documentPath).filePath(QStringLiteral("Video")), m_video->fileName);
    m_player->load(path.value_or(QString()));
    m_loadedFileName = m_video->fileName;
    // A movie shown while the engine already plays joins in at once.
    if (m_playing)
        m_player->play();
    sync(true);
}

void SyncedVideo::sync(bool forced)
{
    if (!m_video)
        return;
    const double target = m_clock.sourceTime() + m_video->offset;
    // With an offset of -2 and a source time of 1.5 the target is -0.5, before the movie's start,
    // so no seek happens. The negated comparison also catches NaN.
    if (!(target >= 0) || !std::isfinite(target))
        return;
    if (forced || std::abs(m_player->currentTime() - target) > kDriftSeconds)
        m_player->seek(target);
}

void SyncedVideo::playingChanged(bool playing)
{
    m_playing = playing;
    if (playing)
        m_player->play();
    else
        m_player->pause();
    // Starting and stopping both align exactly, even when the drift is within kDriftSeconds.
    sync(true);
}
