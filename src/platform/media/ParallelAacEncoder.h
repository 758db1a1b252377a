#pragma once

#include <QString>

namespace media
{

struct ParallelAacSettings {
    int bitRate = 192000;
    float gain = 1.0f; // applied before the encoder, which then clips to ±1
    int threads = 0; // 0: the processors
    // Length of the stretches the encoders share out, and the sound each hears before
    // and after its stretch, in frames of 1024 samples.
    int stretchFrames = 4096;
    int contextFrames = 32;
};

// Encodes a PCM file (anything AudioFileReader opens) as AAC in an M4A file at output,
// as AudioFileWriter does (native encoder, no noise substitution, exact length), but
// on several threads: the programme is cut into stretches, each encoded by its own
// encoder that also hears contextFrames of sound on both sides, so every packet kept
// was made with the sound around it and the decoder's overlap joins them. Packets are
// written in order; memory stays bounded by a few stretches in flight. Throws
// QuiltraError (the reader's, or domain "Media" code 12) on failure; output is then
// incomplete and the caller removes it.
void encodeAacInParallel(
    const QString& pcmPath, const QString& output, const ParallelAacSettings& settings);

} // namespace media
