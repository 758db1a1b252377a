// Importing a 30-minute 1080p movie with stereo sound into a new project, beside
// what the same work costs with the ffmpeg command and a plain file copy:
// "ffmpeg -i movie.mp4 -vn -c:a aac -b:a 192k out.m4a" followed by "cp". The
// counter "ratio" is the import's time over that pair's (goal: at most 1.2).
// QUILTRA_BENCH_MINUTES sets another length for a quicker look.
#include "app/FutureErrors.h"
#include "app/LibraryStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

bool run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A real H.264 1080p movie with AAC stereo sound: one minute encoded quickly,
// then joined thirty times (or as asked) without re-encoding.
QString thirtyMinuteMovie(const QTemporaryDir& dir)
{
    const int minutes = qEnvironmentVariableIsSet("QUILTRA_BENCH_MINUTES")
                            ? qMax(1, qEnvironmentVariableIntValue("QUILTRA_BENCH_MINUTES"))
                            : 30;
    const QString minute = dir.filePath(QStringLiteral("minute.mp4"));
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    const QString movie = dir.filePath(QStringLiteral("movie.mp4"));
    const QStringList quiet{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                            QStringLiteral("-y")};
    if (!run(QStringLiteral("ffmpeg"),
             quiet + QStringList{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=48000", "-f", "lavfi", "-i",
                                 "sine=frequency=660:sample_rate=48000", "-filter_complex",
                                 "[1:a][2:a]amerge=inputs=2[a]", "-map", "0:v", "-map", "[a]", "-t", "60",
                                 "-c:v", "libx264", "-preset", "ultrafast", "-b:v", "8M", "-g", "60",
                                 "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "192k", minute}))
        return {};
    QFile entries(list);
    if (!entries.open(QIODevice::WriteOnly))
        return {};
    for (int i = 0; i < minutes; ++i)
        entries.write("file 'minute.mp4'\n");
    entries.close();
    if (!run(QStringLiteral("ffmpeg"),
             quiet + QStringList{"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", movie}))
        return {};
    QFile::remove(minute);
    return movie;
}

void BM_ImportThirtyMinuteMovie(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString movie = thirtyMinuteMovie(dir);
    if (movie.isEmpty()) {
        state.SkipWithError("could not make the movie");
        return;
    }
    double pairSeconds = 0;
    double importSeconds = 0;
    for (auto _ : state) {
        // Each side starts with nothing left to write back from the other.
        run(QStringLiteral("sync"), {});
        QElapsedTimer clock;
        clock.start();
        const bool pairRan =
            run(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-i", movie, "-vn",
                                           "-c:a", "aac", "-b:a", "192k", dir.filePath("out.m4a")})
            && run(QStringLiteral("cp"), {movie, dir.filePath("copy.mp4")});
        pairSeconds += clock.nsecsElapsed() / 1e9;
        QFile::remove(dir.filePath("out.m4a"));
        QFile::remove(dir.filePath("copy.mp4"));
        if (!pairRan) {
            state.SkipWithError("ffmpeg or cp failed");
            return;
        }

        run(QStringLiteral("sync"), {});
        clock.restart();
        LibraryStore store;
        QFuture<QString> made = store.importMedia(movie);
        if (const auto failure = futureerrors::failureOf(made)) {
            state.SkipWithError(failure->message().toStdString().c_str());
            return;
        }
        importSeconds += clock.nsecsElapsed() / 1e9;
        QDir(made.result()).removeRecursively();
    }
    const double n = double(state.iterations());
    state.counters["pair_s"] = pairSeconds / n;
    state.counters["import_s"] = importSeconds / n;
    state.counters["ratio"] = importSeconds / pairSeconds;
}
BENCHMARK(BM_ImportThirtyMinuteMovie)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // The library lives in a home of the benchmark's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/.cache").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QDir().mkpath(home.path() + "/Documents");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvanta-studio"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
