// The block list at 10,000 blocks (Japanese speech, silences, 50 topics) in a
// 1280×800 window: a page of scrolling painted, and a delete, a restore and each
// undo with the repaint they cause. Every frame is timed on its own; the counters
// give the worst and the 99th percentile in milliseconds (target: under 16).
#include "audio/PlaybackEngine.h"
#include "editor/blocks/BlockListController.h"
#include "editor/blocks/BlockListView.h"
#include "model/QuiltraDocument.h"
#include "platform/Defaults.h"
#include "platform/ProcessMemory.h"
#include "ui/ToastCenter.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{

// CPU time of the calling thread in milliseconds: the frame's cost to the main thread,
// apart from waiting for a core on a busy machine.
double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

const QStringList kTexts {
    QStringLiteral("こんにちは、今日のエピソードへようこそ。"),
    QStringLiteral(
        "えーと、まずは先週いただいたお便りから紹介しますね。とても丁寧なお手紙でした。"),
    QStringLiteral("なるほど、それは面白い視点ですね。"),
    QStringLiteral(
        "本題に入りましょう。今回のテーマは地元の商店街と、そこで長く続いているお店の話です。"),
    QStringLiteral("はい。"),
};

PodProject bigProject()
{
    PodProject p;
    Track t;
    t.fileName = QStringLiteral("main.wav");
    t.channelCount = 4;
    p.tracks = { t };
    double at = 0;
    for (int i = 0; i < 10000; ++i) {
        TranscriptBlock b;
        b.start = at;
        b.end = at + (i % 4 == 3 ? 0.8 : 2.5);
        at = b.end;
        if (i % 4 == 3) {
            b.kind = BlockKind::Silence;
        } else {
            b.text = kTexts.at(i % kTexts.size());
            b.speaker = QStringLiteral("話者%1").arg(i % 3 + 1);
        }
        p.blocks.append(b);
    }
    for (int g = 0; g < 50; ++g) {
        BlockGroup group;
        group.title = QStringLiteral("トピック %1").arg(g + 1);
        for (int i = g * 200; i < (g + 1) * 200; ++i)
            group.blockIDs.append(p.blocks.at(i).id);
        p.groups.append(group);
        Marker m;
        m.time = p.blocks.at(g * 200 + 5).start;
        m.kind = MarkerKind::Clap;
        m.label = QStringLiteral("Clap %1").arg(g + 1);
        p.markers.append(m);
    }
    return p;
}

struct Bench {
    QTemporaryDir dir;
    QuiltraDocument document;
    PlaybackEngine player;
    ToastCenter toast;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    QUndoStack undo;
    std::unique_ptr<BlockListController> list;
    std::unique_ptr<BlockListView> view;
    QImage frame { 1280, 800, QImage::Format_ARGB32_Premultiplied };

    Bench()
    {
        // Cleared once: a pixel the list leaves see-through keeps what was there.
        frame.fill(Qt::transparent);
        document.replaceProject(bigProject(), nullptr);
        const QString primary = dir.filePath(QStringLiteral("main.wav"));
        list = std::make_unique<BlockListController>(BlockListController::Inputs { document, player,
            toast, defaults, [primary] { return std::optional<QString>(primary); },
            [] { return QString(); }, [this] { return &undo; }, [] { return QSet<QString>(); },
            [](const TranscriptBlock&) {}, [](const QString&) {} });
        view = std::make_unique<BlockListView>(*list);
        // Never shown: render() alone paints it, once a frame.
        view->resize(1280, 800);
        paint();
        if (qEnvironmentVariableIsSet("BENCH_FRAME")) {
            // Painted again on a clear frame: the rows as their kept pictures draw them.
            paint();
            frame.fill(Qt::transparent);
            paint();
            frame.save(qEnvironmentVariable("BENCH_FRAME"));
        }
    }
    // One frame: pending layout and events, then the whole list painted.
    void paint()
    {
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        view->render(&painter);
    }
};

// With BENCH_FRAMES set to a folder, writes a hash of every frame's pixels to
// hashes.txt there and saves some of the frames, to compare two builds byte for byte.
void saveFrame(const QImage& frame, const char* name, int step)
{
    const QString folder = qEnvironmentVariable("BENCH_FRAMES");
    if (folder.isEmpty())
        return;
    QFile hashes(folder + QStringLiteral("/hashes.txt"));
    if (hashes.open(QIODevice::Append | QIODevice::Text)) {
        const QByteArray bits(
            reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes());
        hashes.write(QByteArray(name) + ' ' + QByteArray::number(step) + ' '
            + QCryptographicHash::hash(bits, QCryptographicHash::Sha1).toHex() + '\n');
    }
    if (step % 37 == 0)
        frame.save(QStringLiteral("%1/%2-%3.png").arg(folder, QLatin1String(name)).arg(step));
}

void report(benchmark::State& state, std::vector<double>& frames, std::vector<double>& cpu)
{
    std::sort(frames.begin(), frames.end());
    std::sort(cpu.begin(), cpu.end());
    if (frames.empty() || cpu.empty())
        return;
    state.counters["worst_ms"] = frames.back();
    state.counters["p99_ms"] = frames.at(std::min(frames.size() - 1, frames.size() * 99 / 100));
    state.counters["median_ms"] = frames.at(frames.size() / 2);
    state.counters["cpu_p99_ms"] = cpu.at(std::min(cpu.size() - 1, cpu.size() * 99 / 100));
    state.counters["cpu_median_ms"] = cpu.at(cpu.size() / 2);
}

void scrollAndPaint(benchmark::State& state)
{
    Bench b;
    QScrollBar* bar = b.view->verticalScrollBar();
    std::vector<double> frames;
    std::vector<double> cpu;
    int value = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        value += b.view->viewport()->height();
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        b.paint();
        frames.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
        saveFrame(b.frame, "scroll", int(frames.size()));
    }
    if (qEnvironmentVariableIsSet("BENCH_DUMP")) {
        for (size_t k = 0; k < frames.size(); ++k)
            fprintf(stderr, "scroll %zu %.2f %.2f\n", k, frames[k], cpu[k]);
    }
    report(state, frames, cpu);
}
BENCHMARK(scrollAndPaint)->Unit(benchmark::kMillisecond)->Iterations(400);

void deleteRestoreUndo(benchmark::State& state)
{
    Bench b;
    b.view->verticalScrollBar()->setValue(b.view->verticalScrollBar()->maximum() / 2);
    b.paint();
    std::vector<double> frames;
    std::vector<double> cpu;
    std::vector<double> steps;
    int i = 5000;
    const auto timed = [&](auto step) {
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        step();
        steps.push_back(t.nsecsElapsed() / 1e6);
        b.paint();
        frames.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
        saveFrame(b.frame, "edit", int(frames.size()));
    };
    for (auto _ : state) {
        const int at = i++;
        timed([&] { b.list->toggleDelete(b.document.project().blocks.at(at)); });
        timed([&] { b.list->toggleDelete(b.document.project().blocks.at(at)); });
        timed([&] { b.undo.undo(); });
        timed([&] { b.undo.undo(); });
    }
    if (qEnvironmentVariableIsSet("BENCH_DUMP")) {
        for (size_t k = 0; k < frames.size(); ++k)
            fprintf(stderr, "%zu %.2f %.2f\n", k, steps[k], frames[k]);
    }
    report(state, frames, cpu);
    // The edit alone, before its layout and repaint.
    std::sort(steps.begin(), steps.end());
    if (!steps.empty())
        state.counters["step_median_ms"] = steps.at(steps.size() / 2);
}
BENCHMARK(deleteRestoreUndo)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does at start.
    keepFreedMemory();
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("BENCH_ONE_THREAD"))
        QThreadPool::globalInstance()->setMaxThreadCount(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
