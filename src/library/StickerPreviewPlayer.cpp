/*
 * Plays one mix through an output stream and reports the playing time. play() puts the buffer in
 * m_feed, render() copies frames out of it for the stream, and a timer polls the atomic progress
 * values to update the time and notice the end. The stream must be stopped before the feed is
 * changed.
 */
#include "library/StickerPreviewPlayer.h"

#include "library/StickerMixdown.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioOutputStream.h"
#include "platform/QuiltraError.h"

#include <QTimer>

#include <algorithm>

namespace
{
constexpr int kClockIntervalMs = 30;
} // namespace

StickerPreviewPlayer::StickerPreviewPlayer(QObject* parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kClockIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &StickerPreviewPlayer::updateTime);
}

StickerPreviewPlayer::~StickerPreviewPlayer()
{
    // The stream holds a raw pointer to m_feed, so it has to stop before the members are
    // destroyed.
    if (m_output)
        m_output->stop();
}

void StickerPreviewPlayer::render(
    void* context, float* const* channels, int channelCount, unsigned long frames)
{
    auto* feed = static_cast<Feed*>(context);
    const AudioBuffer* buffer = feed->buffer;
    const qint64 left = buffer ? buffer->frameLength() - feed->position : 0;
    // With 1000 frames left and 512 asked for, the first call copies 512; the second copies 488,
    // adds 24 of silence and sets finished. An exact fit sets it only on the following call.
    const qint64 n = std::clamp<qint64>(left, 0, qint64(frames));
    for (int c = 0; c < channelCount; ++c) {
        if (buffer && c < buffer->channelCount())
            std::copy_n(buffer->channel(c) + feed->position, n, channels[c]);
        else
            std::fill_n(channels[c], n, 0.0f);
        std::fill(channels[c] + n, channels[c] + frames, 0.0f);
    }
    feed->position += n;
    feed->played.store(feed->position);
    if (n < qint64(frames))
        feed->finished.store(true);
}

void StickerPreviewPlayer::play(std::shared_ptr<const AudioBuffer> buffer)
{
    // Ends the callbacks first, since the buffer pointer and position replaced below are not
    // atomic.
    stop();
    if (!buffer || buffer->sampleRate() <= 0)
        return;
    try {
        // Opened once: every mix has the same format.
        if (!m_output)
            m_output = std::make_unique<AudioOutputStream>(
                kStickerMixChannels, kStickerMixRate, &StickerPreviewPlayer::render, &m_feed);
        // Holding the shared pointer keeps the samples alive for the raw pointer in the feed.
        m_buffer = std::move(buffer);
        m_duration = double(m_buffer->frameLength()) / m_buffer->sampleRate();
        m_feed.buffer = m_buffer.get();
        m_feed.position = 0;
        m_feed.played.store(0);
        m_feed.finished.store(false);
        // Started last, once the feed is complete, because render() may run from here on.
        m_output->start();
    } catch (const QuiltraError&) {
        // No output to play on: the preview stays idle without a word.
        Q_EMIT changed();
        return;
    }
    m_isPlaying = true;
    m_currentTime = 0;
    m_timer->start();
    Q_EMIT changed();
}

void StickerPreviewPlayer::stop()
{
    m_timer->stop();
    if (m_output && m_output->isRunning())
        m_output->stop();
    // Stopping an idle player sends no signal.
    if (!m_isPlaying)
        return;
    m_isPlaying = false;
    // The stopped mix counts as played out, as at its natural end.
    m_currentTime = m_duration;
    Q_EMIT changed();
}

void StickerPreviewPlayer::updateTime()
{
    if (!m_isPlaying)
        return;
    if (m_feed.finished.load()) {
        stop();
        return;
    }
    // Counts frames handed to the stream: 66150 of them make 1.5 s.
    setCurrentTime(double(m_feed.played.load()) / kStickerMixRate);
}

void StickerPreviewPlayer::setCurrentTime(double seconds)
{
    const double clamped = std::min(seconds, m_duration);
    // A poll that finds no progress sends no signal.
    if (clamped == m_currentTime)
        return;
    m_currentTime = clamped;
    Q_EMIT changed();
}
