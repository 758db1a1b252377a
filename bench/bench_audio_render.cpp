// Rendering an hour-long stereo 48 kHz project with 1,000 kept blocks to a 24-bit
// WAV, beside ffmpeg converting the same source to 24-bit WAV; and the toolbar's
// normalised M4A export of it, beside ffmpeg applying the same gain while encoding
// AAC at 192 kbit/s (with its default settings on the source, and with the export's
// settings on the very samples the export encodes). Targets: WAV at most 0.7 of
// ffmpeg's time on a quiet machine and no more CPU (cpu_s); M4A no more CPU than
// ffmpeg and at most half its time.
// The renders report their peak resident memory (peak_rss_MB): the ten-minute and
// the hour-long render must reach the same.
// QUILTRA_BENCH_HOUR may name an existing hour-long 48 kHz stereo WAV to reuse.
#include "audio/EditedAudioRenderer.h"
#include "audio/Loudness.h"
#include "editor/toolbar/AudioExport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include <sys/resource.h>

namespace
{

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-render-XXXXXX"));
    return dir;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Each run writes a new file, as an export does: dropping a 1 GB file's pages is not
// part of either side's time.
void removeUntimed(benchmark::State& state, const QString& path)
{
    state.PauseTiming();
    QFile::remove(path);
    state.ResumeTiming();
}

// One hour of stereo noise at 48 kHz, 24-bit, made once.
const QString& source()
{
    static const QString path = [] {
        const QString given = qEnvironmentVariable("QUILTRA_BENCH_HOUR");
        if (!given.isEmpty() && QFile::exists(given))
            return given;
        const QString p = folder().filePath(QStringLiteral("hour.wav"));
        run(QStringLiteral("sox"),
            { QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"),
                QStringLiteral("24"), p, QStringLiteral("synth"), QStringLiteral("3600"),
                QStringLiteral("pinknoise"), QStringLiteral("vol"), QStringLiteral("0.3") });
        return p;
    }();
    return path;
}

// Kept blocks of 3.5 s with 0.1 s cut between them, as after an edit: 1,000 fill the hour.
TranscriptBlockList blocks(int count = 1000)
{
    TranscriptBlockList list;
    for (int i = 0; i < count; ++i) {
        TranscriptBlock b;
        b.start = i * 3.6;
        b.end = b.start + 3.5;
        list.append(b);
    }
    return list;
}

// Peak resident memory since the last reset, in MB (Linux: VmHWM, reset by clear_refs 5).
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// CPU seconds (user + system) of this process's threads, or of its finished children.
double cpuSeconds(int who)
{
    rusage u {};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Reports the CPU time per iteration spent since start (all threads, or the children).
void reportCpu(benchmark::State& state, int who, double start)
{
    state.counters["cpu_s"]
        = benchmark::Counter(cpuSeconds(who) - start, benchmark::Counter::kAvgIterations);
}

double peakMemoryMB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

void renderWav(benchmark::State& state, int blockCount)
{
    const QString src = source();
    const TranscriptBlockList list = blocks(blockCount);
    const QString out = folder().filePath(QStringLiteral("render.wav"));
    resetPeakMemory();
    const double cpu = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        renderEditedAudio(
            src, list, ExportFormat::Wav, out, std::nullopt, {}, 1.0, folder().path());
        removeUntimed(state, out);
    }
    reportCpu(state, RUSAGE_SELF, cpu);
    state.counters["peak_rss_MB"] = peakMemoryMB();
}

void BM_RenderEditedAudioTenMinutes(benchmark::State& state)
{
    renderWav(state, 167);
}

void BM_RenderEditedAudioHour(benchmark::State& state)
{
    renderWav(state, 1000);
}

void BM_FfmpegCopyHourToPcm24(benchmark::State& state)
{
    const QString src = source();
    const QString out = folder().filePath(QStringLiteral("ffmpeg.wav"));
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-i"), src, QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"),
                out });
        removeUntimed(state, out);
    }
    reportCpu(state, RUSAGE_CHILDREN, cpu);
}

PodProject hourShow()
{
    PodProject p;
    p.name = QStringLiteral("ベンチ");
    p.normalizeLoudness = true;
    p.blocks = blocks();
    return p;
}

// The gain the normalisation gives the rendered hour, for ffmpeg's side.
double normalisationGainDb()
{
    static const double gain = [] {
        const QString out = folder().filePath(QStringLiteral("measured.wav"));
        renderEditedAudio(
            source(), blocks(), ExportFormat::Wav, out, std::nullopt, {}, 1.0, folder().path());
        const LoudnessMeasurement m = measureLoudness(out);
        QFile::remove(out);
        return loudnessNormalizationGain(m.integratedLufs, m.samplePeakDbfs);
    }();
    return gain;
}

// ffmpeg encodes as much of the source as the kept blocks span (3.6 s each).
void ffmpegGainToAac(benchmark::State& state, int blockCount)
{
    const QString src = source();
    const QString volume = QStringLiteral("volume=%1dB").arg(normalisationGainDb(), 0, 'f', 2);
    const QString seconds = QString::number(blockCount * 3.6, 'f', 1);
    const QString out = folder().filePath(QStringLiteral("ffmpeg.m4a"));
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-t"), seconds, QStringLiteral("-i"), src, QStringLiteral("-af"),
                volume, QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"),
                QStringLiteral("192k"), out });
        removeUntimed(state, out);
    }
    reportCpu(state, RUSAGE_CHILDREN, cpu);
    state.counters["gain_dB"] = normalisationGainDb();
}

// The rendered ten minutes as the export's temporary file holds them (24-bit), and the
// gain the export gives them, made once.
struct RenderedProgramme {
    QString path;
    double gainDb = 0;
};

const RenderedProgramme& renderedTenMinutes()
{
    static const RenderedProgramme programme = [] {
        const QString out = folder().filePath(QStringLiteral("ten-minutes.wav"));
        renderEditedAudio(
            source(), blocks(167), ExportFormat::Wav, out, std::nullopt, {}, 1.0, folder().path());
        const LoudnessMeasurement m = measureLoudness(out);
        return RenderedProgramme { out,
            loudnessNormalizationGain(m.integratedLufs, m.samplePeakDbfs) };
    }();
    return programme;
}

// ffmpeg encoding the very samples the export encodes, with its gain and its encoder
// settings (no noise substitution), but without rendering or measuring them: the pair
// then does the same encoding work. ffmpeg's default encoder (the pair above) codes
// other samples (the unedited source) and substitutes noise for noise-like bands,
// which the export leaves off so that every decode gives the same samples.
void BM_FfmpegSameSamplesTenMinutesToAac(benchmark::State& state)
{
    const RenderedProgramme& programme = renderedTenMinutes();
    const QString volume = QStringLiteral("volume=%1dB").arg(programme.gainDb, 0, 'f', 6);
    const QString out = folder().filePath(QStringLiteral("ffmpeg-same.m4a"));
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        run(QStringLiteral("ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                QStringLiteral("-i"), programme.path, QStringLiteral("-af"), volume,
                QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-aac_pns"),
                QStringLiteral("0"), QStringLiteral("-b:a"), QStringLiteral("192k"), out });
        removeUntimed(state, out);
    }
    reportCpu(state, RUSAGE_CHILDREN, cpu);
    state.counters["gain_dB"] = programme.gainDb;
}

void BM_FfmpegGainHourToAac(benchmark::State& state)
{
    ffmpegGainToAac(state, 1000);
}

// The same pair on ten minutes: on a shared machine the hour's single-threaded ffmpeg
// side can take a quarter of an hour.
void BM_FfmpegGainTenMinutesToAac(benchmark::State& state)
{
    ffmpegGainToAac(state, 167);
}

void exportNormalisedM4a(benchmark::State& state, int blockCount)
{
    const QString src = source();
    PodProject project = hourShow();
    project.blocks = blocks(blockCount);
    resetPeakMemory();
    const double cpu = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        const AudioExportJob job = AudioExportJob::make(src, project, ExportFormat::M4a,
            folder().path(), QDateTime::currentDateTime(), QStringLiteral("bench"));
        const AudioExportResult result = runAudioExport(job);
        if (result.normalizationFailure)
            state.SkipWithError("normalisation failed");
        removeUntimed(state, result.path);
    }
    reportCpu(state, RUSAGE_SELF, cpu);
    state.counters["peak_rss_MB"] = peakMemoryMB();
}

void BM_ExportNormalisedHourM4a(benchmark::State& state)
{
    exportNormalisedM4a(state, 1000);
}

void BM_ExportNormalisedTenMinutesM4a(benchmark::State& state)
{
    exportNormalisedM4a(state, 167);
}

} // namespace

BENCHMARK(BM_FfmpegCopyHourToPcm24)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RenderEditedAudioHour)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RenderEditedAudioTenMinutes)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_FfmpegGainHourToAac)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportNormalisedHourM4a)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FfmpegGainTenMinutesToAac)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExportNormalisedTenMinutesM4a)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_FfmpegSameSamplesTenMinutesToAac)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
