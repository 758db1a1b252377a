#include "platform/media/FramePlayer.h"

#include "platform/media/VideoReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace media
{

namespace
{

// Frames change at most 60 times a second on screen; the worker drops what it cannot keep up with.
constexpr int kTickMs = 15;

struct Request {
    quint64 serial = 0;
    QString path;
    double time = 0;
    QSize size;
};

} // namespace

struct FramePlayer::Worker {
    FramePlayer* owner = nullptr;
    std::mutex mutex;
    std::condition_variable wake;
    Request pending;
    bool stopping = false;
    std::thread thread;

    // Owned by the worker thread alone.
    std::unique_ptr<VideoReader> reader;
    QString openedPath;
    bool opened = false;
    qint64 lastSourceKey = 0;
    QImage lastUpright;

    void run()
    {
        quint64 done = 0;
        for (;;) {
            Request job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return stopping || pending.serial != done; });
                if (stopping)
                    return;
                job = pending;
            }
            done = job.serial;
            serve(job);
        }
    }

    void serve(const Request& job)
    {
        if (!opened || job.path != openedPath) {
            reader.reset();
            lastUpright = QImage();
            lastSourceKey = 0;
            openedPath = job.path;
            opened = true;
            if (!job.path.isEmpty()) {
                try {
                    reader = std::make_unique<VideoReader>(job.path);
                } catch (const std::exception&) {
                    reader.reset(); // unreadable: the picture stays empty
                }
            }
        }
        QImage upright;
        QSize display;
        double duration = 0;
        if (reader) {
            const int rotation = reader->rotation();
            const bool sideways = rotation == 90 || rotation == 270;
            const QSize stored = reader->size();
            display = sideways ? stored.transposed() : stored;
            duration = reader->durationSeconds();
            const QSize asked = job.size.isEmpty() ? display : job.size;
            reader->setOutputSize(sideways ? asked.transposed() : asked);
            QImage frame;
            try {
                frame = reader->frameAt(std::max(0.0, job.time));
            } catch (const std::exception&) {
                frame = QImage();
            }
            if (rotation == 0 || frame.isNull()) {
                upright = frame;
            } else if (frame.cacheKey() == lastSourceKey) {
                upright = lastUpright;
            } else {
                upright = frame.transformed(QTransform().rotate(rotation));
                lastSourceKey = frame.cacheKey();
                lastUpright = upright;
            }
        }
        QMetaObject::invokeMethod(
            owner,
            [owner = owner, serial = job.serial, upright, time = job.time, display, duration] {
                owner->deliver(serial, upright, time, display, duration);
            },
            Qt::QueuedConnection);
    }
};

FramePlayer::FramePlayer(QObject* parent)
    : FrameSource(parent)
    , m_worker(std::make_unique<Worker>())
{
    m_worker->owner = this;
    m_worker->thread = std::thread([w = m_worker.get()] { w->run(); });
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &FramePlayer::request);
}

FramePlayer::~FramePlayer()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    m_worker->wake.notify_one();
    m_worker->thread.join();
}

void FramePlayer::setFile(const QString& path)
{
    m_path = path;
    m_duration = 0;
    m_anchor = 0;
    m_sinceAnchor.restart();
    m_frame = QImage();
    m_frameTime = -1;
    if (!m_displaySize.isEmpty()) {
        m_displaySize = QSize();
        Q_EMIT displaySizeChanged();
    }
    Q_EMIT frameChanged();
    request();
    m_pathSerial = m_serial;
}

void FramePlayer::play()
{
    if (m_playing)
        return;
    m_anchor = currentTime();
    m_sinceAnchor.restart();
    m_playing = true;
    m_tick.start();
}

void FramePlayer::pause()
{
    if (!m_playing)
        return;
    m_anchor = currentTime();
    m_playing = false;
    m_tick.stop();
    request();
}

void FramePlayer::seek(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    m_anchor = std::max(0.0, seconds);
    m_sinceAnchor.restart();
    request();
}

double FramePlayer::currentTime() const
{
    double t = m_anchor;
    if (m_playing && m_sinceAnchor.isValid())
        t += double(m_sinceAnchor.nsecsElapsed()) / 1e9;
    if (m_duration > 0)
        t = std::min(t, m_duration);
    return t;
}

void FramePlayer::setFrameSize(const QSize& pixels)
{
    if (pixels == m_frameSize)
        return;
    m_frameSize = pixels;
    request();
}

bool FramePlayer::waitForFrame(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (m_answered < m_serial) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

void FramePlayer::request()
{
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->pending = Request { ++m_serial, m_path, currentTime(), m_frameSize };
    }
    m_worker->wake.notify_one();
}

void FramePlayer::deliver(
    quint64 serial, const QImage& frame, double time, QSize displaySize, double duration)
{
    m_answered = std::max(m_answered, serial);
    // An answer for the file before the last setFile() is stale.
    if (serial < m_pathSerial)
        return;
    m_duration = duration;
    if (displaySize != m_displaySize) {
        m_displaySize = displaySize;
        Q_EMIT displaySizeChanged();
    }
    m_frameTime = frame.isNull() ? -1 : time;
    if (frame.cacheKey() == m_frame.cacheKey() && !frame.isNull())
        return;
    m_frame = frame;
    Q_EMIT frameChanged();
}

} // namespace media
