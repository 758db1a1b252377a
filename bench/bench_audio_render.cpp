// Rendering an hour-long stereo 48 kHz project with 1,000 kept blocks to a 24-bit
// WAV, beside ffmpeg converting the same source to 24-bit WAV (the target is no
// more than twice ffmpeg's time).
#include "audio/EditedAudioRenderer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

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

// One hour of stereo noise at 48 kHz, 24-bit, made once.
const QString& source()
{
    static const QString path = [] {
        const QString p = folder().filePath(QStringLiteral("hour.wav"));
        run(QStringLiteral("sox"),
            {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
             QStringLiteral("-c"), QStringLiteral("2"), QStringLiteral("-b"), QStringLiteral("24"),
             p, QStringLiteral("synth"), QStringLiteral("3600"), QStringLiteral("pinknoise"),
             QStringLiteral("vol"), QStringLiteral("0.3")});
        return p;
    }();
    return path;
}

// 1,000 kept blocks of 3.5 s with 0.1 s cut between them, as after an edit.
QList<TranscriptBlock> blocks()
{
    QList<TranscriptBlock> list;
    for (int i = 0; i < 1000; ++i) {
        TranscriptBlock b;
        b.start = i * 3.6;
        b.end = b.start + 3.5;
        list.append(b);
    }
    return list;
}

void BM_RenderEditedAudioHour(benchmark::State& state)
{
    const QString src = source();
    const QList<TranscriptBlock> list = blocks();
    const QString out = folder().filePath(QStringLiteral("render.wav"));
    for (auto _ : state)
        renderEditedAudio(src, list, ExportFormat::Wav, out, std::nullopt, {}, 1.0,
                          folder().path());
    QFile::remove(out);
}

void BM_FfmpegCopyHourToPcm24(benchmark::State& state)
{
    const QString src = source();
    const QString out = folder().filePath(QStringLiteral("ffmpeg.wav"));
    for (auto _ : state)
        run(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"),
                                       QStringLiteral("-y"), QStringLiteral("-i"), src,
                                       QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), out});
    QFile::remove(out);
}

} // namespace

BENCHMARK(BM_FfmpegCopyHourToPcm24)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RenderEditedAudioHour)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
