// measureLoudness on an hour of stereo 48 kHz audio, beside libebur128 (integrated
// loudness mode) fed the same decoded samples. Target: at most 0.8 of its time, on a
// busy machine too (run it beside stress-ng --cpu 8).
// QUILTRA_BENCH_HOUR may name an existing hour-long 48 kHz stereo WAV to reuse.
#include "audio/Loudness.h"
#include "platform/AudioBuffer.h"
#include "platform/AudioFileReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <ebur128.h>

#include <vector>

namespace
{

// Measures the integrated loudness of one hour-long file in two ways, each starting from the
// file's path, so decoding counts on both sides. hour() settles that path once per process, and
// both benchmarks ask for it before their loop, which keeps making the file out of the time. A
// generated file lives in this static folder, which is removed when the process exits. Both sides
// report LUFS, so a difference in result shows beside the difference in time.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-loudness-XXXXXX"));
    return dir;
}

const QString& hour()
{
    static const QString path = [] {
        const QString given = qEnvironmentVariable("QUILTRA_BENCH_HOUR");
        // A path that names no existing file is passed over and a new file is made.
        if (!given.isEmpty() && QFile::exists(given))
            return given;
        const QString p = folder().filePath(QStringLiteral("hour.wav"));
        QProcess sox;
        sox.start(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                QStringLiteral("24"), p, QStringLiteral("synth"), QStringLiteral("3600"),
                QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.3") });
        sox.waitForFinished(-1);
        return p;
    }();
    return path;
}

void BM_MeasureLoudnessHour(benchmark::State& state)
{
    const QString file = hour();
    for (auto _ : state) {
        const LoudnessMeasurement m = measureLoudness(file);
        benchmark::DoNotOptimize(m.integratedLufs);
        state.counters["LUFS"] = m.integratedLufs;
    }
}

void BM_Libebur128Hour(benchmark::State& state)
{
    const QString file = hour();
    for (auto _ : state) {
        AudioFileReader r(file);
        const int ch = r.channelCount();
        // Each iteration needs a new state, since a state gathers loudness over all the frames it
        // is fed.
        ebur128_state* st = ebur128_init(unsigned(ch), unsigned(r.sampleRate()), EBUR128_MODE_I);
        AudioBuffer b(ch, 65536);
        std::vector<float> interleaved(size_t(65536 * ch));
        while (const qint64 n = r.read(b, 65536)) {
            // The reader fills one array per channel while libebur128 takes interleaved samples:
            // in stereo, frame 10 of channel 1 goes to index 10 * 2 + 1 = 21.
            for (qint64 i = 0; i < n; ++i)
                for (int c = 0; c < ch; ++c)
                    interleaved[size_t(i * ch + c)] = b.channel(c)[i];
            // The count is in frames, not samples, and n keeps a short last block from feeding
            // leftovers of the one before.
            ebur128_add_frames_float(st, interleaved.data(), size_t(n));
        }
        double lufs = 0;
        ebur128_loudness_global(st, &lufs);
        ebur128_destroy(&st);
        state.counters["LUFS"] = lufs;
    }
}

} // namespace

BENCHMARK(BM_Libebur128Hour)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_MeasureLoudnessHour)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
