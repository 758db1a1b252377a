#pragma once

#include "library/StickerLayer.h"
#include "platform/AudioBuffer.h"

#include <QList>
#include <QString>

#include <optional>

// The sticker studio's audio-file work: measuring, loading into the mix format,
// mixing the layers and writing the mix as WAV. Whole files in memory, synchronous
// on the calling thread (stickers are seconds long).

// The mix format: 44.1 kHz stereo float.
inline constexpr double kStickerMixRate = 44100.0;
inline constexpr int kStickerMixChannels = 2;
// Frame counts of a mix stay within an unsigned 32-bit number.
inline constexpr qint64 kStickerMaxFrames = 0xFFFFFFFFLL;

// The file's length in seconds; 0 when it cannot be opened.
double audioFileDuration(const QString& path);

// The whole file at sampleRate with channelCount (1 or 2) channels: resampled when
// its rate differs, a mono file copied to both channels, a wider one keeps its first
// two. Nothing when the file cannot be read, is empty or cannot be converted.
std::optional<AudioBuffer> loadStickerLayerBuffer(const QString& path,
    double sampleRate = kStickerMixRate, int channelCount = kStickerMixChannels);

// The sum of the unmuted layers, each at startTime (whole frames, never before 0)
// and its gain; scaled by 0.98 / peak when the peak exceeds 1. Layers that cannot be
// loaded are left out; nothing when no layer remains.
std::optional<AudioBuffer> mixStickerLayers(const QList<StickerLayer>& layers);

// Writes buffer as 24-bit stereo PCM WAV at its own rate, replacing path. Throws
// QuiltraError when the file cannot be written.
void writeStickerWAV(const AudioBuffer& buffer, const QString& path);
