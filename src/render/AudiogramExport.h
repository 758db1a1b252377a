#pragma once

#include "render/Audiogram.h"

#include <QString>

#include <functional>

// Finishing an audiogram: the sound laid under the rendered pictures, and the whole
// export from a sound file to one MPEG-4 file. Synchronous: run on a worker.
namespace Audiogram
{

// Rendering fills 0…0.7 of an export's progress, muxing 0.7…1.
double audiogramRenderProgress(double p);
double audiogramMuxProgress(double p);

// Copies video's pictures and encodes audio (AAC 48 kHz stereo) cut to their length
// into to; an earlier file there is replaced only by a complete one. Progress every
// 150 ms, never 1. Throws audiogramError 8 when video has no pictures, 9 when the
// file cannot be started, 4 when the sound cannot be carried, or the reading and
// writing errors.
void mux(const QString& video, const QString& audio, const QString& to,
    const std::function<void(double)>& onProgress = {});

// The whole export: levels of the sound, the pictures rendered at 30 fps 1080 × 1920
// into "audiogram-video-<UUID>.mp4" in the private temporary folder (always deleted),
// then muxed into output. Throws audiogramError 1 for a sound of 0.1 s or less, or the
// errors of the steps. Progress as audiogramRenderProgress / audiogramMuxProgress.
void exportAudiogram(const QString& audio, const QString& output, const QString& title,
    const TelopStyle& captionStyle, const QList<AudiogramCaption>& captions,
    const std::function<void(double)>& onProgress = {});

} // namespace Audiogram
