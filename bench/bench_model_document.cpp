// Opening and saving a project package with 10,000 transcript blocks.
#include "model/ProjectJson.h"
#include "model/ProjectPackage.h"
#include "model/QuiltraDocument.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUndoStack>

#include <benchmark/benchmark.h>

namespace
{

PodProject largeProject(int blockCount)
{
    PodProject p;
    p.name = QStringLiteral("長い収録");
    Track t;
    t.name = QStringLiteral("take");
    t.fileName = QStringLiteral("take.wav");
    t.channelCount = 4;
    p.tracks = { t };
    for (int i = 0; i < blockCount; ++i) {
        TranscriptBlock b;
        b.start = i * 2.0;
        b.end = i * 2.0 + 1.9;
        b.text = QStringLiteral("今日は番組の%1個目の話題について話します").arg(i);
        for (int w = 0; w < 8; ++w)
            b.words.append(
                { QStringLiteral("語%1").arg(w), b.start + w * 0.2, b.start + w * 0.2 + 0.2 });
        b.speaker = QStringLiteral("Mic %1").arg(i % 4 + 1);
        b.isDeleted = i % 7 == 0;
        p.blocks.append(b);
    }
    return p;
}

struct Fixture {
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("large.quiltra"));
    Fixture()
    {
        QuiltraDocument doc;
        doc.updateProject(nullptr, [](PodProject& p) { p = largeProject(10000); });
        doc.save(path);
        QFile audio(path + QStringLiteral("/Audio/take.wav"));
        audio.open(QIODevice::WriteOnly);
        audio.write(QByteArray(1 << 20, '\0'));
    }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_OpenPackage10k(benchmark::State& state)
{
    for (auto _ : state) {
        auto doc = QuiltraDocument::open(fixture().path);
        benchmark::DoNotOptimize(doc->project().blocks.size());
    }
    state.counters["json_bytes"]
        = double(QFile(fixture().path + QStringLiteral("/project.json")).size());
}
BENCHMARK(BM_OpenPackage10k)->Unit(benchmark::kMillisecond);

void BM_SavePackage10k(benchmark::State& state)
{
    auto doc = QuiltraDocument::open(fixture().path);
    for (auto _ : state)
        doc->save(fixture().path);
}
BENCHMARK(BM_SavePackage10k)->Unit(benchmark::kMillisecond);

void BM_UpdateWithUndo10k(benchmark::State& state)
{
    auto doc = QuiltraDocument::open(fixture().path);
    QUndoStack stack;
    int i = 0;
    for (auto _ : state)
        doc->updateProject(&stack, [&](PodProject& p) { p.blocks[i++ % 10000].isDeleted ^= true; });
}
BENCHMARK(BM_UpdateWithUndo10k)->Unit(benchmark::kMicrosecond);

// Where the time goes: the JSON text alone, without the file system.
void BM_DecodeProjectJson10k(benchmark::State& state)
{
    QFile f(fixture().path + QStringLiteral("/project.json"));
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    for (auto _ : state) {
        const PodProject p = projectjson::decode(bytes);
        benchmark::DoNotOptimize(p.blocks.size());
    }
}
BENCHMARK(BM_DecodeProjectJson10k)->Unit(benchmark::kMillisecond);

void BM_EncodeProjectJson10k(benchmark::State& state)
{
    auto doc = QuiltraDocument::open(fixture().path);
    for (auto _ : state)
        benchmark::DoNotOptimize(projectpackage::encodeProject(doc->project()).size());
}
BENCHMARK(BM_EncodeProjectJson10k)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    fixture(); // made before timing starts
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
