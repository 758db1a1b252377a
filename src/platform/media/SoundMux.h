#pragma once

#include <QString>

#include <functional>

namespace media
{

// Failures of muxSound: QuiltraError of domain "Media" with these codes (1 and 2 as
// VideoReader's), or the sound file's own reading error.
enum class MuxError { notMedia = 1, noVideo = 2, cannotStart = 40, noSound = 41, writeFailed = 42 };

// Lays a sound file under the first video stream of a movie: the pictures are copied
// as they are, the sound is encoded as AAC at 48 kHz stereo (the first two channels;
// mono is doubled) and cut to the movie's length, or padded with silence when it is
// shorter. The movie index is placed at the start of the file. The result is written
// beside output and moved over it only when complete, so a failure leaves any earlier
// file in place and no partial one. onProgress gets the fraction of the pictures
// written, first 0, then at most every 150 ms, never 1. Synchronous: run on a worker.
void muxSound(const QString& videoPath, const QString& audioPath, const QString& output,
    int audioBitRate, const std::function<void(double)>& onProgress = {});

} // namespace media
