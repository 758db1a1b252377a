#pragma once

#include "audio/LatestValue.h"

#include <QObject>

#include <memory>

class AudioBuffer;
class AudioOutputStream;
class QTimer;

// Plays one finished sticker mix once from its start on the default output and
// keeps a clock for the playhead. The device thread reads only the immutable buffer
// and publishes how far it got; a 0.03 s timer on the main thread turns that into
// currentTime. Main thread.
class StickerPreviewPlayer final : public QObject
{
    Q_OBJECT
public:
    explicit StickerPreviewPlayer(QObject* parent = nullptr);
    ~StickerPreviewPlayer() override;

    bool isPlaying() const { return m_isPlaying; }
    // Seconds played of the current mix, never more than duration().
    double currentTime() const { return m_currentTime; }
    // Length of the mix last given to play().
    double duration() const { return m_duration; }

    // Plays the mix (44.1 kHz stereo) once. When the output cannot start nothing
    // plays and nothing is reported.
    void play(std::shared_ptr<const AudioBuffer> buffer);
    // Stops at once and moves the clock to the mix's end; harmless when idle.
    void stop();
    // The clock tick.
    void updateTime();

Q_SIGNALS:
    void changed();

private:
    struct Feed {
        const AudioBuffer* buffer = nullptr; // set while the device is stopped
        qint64 position = 0; // device thread only
        LatestValue<qint64> played { 0 };
        LatestValue<bool> finished { false };
    };
    static void render(
        void* context, float* const* channels, int channelCount, unsigned long frames);
    void setCurrentTime(double seconds);

    bool m_isPlaying = false;
    double m_currentTime = 0;
    double m_duration = 0;
    std::shared_ptr<const AudioBuffer> m_buffer; // outlives every render call
    Feed m_feed;
    std::unique_ptr<AudioOutputStream> m_output;
    QTimer* m_timer = nullptr;
};
