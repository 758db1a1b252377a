// Adding or deleting a chapter rebuilds every group and renews the topic markers
// inside one project update, on the main thread: it must fit in a frame (16 ms).
#include "design_editor/ChapterRules.h"
#include "editor/ProjectEdits.h"

#include <benchmark/benchmark.h>

namespace {

// A long show: `blocks` blocks of 3 s in `chapters` even chapters, plus a few
// other markers.
PodProject chapteredProject(int blocks, int chapters)
{
    PodProject p;
    p.blocks.reserve(blocks);
    for (int i = 0; i < blocks; ++i) {
        TranscriptBlock b;
        b.start = i * 3.0;
        b.end = b.start + 3.0;
        b.text = QStringLiteral("ブロック %1").arg(i);
        b.isDeleted = i % 17 == 0;
        p.blocks.append(b);
    }
    const int size = blocks / chapters;
    for (int c = 0; c < chapters; ++c) {
        BlockGroup g;
        g.title = QStringLiteral("章 %1").arg(c);
        const int end = c == chapters - 1 ? blocks : (c + 1) * size;
        for (int i = c * size; i < end; ++i)
            g.blockIDs.append(p.blocks.at(i).id);
        p.groups.append(g);
    }
    for (int m = 0; m < 20; ++m) {
        Marker marker;
        marker.time = m * 97.0;
        marker.kind = MarkerKind::Cut;
        p.markers.append(marker);
    }
    syncTopicMarkers(p);
    return p;
}

// One chapter added in the middle of a block run (301 chapters afterwards).
void addChapterInMiddle(benchmark::State& state)
{
    const PodProject base = chapteredProject(static_cast<int>(state.range(0)),
        static_cast<int>(state.range(1)));
    const TranscriptBlock at = base.blocks.at(base.blocks.size() / 2 + 7);
    for (auto _ : state) {
        PodProject p = base;
        addChapterStart(p, at);
        benchmark::DoNotOptimize(p.groups.size());
    }
}

// One chapter of the middle removed (299 afterwards).
void removeChapterInMiddle(benchmark::State& state)
{
    const PodProject base = chapteredProject(static_cast<int>(state.range(0)),
        static_cast<int>(state.range(1)));
    const BlockGroup group = base.groups.at(base.groups.size() / 2);
    for (auto _ : state) {
        PodProject p = base;
        removeChapter(p, group);
        benchmark::DoNotOptimize(p.groups.size());
    }
}

} // namespace

BENCHMARK(addChapterInMiddle)->Args({ 10'000, 300 })->Unit(benchmark::kMillisecond);
BENCHMARK(removeChapterInMiddle)->Args({ 10'000, 300 })->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
