#pragma once

#include <QString>

// What an audio file holds on disk: container, sample encoding, rate, channels
// and (for compressed files) bit rate. Readers report it; writers take it.
struct AudioFileFormat {
    enum class Container { Wav, Aiff, Caf, M4a, Other };
    enum class Encoding { Pcm16, Pcm24, Pcm32, Float32, Float64, Aac, Other };

    Container container = Container::Wav;
    Encoding encoding = Encoding::Pcm24;
    double sampleRate = 48000.0;
    int channelCount = 2;
    int bitRate = 0; // bits per second; compressed encodings only

    static AudioFileFormat wav24(double sampleRate, int channelCount);
    static AudioFileFormat wav16(double sampleRate, int channelCount);
    static AudioFileFormat wavFloat(double sampleRate, int channelCount);
    static AudioFileFormat m4aAac(double sampleRate, int channelCount, int bitRate);

    bool isPcm() const;
    // True when AudioFileWriter can write this container and encoding.
    bool isWritable() const;
};
