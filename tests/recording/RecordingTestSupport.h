#pragma once

#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"
#include "platform/QuiltraError.h"
#include "recording/CaptureSource.h"
#include "recording/RecordingEngine.h"
#include "recording/TakeFileWriter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

// The test devices have no clock and run as fast as the writer takes their audio.
// A gate set as the per-buffer callback holds the writer (and so the device) once
// the take reached a length, until the test has stopped the take.
class TakeGate final
{
public:
    explicit TakeGate(double seconds)
        : m_state(std::make_shared<State>())
    {
        m_state->seconds = seconds;
    }
    ~TakeGate() { release(); }

    RecordingEngine::BufferCallback callback() const
    {
        return [state = m_state](const float* const*, int, qsizetype, double time) {
            if (time < state->seconds)
                return;
            state->reached.store(true);
            while (!state->released.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    bool reached() const { return m_state->reached.load(); }
    void release() { m_state->released.store(true); }

private:
    struct State {
        double seconds = 0;
        std::atomic<bool> reached { false };
        std::atomic<bool> released { false };
    };
    std::shared_ptr<State> m_state;
};

// A writer that keeps nothing; it can fail chosen writes and leave a file of a
// chosen size where the take's main file goes.
class ScriptedWriter final : public TakeFileWriter
{
public:
    struct Script {
        std::atomic<int> writes { 0 };
        int failFirst = -1; // writes numbered from 0 that fail: [failFirst, failFirst + failCount)
        int failCount = 0;
        qint64 fileBytes = -1; // when ≥ 0, the file is made with this size
        qint64 backupBytes = -1; // the same for the safety backup
    };

    explicit ScriptedWriter(std::shared_ptr<Script> script)
        : m_script(std::move(script))
    {
    }
    void write(const float* const*, qint64) override
    {
        const int n = m_script->writes.fetch_add(1);
        if (n >= m_script->failFirst && n < m_script->failFirst + m_script->failCount)
            throw QuiltraError(3, QStringLiteral("書き込めませんでした"));
    }
    void updateHeader() override { }
    void close() override { }

    // Main files follow the script; backups keep nothing.
    static TakeFileWriter::Factory factory(std::shared_ptr<Script> script)
    {
        return [script](const QString& path, const AudioFileFormat&) {
            const bool backup = path.endsWith(QLatin1String(".safety.wav"));
            if (const qint64 bytes = backup ? script->backupBytes : script->fileBytes; bytes >= 0) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.resize(bytes);
            }
            return std::make_unique<ScriptedWriter>(backup ? std::make_shared<Script>() : script);
        };
    }

private:
    std::shared_ptr<Script> m_script;
};

// An input that, once its gate opens, delivers a known signal for a number of
// reads and then fails for good, as an unplugged device does. Until the gate opens
// its reads wait (the test opens the take first). The opener hands out this input
// once; later openings (the replugged device) open the real test devices.
class DroppingInput final
{
public:
    struct State {
        std::atomic<bool> open { false };
        std::atomic<int> reads { 0 };
        std::atomic<int> openings { 0 };
        int goodReads = 0;
    };

    // Sample k of channel c: every frame and channel differ, and 24-bit files keep it.
    static float sample(qint64 k, int c)
    {
        return (float((k * 7 + c * 131) % 2000) / 2000.0f - 0.5f) * 0.8f;
    }

    explicit DroppingInput(int goodReads)
        : m_state(std::make_shared<State>())
    {
        m_state->goodReads = goodReads;
    }
    ~DroppingInput() { open(); }

    void open() { m_state->open.store(true); }
    int openings() const { return m_state->openings.load(); }

    CaptureSource::Opener opener() const
    {
        return [state = m_state, devices = CaptureSource::deviceOpener()](
                   quint32 id, int channels, double rate) -> std::unique_ptr<CaptureSource> {
            if (state->openings.fetch_add(1) > 0)
                return devices(id, channels, rate);
            return std::make_unique<Source>(state, channels);
        };
    }

private:
    class Source final : public CaptureSource
    {
    public:
        Source(std::shared_ptr<State> state, int channels)
            : m_state(std::move(state))
            , m_channels(channels)
        {
        }
        AudioInputStream::ReadResult read(float* const* channels, unsigned long frames) override
        {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!m_state->open.load()) {
                if (std::chrono::steady_clock::now() > deadline)
                    return AudioInputStream::ReadResult::failed;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const int n = m_state->reads.fetch_add(1);
            if (n >= m_state->goodReads)
                return AudioInputStream::ReadResult::failed;
            for (int c = 0; c < m_channels; ++c)
                for (unsigned long i = 0; i < frames; ++i)
                    channels[c][i] = sample(qint64(n) * qint64(frames) + qint64(i), c);
            return AudioInputStream::ReadResult::ok;
        }
    private:
        std::shared_ptr<State> m_state;
        int m_channels = 0;
    };

    std::shared_ptr<State> m_state;
};

namespace recordingtest
{

// Frequency of a steady tone from its rising zero crossings.
inline double toneFrequency(const float* samples, qint64 frames, double sampleRate)
{
    qint64 first = -1;
    qint64 last = -1;
    int crossings = 0;
    for (qint64 i = 1; i < frames; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    }
    if (crossings < 1)
        return 0;
    return crossings * sampleRate / double(last - first);
}

// Which of the test devices' tones (300 + 200·k Hz) is loudest in the samples. The
// test devices may drop a few frames where a transfer wraps their buffer, so the
// tone is told by its power, not by counting cycles.
inline int dominantTone(const float* samples, qint64 frames, double sampleRate)
{
    int best = 0;
    double bestPower = -1;
    for (int k = 0; k < 16; ++k) {
        const int frequency = 300 + 200 * k;
        const double coefficient = 2 * std::cos(2 * M_PI * frequency / sampleRate);
        double s1 = 0;
        double s2 = 0;
        for (qint64 i = 0; i < frames; ++i) {
            const double s0 = samples[i] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = frequency;
        }
    }
    return best;
}

inline double rms(const float* samples, qint64 frames)
{
    double sum = 0;
    for (qint64 i = 0; i < frames; ++i)
        sum += double(samples[i]) * samples[i];
    return frames > 0 ? std::sqrt(sum / double(frames)) : 0;
}

// The first audio stream as ffprobe sees it (codec_name, channels…).
inline QJsonObject probeStream(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
            QStringLiteral("a:0"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,channels,sample_rate"), QStringLiteral("-of"),
            QStringLiteral("json"), path });
    if (!probe.waitForFinished(30000))
        return {};
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput())
                                   .object()
                                   .value(QStringLiteral("streams"))
                                   .toArray();
    return streams.isEmpty() ? QJsonObject() : streams.first().toObject();
}

} // namespace recordingtest
