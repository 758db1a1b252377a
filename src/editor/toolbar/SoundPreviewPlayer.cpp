#include "editor/toolbar/SoundPreviewPlayer.h"

#include "library/SoundPresetLibrary.h"
#include "platform/AppPaths.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileErrors.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioOutputStream.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace
{

// One decoded file and the play position the device callback advances.
struct PreviewVoice {
    AudioBuffer samples;
    qint64 frames = 0;
    std::atomic<qint64> position { 0 };

    static void render(
        void* context, float* const* channels, int channelCount, unsigned long frames)
    {
        auto* voice = static_cast<PreviewVoice*>(context);
        const qint64 at = voice->position.load(std::memory_order_relaxed);
        const qint64 n = std::clamp<qint64>(voice->frames - at, 0, qint64(frames));
        const int have = voice->samples.channelCount();
        for (int c = 0; c < channelCount; ++c) {
            // A mono file sounds on every channel.
            const float* from = voice->samples.channel(std::min(c, have - 1)) + at;
            std::copy(from, from + n, channels[c]);
            std::fill(channels[c] + n, channels[c] + frames, 0.0f);
        }
        voice->position.store(at + n, std::memory_order_relaxed);
    }
};

// Reads a whole file into a voice; on a worker.
std::shared_ptr<PreviewVoice> decodeVoice(const QString& path)
{
    AudioFileReader reader(path);
    auto voice = std::make_shared<PreviewVoice>();
    voice->samples = AudioBuffer(
        reader.channelCount(), std::max<qint64>(reader.frameCount(), 1), reader.sampleRate());
    voice->frames = reader.read(voice->samples, reader.frameCount());
    return voice;
}

class DevicePreviewOutput final : public SoundPreviewOutput
{
public:
    // The length comes from the file's header at once; the samples are decoded on a
    // worker (a long music file would hold the window) and sound once they are in.
    double play(const QString& path) override
    {
        stop();
        const double seconds = [&] {
            AudioFileReader header(path);
            return double(header.frameCount()) / header.sampleRate();
        }();
        const quint64 request = m_request;
        QtConcurrent::run([path] {
            return decodeVoice(path);
        }).then(&m_context, [this, request](QFuture<std::shared_ptr<PreviewVoice>> done) {
            std::shared_ptr<PreviewVoice> voice;
            try {
                voice = done.result();
            } catch (...) {
                return; // a file that stopped reading plays nothing
            }
            if (request == m_request)
                start(std::move(voice));
        });
        return seconds;
    }

    void stop() override
    {
        ++m_request; // a decode still running starts nothing
        // The stream goes first: the callback must never see a released voice.
        if (m_stream)
            m_stream->stop();
        m_stream.reset();
        m_voice.reset();
    }

    ~DevicePreviewOutput() override { stop(); }

private:
    void start(std::shared_ptr<PreviewVoice> voice)
    {
        const int channels = std::min(voice->samples.channelCount(), 2);
        try {
            auto stream = std::make_unique<AudioOutputStream>(std::max(channels, 2),
                voice->samples.sampleRate(), &PreviewVoice::render, voice.get());
            stream->start();
            m_voice = std::move(voice);
            m_stream = std::move(stream);
        } catch (const std::exception&) {
            // No device: the preview stays silent, as a failed start always has.
        }
    }

    QObject m_context; // continuations die with the output
    quint64 m_request = 0;
    std::shared_ptr<PreviewVoice> m_voice;
    std::unique_ptr<AudioOutputStream> m_stream;
};

} // namespace

std::unique_ptr<SoundPreviewOutput> makeDeviceSoundPreviewOutput()
{
    return std::make_unique<DevicePreviewOutput>();
}

SoundPreviewPlayer::SoundPreviewPlayer(std::unique_ptr<SoundPreviewOutput> output, QObject* parent)
    : QObject(parent)
    , m_output(std::move(output))
{
}

SoundPreviewPlayer::~SoundPreviewPlayer()
{
    m_output->stop();
}

void SoundPreviewPlayer::setPlayingID(std::optional<QString> id)
{
    if (m_playingID == id)
        return;
    m_playingID = std::move(id);
    Q_EMIT playingIDChanged();
}

void SoundPreviewPlayer::toggle(const SoundPreset& preset)
{
    if (m_playingID == preset.id) {
        stop();
        return;
    }
    double seconds = 0;
    try {
        const std::optional<QString> path
            = AppPaths::childPath(soundPresetsDirectory(), preset.fileName);
        if (!path)
            throw audiofile::openError(preset.fileName);
        seconds = m_output->play(*path);
    } catch (const std::exception&) {
        // The earlier preview, if any, is gone with the failed start.
        m_output->stop();
        setPlayingID(std::nullopt);
        return;
    }
    setPlayingID(preset.id);
    const int delayMs = int(std::ceil((seconds + kEndSlackSeconds) * 1000.0));
    QTimer::singleShot(delayMs, this, [this, id = preset.id] {
        if (m_playingID == id)
            setPlayingID(std::nullopt);
    });
}

void SoundPreviewPlayer::stop()
{
    m_output->stop();
    setPlayingID(std::nullopt);
}
