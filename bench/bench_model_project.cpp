// Copying a large project (what every undo step does) and reading / writing
// the JSON of a 10,000-block project, through QJsonDocument and directly.
#include "model/PodProject.h"
#include "model/ProjectJson.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace
{

PodProject projectWith(int blockCount)
{
    PodProject p;
    p.name = QStringLiteral("ベンチマーク");
    Track t;
    t.name = QStringLiteral("take");
    t.fileName = QStringLiteral("take.wav");
    t.channelCount = 2;
    t.channels = ChannelStrip::defaultStrips(2);
    p.tracks.append(t);
    p.ensureMixerStrips(2);
    p.blocks.reserve(blockCount);
    for (int i = 0; i < blockCount; ++i) {
        TranscriptBlock b;
        b.start = i * 2.0;
        b.end = b.start + 1.8;
        b.text = QStringLiteral("今日はいい天気ですね、本当に。");
        b.words = { WordTimestamp { QStringLiteral("今日は"), b.start, b.start + 0.5 },
            WordTimestamp { QStringLiteral("いい天気"), b.start + 0.5, b.start + 1.2 },
            WordTimestamp { QStringLiteral("ですね"), b.start + 1.2, b.end } };
        b.speaker = QStringLiteral("L");
        b.isDeleted = i % 7 == 0;
        p.blocks.append(b);
    }
    return p;
}

void BM_CopyProject100kBlocks(benchmark::State& state)
{
    const PodProject p = projectWith(100000);
    for (auto _ : state) {
        PodProject copy = p;
        benchmark::DoNotOptimize(&copy.blocks.at(0));
        // The copy shares the blocks instead of duplicating them.
        if (&copy.blocks.at(0) != &p.blocks.at(0))
            state.SkipWithError("block list was copied");
    }
}
BENCHMARK(BM_CopyProject100kBlocks);

// Whole file: parsing or serialising the text as the document does, plus the record.
void BM_ReadProject10kBlocks(benchmark::State& state)
{
    const QByteArray file
        = QJsonDocument(projectWith(10000).toJson()).toJson(QJsonDocument::Compact);
    state.counters["bytes"] = static_cast<double>(file.size());
    for (auto _ : state) {
        const PodProject p = PodProject::fromJson(QJsonDocument::fromJson(file).object());
        benchmark::DoNotOptimize(p.blocks.size());
    }
}
BENCHMARK(BM_ReadProject10kBlocks)->Unit(benchmark::kMillisecond);

void BM_WriteProject10kBlocks(benchmark::State& state)
{
    const PodProject p = projectWith(10000);
    for (auto _ : state) {
        const QByteArray file = QJsonDocument(p.toJson()).toJson(QJsonDocument::Compact);
        benchmark::DoNotOptimize(file.size());
    }
}
BENCHMARK(BM_WriteProject10kBlocks)->Unit(benchmark::kMillisecond);

// The same text as the document reads and writes it.
void BM_ReadProjectText10kBlocks(benchmark::State& state)
{
    const QByteArray file = projectjson::encode(projectWith(10000));
    for (auto _ : state) {
        const PodProject p = projectjson::decode(file);
        benchmark::DoNotOptimize(p.blocks.size());
    }
}
BENCHMARK(BM_ReadProjectText10kBlocks)->Unit(benchmark::kMillisecond);

void BM_WriteProjectText10kBlocks(benchmark::State& state)
{
    const PodProject p = projectWith(10000);
    for (auto _ : state) {
        const QByteArray file = projectjson::encode(p);
        benchmark::DoNotOptimize(file.size());
    }
}
BENCHMARK(BM_WriteProjectText10kBlocks)->Unit(benchmark::kMillisecond);

void BM_FromJson10kBlocks(benchmark::State& state)
{
    const QJsonObject obj = projectWith(10000).toJson();
    for (auto _ : state) {
        const PodProject p = PodProject::fromJson(obj);
        benchmark::DoNotOptimize(p.blocks.size());
    }
}
BENCHMARK(BM_FromJson10kBlocks)->Unit(benchmark::kMillisecond);

void BM_ToJson10kBlocks(benchmark::State& state)
{
    const PodProject p = projectWith(10000);
    for (auto _ : state) {
        const QJsonObject obj = p.toJson();
        benchmark::DoNotOptimize(obj.size());
    }
}
BENCHMARK(BM_ToJson10kBlocks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
