// Loading and saving a track list file of a million lines.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TrackListMaker.h"
#include "files/TextLines.h"

namespace {

std::string BenchFile() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/korvalen-bench-" + std::to_string(getpid()) + ".dat";
}

void BM_SaveMillionLines(benchmark::State& state) {
    std::vector<std::string> lines = MakeTrackList(state.range(0));
    std::string path = BenchFile();
    for (auto _ : state)
        SaveLinesToFile(path, lines);
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_LoadMillionLines(benchmark::State& state) {
    std::string path = BenchFile();
    SaveLinesToFile(path, MakeTrackList(state.range(0)));
    std::vector<std::string> lines;
    for (auto _ : state) {
        LoadLinesFromFile(path, lines);
        benchmark::DoNotOptimize(lines.data());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_SaveMillionLines)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadMillionLines)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
