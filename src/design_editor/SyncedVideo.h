#pragma once

#include "model/VideoTrack.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class PlaybackClock;
class PlaybackEngine;

namespace media
{
class FrameSource;
}

// Keeps one muted movie of the project in step with audio playback: loads the
// track's file from the package's "Video" folder when its name changes, plays and
// pauses with the engine, and seeks when the clock moves (every change while paused,
// only on a drift above 0.3 s while playing). Paints nothing: views and the design
// canvas draw its frames. Main thread.
class SyncedVideo final : public QObject
{
    Q_OBJECT
public:
    // What it drives; the program's is a media::FramePlayer, tests give a fake.
    class Player
    {
    public:
        virtual ~Player() = default;
        // A local file; empty: nothing to show.
        virtual void load(const QString& path) = 0;
        virtual void play() = 0;
        virtual void pause() = 0;
        virtual double currentTime() const = 0;
        // Lands within 1/30 s of seconds.
        virtual void seek(double seconds) = 0;
        // Its pictures, when it has any.
        virtual media::FrameSource* frames() { return nullptr; }
    };

    static constexpr double kDriftSeconds = 0.3;

    SyncedVideo(PlaybackEngine& engine, PlaybackClock& clock, QObject* parent = nullptr);
    SyncedVideo(PlaybackEngine& engine, PlaybackClock& clock, std::unique_ptr<Player> player,
        QObject* parent = nullptr);
    ~SyncedVideo() override;

    // The saved package; empty while it has never been saved.
    void setDocumentPath(const QString& documentPath);
    // The track shown; a new file name loads it, a new offset counts from the next sync.
    void setVideo(const std::optional<VideoTrack>& video);
    const std::optional<VideoTrack>& video() const { return m_video; }
    // On screen or not: showing loads what is pending; hiding pauses the movie.
    void setActive(bool active);

    const std::optional<QString>& loadedFileName() const { return m_loadedFileName; }
    media::FrameSource* frames() const { return m_player->frames(); }
    Player& player() { return *m_player; }

    void load();
    void sync(bool forced);

private:
    void playingChanged(bool playing);

    PlaybackClock& m_clock;
    std::unique_ptr<Player> m_player;
    QString m_documentPath;
    std::optional<VideoTrack> m_video;
    std::optional<QString> m_loadedFileName;
    bool m_playing = false;
    bool m_active = true;
};
