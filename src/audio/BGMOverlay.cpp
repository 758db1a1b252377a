/*
 * Mixing happens in two passes over one buffer. The first follows the peak of the existing audio
 * and leaves, for each frame, a value from 0 to 1 in m_presence. The second walks the clips, reads
 * the matching stretch of each file and adds it to the buffer, turned down by that value.
 * m_duckEnv carries over from call to call, so buffers of one timeline should arrive in playing
 * order for the ducking to run on smoothly.
 */
#include "audio/BGMOverlay.h"

#include "platform/AppPaths.h"
#include "platform/QuiltraError.h"

#include <algorithm>
#include <cmath>

BGMOverlay::BGMOverlay(QString audioDirectory) : m_audioDirectory(std::move(audioDirectory)) {}

BGMOverlay::~BGMOverlay() = default;

AudioFileReader* BGMOverlay::fileFor(const QString& fileName)
{
    if (auto it = m_files.find(fileName); it != m_files.end())
        return it->second.get();
    // A name that is not one plain component counts as a missing file.
    const auto path = AppPaths::childPath(m_audioDirectory, fileName);
    if (!path)
        return nullptr;
    try {
        auto reader = std::make_unique<AudioFileReader>(*path);
        AudioFileReader* raw = reader.get();
        m_files.emplace(fileName, std::move(reader));
        return raw;
    } catch (const QuiltraError&) {
        // A failed open is not stored in m_files, so the next call with this name tries the file
        // again.
        return nullptr;
    }
}

void BGMOverlay::mixBGM(AudioBuffer& buffer, qint64 frameCount, const QList<BGMClip>& clips,
                        double time, double sampleRate, float masterGain)
{
    // Returning here leaves m_duckEnv untouched, so the envelope does not advance while there are
    // no clips.
    if (frameCount < 1 || sampleRate <= 0 || clips.isEmpty() || buffer.isEmpty())
        return;
    const qint64 n = std::min(frameCount, buffer.frameCapacity());
    const int ch = buffer.channelCount();
    const double fs = sampleRate;

    if (qint64(m_presence.size()) < n)
        m_presence.assign(size_t(n), 0.0f);

    // The speech envelope is measured before any music goes in, so music never
    // ducks itself.
    const float attack = float(std::exp(-1.0 / (fs * 0.01)));
    // After 0.28 s of silence the envelope has fallen to about 37 % of its value; the attack uses
    // 0.01 s, so music drops quickly when speech starts and returns slowly.
    const float release = float(std::exp(-1.0 / (fs * 0.28)));
    for (qint64 i = 0; i < n; ++i) {
        float peak = 0;
        for (int c = 0; c < ch; ++c)
            peak = std::max(peak, std::fabs(buffer.channel(c)[i]));
        const float coefficient = peak > m_duckEnv ? attack : release;
        m_duckEnv = peak + coefficient * (m_duckEnv - peak);
        // Maps the envelope range 0.015 to 0.08 onto 0 to 1; an envelope of 0.0475 gives 0.5.
        m_presence[size_t(i)] = std::clamp((m_duckEnv - 0.015f) / 0.065f, 0.0f, 1.0f);
    }

    const double bufferEnd = time + double(n) / fs;
    for (const BGMClip& clip : clips) {
        if (clip.isMuted || clip.gain <= 0.0001 || clip.duration <= 0.01
            || clip.startTime + clip.duration <= time || clip.startTime >= bufferEnd)
            continue;
        AudioFileReader* file = fileFor(clip.fileName);
        if (!file)
            continue;
        const qint64 len = file->frameCount();
        if (len < 1)
            continue;
        const double fr = file->sampleRate();

        // Clamped before the conversion: a clip reaching far past this buffer
        // (a looping clip with a huge duration) must not overflow the frame index.
        qint64 first = qint64(std::clamp(std::ceil((clip.startTime - time) * fs), 0.0, double(n)));
        // The clip covers frames [first, last) of the buffer. With the buffer at 10 s, 48000 Hz
        // and 4800 frames, a long clip starting at 10.0625 s gives first = 3000 and last = 4800.
        const qint64 last = qint64(
            std::clamp(std::floor((clip.startTime + clip.duration - time) * fs), 0.0, double(n)));
        // Each pass mixes one contiguous run of the file; a looping clip needs another pass
        // whenever it wraps to the file's start.
        while (first < last) {
            const double clipT = time + double(first) / fs - clip.startTime;
            const double at = clipT * fr;
            if (!std::isfinite(at) || (!clip.loops && at >= double(len)))
                break;
            qint64 src = qint64(clip.loops ? std::fmod(at, double(len)) : at);
            if (clip.loops)
                src = ((src % len) + len) % len;
            const qint64 count = std::min(len - src, last - first);
            if (count < 1)
                break;

            // A run never exceeds n frames, so n is enough capacity. The old entry must be erased
            // first, because emplace keeps an existing one.
            auto bufIt = m_readBuffers.find(clip.fileName);
            if (bufIt == m_readBuffers.end() || bufIt->second.frameCapacity() < n) {
                m_readBuffers.erase(clip.fileName);
                bufIt = m_readBuffers
                            .emplace(clip.fileName,
                                     AudioBuffer(file->channelCount(), n, file->sampleRate()))
                            .first;
            }
            AudioBuffer& rb = bufIt->second;
            qint64 got = 0;
            try {
                file->seek(src);
                got = file->read(rb, count);
            } catch (const QuiltraError&) {
                // Gives up on this clip for the current buffer only; runs already mixed stay, and
                // the next clip still plays.
                break;
            }
            if (got <= 0)
                break;
            const int sc = rb.channelCount();
            const float base = masterGain * float(clip.gain);
            // tk is the time since the clip began, so fades continue across runs and buffers.
            // Where both fades overlap the smaller factor wins; 0.5 s into a 2 s fade-in gives
            // 0.25.
            for (qint64 k = 0; k < got; ++k) {
                const double tk = double(k) / fs + clipT;
                double fade = 1;
                if (clip.fadeIn > 0.01)
                    fade = std::min(fade, tk / clip.fadeIn);
                if (clip.fadeOut > 0.01)
                    fade = std::min(fade, (clip.duration - tk) / clip.fadeOut);
                fade = std::clamp(fade, 0.0, 1.0);
                // With full presence and a duckAmount of 1 the music keeps 0.18 of its gain, about
                // -15 dB.
                const float g = (1.0f - 0.82f * m_presence[size_t(first + k)]
                                            * float(clip.duckAmount))
                                * (base * float(fade));
                if (g <= 0)
                    continue;
                if (ch == 1) {
                    float sum = 0;
                    for (int m = 0; m < sc; ++m)
                        sum += rb.channel(m)[k];
                    buffer.channel(0)[first + k] += g * sum / float(sc);
                } else {
                    for (int j = 0; j < ch; ++j) {
                        // A mono file feeds every output channel; otherwise outputs beyond the
                        // file's last channel repeat that channel.
                        const int m = sc == 1 ? 0 : std::min(j, sc - 1);
                        buffer.channel(j)[first + k] += g * rb.channel(m)[k];
                    }
                }
            }
            first += got;
            if (got < count)
                break;
        }
    }
}
