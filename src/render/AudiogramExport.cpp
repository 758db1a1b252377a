#include "render/AudiogramExport.h"

#include "platform/AppPaths.h"
#include "platform/AudioFileReader.h"
#include "platform/media/SoundMux.h"
#include "render/VideoExportEngine.h"

namespace Audiogram
{

namespace
{

// A stream copy of the pictures stands for the highest-quality preset; the sound at
// the export's high setting.
constexpr int kAudioBitRate = 256000;

} // namespace

double audiogramRenderProgress(double p)
{
    return p * 0.7;
}

double audiogramMuxProgress(double p)
{
    return 0.7 + 0.3 * p;
}

void mux(const QString& video, const QString& audio, const QString& to,
    const std::function<void(double)>& onProgress)
{
    try {
        media::muxSound(video, audio, to, kAudioBitRate, onProgress);
    } catch (const QuiltraError& e) {
        if (e.domain() != QStringLiteral("Media"))
            throw;
        switch (media::MuxError(e.code())) {
        case media::MuxError::noVideo:
            throw audiogramError(8);
        case media::MuxError::cannotStart:
            throw audiogramError(9);
        case media::MuxError::noSound:
            throw audiogramError(4);
        case media::MuxError::notMedia:
        case media::MuxError::writeFailed:
            break;
        }
        throw;
    }
}

void exportAudiogram(const QString& audio, const QString& output, const QString& title,
    const TelopStyle& captionStyle, const QList<AudiogramCaption>& captions,
    const std::function<void(double)>& onProgress)
{
    double duration = 0;
    {
        const AudioFileReader reader(audio);
        duration = reader.sampleRate() > 0 ? double(reader.frameCount()) / reader.sampleRate() : 0;
    }
    if (duration <= 0.1)
        throw audiogramError(1);
    const QList<float> levels = audiogramLevels(audio, kLevelsPerSecond);
    const QString silent
        = AppPaths::tempFile(QStringLiteral("audiogram-video-"), QStringLiteral("mp4"));

    AudiogramLook look;
    look.aspect = VideoExportOptions::Aspect::Portrait;
    look.title = title;
    look.captionStyle = captionStyle;
    look.captions = captions;
    try {
        renderAudiogram(silent, 30, 1080, 1920, duration, levels, look, [&](double p) {
            if (onProgress)
                onProgress(audiogramRenderProgress(p));
        });
        mux(silent, audio, output, [&](double p) {
            if (onProgress)
                onProgress(audiogramMuxProgress(p));
        });
    } catch (...) {
        VideoExportEngine::removeFileIfPresent(silent);
        throw;
    }
    VideoExportEngine::removeFileIfPresent(silent);
}

} // namespace Audiogram
