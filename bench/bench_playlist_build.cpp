// Building play lists from track lists of 10^4, 10^5 and 10^6 lines, in both modes. The file
// checks and track lengths are answered from memory, so the figures are the builder's own
// cost: drawing, taking entries out and collecting the tracks.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "TrackListMaker.h"
#include "draw/PlayListBuilder.h"

namespace {

constexpr int64_t kTrackLengthMs = 4 * 60 * 1000;

PlayListBuilder MemoryBuilder() {
    PlayListBuilder builder(12345);
    builder.FileExists = [](const std::string&) { return true; };
    builder.TrackLength = [](const std::string&) { return kTrackLengthMs; };
    builder.Progress = [](int64_t position, bool) { benchmark::DoNotOptimize(position); };
    return builder;
}

// Args: lines in the list, tracks to draw (a tenth of the list, or all of it). In time mode
// every track lasts 4 minutes and the target is tracks x 4 minutes.
template <bool kByTime>
void BuildPlayLists(benchmark::State& state) {
    const std::vector<std::string> list = MakeTrackList(state.range(0));
    const int64_t tracks = state.range(1);
    PlayListBuilder builder = MemoryBuilder();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::string> entries = list;
        state.ResumeTiming();
        BuildResult result = kByTime
                                 ? builder.BuildByTime(std::move(entries), tracks * kTrackLengthMs)
                                 : builder.BuildByCount(std::move(entries), tracks);
        benchmark::DoNotOptimize(result.Tracks.data());
        state.PauseTiming();
        result = {};  // freeing the strings is not the builder's cost
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * tracks);
}

void BM_BuildByCount(benchmark::State& state) {
    BuildPlayLists<false>(state);
}
void BM_BuildByTime(benchmark::State& state) {
    BuildPlayLists<true>(state);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    for (int64_t lines : {10'000, 100'000, 1'000'000}) {
        bench->Args({lines, lines / 10});
        bench->Args({lines, lines});
    }
    bench->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_BuildByCount)->Apply(Sizes);
BENCHMARK(BM_BuildByTime)->Apply(Sizes);
BENCHMARK_MAIN();
