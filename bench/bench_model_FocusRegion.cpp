// Framing a person region runs once per displayed frame of the video pane.
#include "model/FocusRegion.h"

#include <benchmark/benchmark.h>

namespace {

// An hour of face positions sampled ten times a second.
FocusRegion trackedRegion(int keyframes)
{
    QList<FocusKeyframe> track;
    track.reserve(keyframes);
    for (int i = 0; i < keyframes; ++i)
        track.append({ i * 0.1, 0.5 + 0.3 * ((i % 7) / 7.0 - 0.5), 0.4 });
    FocusRegion region;
    region.faceTrack = track;
    return region;
}

void rectAtMiddleOfTrack(benchmark::State& state)
{
    const int keyframes = static_cast<int>(state.range(0));
    const FocusRegion region = trackedRegion(keyframes);
    const double t = keyframes * 0.1 * 0.5 + 0.05;
    for (auto _ : state)
        benchmark::DoNotOptimize(region.rectAt(t));
}

} // namespace

BENCHMARK(rectAtMiddleOfTrack)->Arg(600)->Arg(36'000);

BENCHMARK_MAIN();
