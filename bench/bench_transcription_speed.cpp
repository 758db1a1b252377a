// On-device transcription speed as a real-time factor (seconds of work per second
// of audio) on ten minutes of synthetic English speech.
#include "platform/AppPaths.h"
#include "transcription/TranscriptionService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(600000) && p.exitCode() == 0;
}

QString tenMinutesOfSpeech(const QTemporaryDir& dir)
{
    const QString phrase = dir.filePath(QStringLiteral("phrase.wav"));
    const QString pause = dir.filePath(QStringLiteral("pause.wav"));
    const QString unit = dir.filePath(QStringLiteral("unit.wav"));
    const QString out = dir.filePath(QStringLiteral("speech.wav"));
    run(QStringLiteral("espeak-ng"), {QStringLiteral("-v"), QStringLiteral("en-us+m3"), QStringLiteral("-s"),
                                      QStringLiteral("130"), QStringLiteral("-w"), phrase,
                                      QStringLiteral("hello world, good morning everyone, welcome to the show")});
    run(QStringLiteral("sox"), {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("22050"),
                                QStringLiteral("-c"), QStringLiteral("1"), pause, QStringLiteral("trim"),
                                QStringLiteral("0"), QStringLiteral("1.5")});
    run(QStringLiteral("sox"), {phrase, pause, unit});
    // Repeat the unit and cut to exactly ten minutes at 48 kHz.
    run(QStringLiteral("sox"), {unit, QStringLiteral("-r"), QStringLiteral("48000"), out,
                                QStringLiteral("repeat"), QStringLiteral("200"), QStringLiteral("trim"),
                                QStringLiteral("0"), QStringLiteral("600")});
    return out;
}

void BM_TranscribeTenMinutes(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString speech = tenMinutesOfSpeech(dir);
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state) {
        const auto segments = TranscriptionService::analyzeFile(speech, QStringLiteral("en"), {});
        benchmark::DoNotOptimize(segments.size());
    }
    // Seconds of work per second of audio: below 1 is faster than real time.
    state.counters["rtf"] = clock.elapsed() / 1000.0 / 600.0 / double(state.iterations());
}
BENCHMARK(BM_TranscribeTenMinutes)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
