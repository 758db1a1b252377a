/*
 * Moves whole audio files to and from one float vector per channel, with write() and read() as the
 * two ends and sine() and noise() as sources of samples. The first channel sets the frame count,
 * so write() needs at least one channel and the others at least as long. Float32 is the default
 * encoding, so samples are not rounded to integer steps on the way.
 */
#pragma once

#include "platform/AudioFileFormat.h"
#include "platform/AudioFileReader.h"
#include "platform/AudioFileWriter.h"

#include <QString>

#include <cmath>
#include <random>
#include <vector>

// Small audio files written from sample arrays, for tests that need exact content.
namespace testaudio
{

using Channels = std::vector<std::vector<float>>;

inline void write(const QString& path, const Channels& channels, double sampleRate = 48000,
    AudioFileFormat::Encoding encoding = AudioFileFormat::Encoding::Float32)
{
    AudioFileFormat format = AudioFileFormat::wav24(sampleRate, int(channels.size()));
    format.encoding = encoding;
    AudioFileWriter writer(path, format);
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back(c.data());
    writer.write(pointers.data(), qint64(channels.front().size()));
    writer.close();
}

inline Channels read(const QString& path)
{
    AudioFileReader reader(path);
    Channels out(size_t(reader.channelCount()), std::vector<float>(size_t(reader.frameCount())));
    std::vector<float*> pointers;
    for (auto& c : out)
        pointers.push_back(c.data());
    qint64 done = 0;
    // The reader may return fewer frames than asked for, so the pointers advance by what has
    // arrived. If it stops early, the remaining samples stay zero.
    while (done < reader.frameCount()) {
        std::vector<float*> at;
        for (float* p : pointers)
            at.push_back(p + done);
        const qint64 n = reader.read(at.data(), reader.frameCount() - done);
        if (n <= 0)
            break;
        done += n;
    }
    return out;
}

inline std::vector<float> sine(
    qint64 frames, double frequency, double amplitude, double sampleRate = 48000)
{
    std::vector<float> out(static_cast<size_t>(frames));
    for (qint64 i = 0; i < frames; ++i)
        out[size_t(i)] = float(amplitude * std::sin(2 * M_PI * frequency * double(i) / sampleRate));
    return out;
}

inline std::vector<float> noise(qint64 frames, double amplitude, unsigned seed = 7)
{
    // A fixed seed repeats the same samples on each run.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> out(static_cast<size_t>(frames));
    for (float& s : out)
        s = float(amplitude) * dist(gen);
    return out;
}

} // namespace testaudio
