// Exporting an hour-long stereo 48 kHz show (1,000 kept blocks) with loudness
// normalisation, as WAV and as M4A, beside ffmpeg measuring the rendered show
// (ebur128) and then applying the gain while writing 24-bit WAV or AAC at 192 kbit/s.
// The target is no more than 1.2 times ffmpeg's pair.
#include "editor/toolbar/AudioExport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// The directory is made on the first call and deleted with its contents when the static is
// destroyed at normal exit, so the generated inputs last across all benchmarks of one run.
QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-export-XXXXXX"));
    return dir;
}

bool run(const QString& program, const QStringList& args)
{
    // True needs a normal exit with code 0; a program that cannot start gives false. The -1
    // removes QProcess's default 30 s limit, which long encodes could exceed.
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// One hour of stereo noise at 48 kHz, 24-bit, made once.
const QString& recording()
{
    // The lambda runs only on the first call; later calls return the stored path without starting
    // sox again.
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("take.wav"));
        run(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                QStringLiteral("24"), p, QStringLiteral("synth"), QStringLiteral("3600"),
                QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.1") });
        return p;
    }();
    return path;
}

// 1,000 kept blocks of 3.5 s with 0.1 s cut between them, normalisation on.
PodProject show()
{
    PodProject p;
    p.name = QStringLiteral("ベンチ");
    p.normalizeLoudness = true;
    for (int i = 0; i < 1000; ++i) {
        TranscriptBlock b;
        // Starts are 3.6 s apart, so block 999 runs from 3596.4 to 3599.9 s and stays inside the
        // 3600 s recording. The kept audio adds up to 3500 s.
        b.start = i * 3.6;
        b.end = b.start + 3.5;
        p.blocks.append(b);
    }
    return p;
}

// The rendered show, for ffmpeg's side.
const QString& renderedShow()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("show.wav"));
        const PodProject project = show();
        // Only the block list is passed on, so the project's normalizeLoudness flag plays no part
        // in this render.
        renderEditedAudio(recording(), project.blocks, ExportFormat::Wav, p, std::nullopt, {}, 1.0,
            folder().path());
        return p;
    }();
    return path;
}

void exportShow(benchmark::State& state, ExportFormat format)
{
    // Project and recording are fetched before the loop, which keeps the sox run out of the
    // measured time.
    const PodProject project = show();
    const QString src = recording();
    for (auto _ : state) {
        const AudioExportJob job = AudioExportJob::make(src, project, format, folder().path(),
            QDateTime::currentDateTime(), QStringLiteral("bench"));
        const AudioExportResult result = runAudioExport(job);
        if (result.normalizationFailure)
            state.SkipWithError("normalisation failed");
        // Runs inside the timed loop, so each iteration's export is gone before the next and the
        // disk holds one at a time.
        QFile::remove(result.path);
    }
}

void BM_ExportShowWav(benchmark::State& state)
{
    exportShow(state, ExportFormat::Wav);
}

void BM_ExportShowM4a(benchmark::State& state)
{
    exportShow(state, ExportFormat::M4a);
}

void ffmpegPair(benchmark::State& state, const QStringList& encode, const QString& out)
{
    // Rendering happens here on first use, ahead of the timed loop.
    const QString src = renderedShow();
    for (auto _ : state) {
        // The null muxer discards the output, leaving decoding and measurement as the cost. run()
        // blocks, so the two passes add up instead of overlapping.
        run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), src,
                QStringLiteral("-af"), QStringLiteral("ebur128=peak=sample"), QStringLiteral("-f"),
                QStringLiteral("null"), QStringLiteral("-") });
        // The gain is a fixed 3.2 dB, not taken from the measurement. Without -y, the second
        // iteration would stop at the file left by the first.
        run(QStringLiteral("ffmpeg"),
            QStringList { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-i"), src, QStringLiteral("-af"), QStringLiteral("volume=3.2dB") }
                + encode + QStringList { out });
    }
    QFile::remove(out);
}

void BM_FfmpegMeasureAndGainWav(benchmark::State& state)
{
    ffmpegPair(state, { QStringLiteral("-c:a"), QStringLiteral("pcm_s24le") },
        folder().filePath(QStringLiteral("ffmpeg.wav")));
}

void BM_FfmpegMeasureAndGainM4a(benchmark::State& state)
{
    ffmpegPair(state,
        { QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
            QStringLiteral("192k") },
        folder().filePath(QStringLiteral("ffmpeg.m4a")));
}

} // namespace

// Wall time is needed because ffmpeg works in child processes, whose CPU time the benchmark's own
// CPU clock does not count.
BENCHMARK(BM_FfmpegMeasureAndGainWav)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExportShowWav)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_FfmpegMeasureAndGainM4a)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportShowM4a)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags out of argv, and must come before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
