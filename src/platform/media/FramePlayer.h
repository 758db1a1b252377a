#pragma once

#include "platform/media/FrameSource.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>

namespace media
{

// One muted movie shown as pictures: play, pause and seek like a media player,
// while a worker thread decodes the frame of the current time and scales it (with
// libswscale) to the size the painter asked for. Requests coalesce: the worker always
// takes the latest one, so a slow decode drops frames instead of falling behind.
// Main thread; decoding on its own thread.
class FramePlayer final : public FrameSource
{
    Q_OBJECT
public:
    explicit FramePlayer(QObject* parent = nullptr);
    ~FramePlayer() override;
    FramePlayer(const FramePlayer&) = delete;
    FramePlayer& operator=(const FramePlayer&) = delete;

    // Replaces the movie (a local file; empty: none) and goes to its start, keeping
    // the play state. A file that cannot be read leaves the picture empty.
    void setFile(const QString& path);
    const QString& file() const { return m_path; }

    void play();
    void pause();
    bool isPlaying() const { return m_playing; }
    // Goes to seconds of the movie's time; the frame shown is the one on screen then
    // (exact to the frame, so well within 1/30 s).
    void seek(double seconds);
    // Where the movie is: the last seek plus the time played since, held at the end.
    double currentTime() const;
    // The movie's length; 0 until read or when unknown.
    double durationSeconds() const { return m_duration; }
    // Movie time of currentFrame(); negative while there is none.
    double frameTime() const { return m_frameTime; }

    QImage currentFrame() const override { return m_frame; }
    QSize displaySize() const override { return m_displaySize; }
    void setFrameSize(const QSize& pixels) override;

    // Blocks until the worker has answered every request made so far (tests, benchmarks).
    bool waitForFrame(int timeoutMs = 5000);

private:
    struct Worker;

    void request();
    void deliver(quint64 serial, const QImage& frame, double time, QSize displaySize,
        double duration);

    std::unique_ptr<Worker> m_worker;
    QString m_path;
    QSize m_frameSize;
    bool m_playing = false;
    double m_anchor = 0; // movie time at the last seek or play
    QElapsedTimer m_sinceAnchor;
    double m_duration = 0;
    QImage m_frame;
    double m_frameTime = -1;
    QSize m_displaySize;
    quint64 m_serial = 0;
    quint64 m_answered = 0;
    quint64 m_pathSerial = 0;
    QTimer m_tick;
};

} // namespace media
