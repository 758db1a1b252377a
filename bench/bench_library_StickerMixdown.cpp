// Mixing eight 60 s MP3 layers into a sticker and writing its 24-bit WAV, beside ffmpeg
// mixing the same files with amix (no normalisation) into 24-bit PCM. The target is no
// more than ffmpeg's time. The source files are made before anything is timed.
#include "library/StickerMixdown.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace
{

constexpr int kLayers = 8;

QTemporaryDir& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/bench-sticker-XXXXXX"));
    return dir;
}

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Eight stereo 44.1 kHz MP3s of 60 s, tones of different pitch, made once.
const QStringList& sources()
{
    static const QStringList paths = [] {
        QStringList list;
        for (int i = 0; i < kLayers; ++i) {
            const QString p = folder().filePath(QStringLiteral("layer%1.mp3").arg(i));
            run(QStringLiteral("ffmpeg"),
                { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=frequency=%1:duration=60:sample_rate=44100")
                        .arg(220 + 55 * i),
                    QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                    QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k"),
                    p });
            list.append(p);
        }
        return list;
    }();
    return paths;
}

void BM_MixEightLayersToWav(benchmark::State& state)
{
    QList<StickerLayer> layers;
    for (const QString& path : sources()) {
        StickerLayer layer;
        layer.filePath = path;
        layer.startTime = 0;
        layers.append(layer);
    }
    const QString out = folder().filePath(QStringLiteral("sticker.wav"));
    for (auto _ : state) {
        const auto mix = mixStickerLayers(layers);
        if (!mix) {
            state.SkipWithError("nothing mixed");
            return;
        }
        writeStickerWAV(*mix, out);
    }
}

void BM_FfmpegAmixEightLayers(benchmark::State& state)
{
    QStringList args { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y") };
    for (const QString& path : sources())
        args << QStringLiteral("-i") << path;
    args << QStringLiteral("-filter_complex")
         << QStringLiteral("amix=inputs=%1:normalize=0").arg(kLayers) << QStringLiteral("-c:a")
         << QStringLiteral("pcm_s24le") << folder().filePath(QStringLiteral("ffmpeg.wav"));
    for (auto _ : state)
        run(QStringLiteral("ffmpeg"), args);
}

} // namespace

BENCHMARK(BM_FfmpegAmixEightLayers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MixEightLayersToWav)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    sources(); // made before anything is timed
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
