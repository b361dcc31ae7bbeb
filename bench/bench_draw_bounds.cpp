// Every draw of the builder on a track list of a million lines, over many seeds: how long the
// longest build takes. The lists are the ones that make a fit search hard: lengths as a
// collection has them, lengths of ten-second steps and 0.3 s more (so that no last tracks fit
// and every track of the list is searched), an album of twenty tracks linked over and over, one
// file in every line, a list of mostly missing files (a drive not attached), and, for the
// build by size, files of whole 4 KiB blocks. File checks and lengths are answered from memory
// (the line's number leads to its length), so the times are the draw's own and reaching each
// path it measures. The builds draw over the rows of the list read from a file, as a build
// does, and look at entries on other threads as it does (the look-ups here are safe for that).
// KORVALEN_BENCH_QUICK makes the list 20,000 lines and takes three seeds.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "TrackListMaker.h"
#include "draw/PlayListBuilder.h"
#include "files/TextLines.h"
#include "tracklist/TrackListFile.h"

namespace {

constexpr int64_t kMinute = 60'000;

bool Quick() {
    return std::getenv("KORVALEN_BENCH_QUICK") != nullptr;
}

// The line number MakeTrackList puts at the start of the file name.
size_t LineOf(const std::string& path) {
    return size_t(std::strtoull(path.c_str() + path.rfind('/') + 1, nullptr, 10));
}

std::string ArtistOf(const std::string& path) {
    const size_t at = path.find("Artist ");
    return path.substr(at, path.find('/', at) - at);
}

// The length (or size) of each line; 0 for a missing file.
using Lengths = std::vector<int64_t>;

Lengths Make(size_t lines, const std::function<int64_t(size_t line, double usual)>& lengthOf) {
    std::mt19937_64 engine(2024);
    std::lognormal_distribution<double> usual(std::log(240'000.0), 0.35);
    Lengths lengths(lines);
    for (size_t i = 0; i < lines; ++i)
        lengths[i] = lengthOf(i, usual(engine));
    return lengths;
}

struct Draw {
    const char* Name;
    bool ByCount;
    int64_t Target;
    TimeFit Fit;
    Spread SpreadBy = Spread::None;
    int Distance = 1;
};

struct Figures {
    int Builds = 0, Fitted = 0, Empty = 0;
    std::vector<double> Seconds;
    double MostProcessorSeconds = 0;  // the machine is shared: the clock may wait for others
};

Figures Run(const TrackListFile& list, const Lengths& lengths, const Draw& draw, int seeds) {
    Figures figures;
    for (int seed = 1; seed <= seeds; ++seed) {
        PlayListBuilder builder{uint64_t(seed)};
        builder.FileExists = [&](const std::string& path) { return lengths[LineOf(path)] > 0; };
        builder.TrackLength = [&](const std::string& path) { return lengths[LineOf(path)]; };
        builder.Artist = ArtistOf;
        builder.Options.Fit = draw.Fit;
        builder.Options.SpreadBy = draw.SpreadBy;
        builder.Options.SpreadDistance = draw.Distance;
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t processorStart = std::clock();
        const BuildResult result = draw.ByCount ? builder.BuildRowsByCount(list, draw.Target)
                                                : builder.BuildRowsByTime(list, draw.Target);
        figures.Seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        figures.MostProcessorSeconds =
            std::max(figures.MostProcessorSeconds,
                     double(std::clock() - processorStart) / double(CLOCKS_PER_SEC));
        ++figures.Builds;
        figures.Fitted += result.Fitted;
        figures.Empty += result.Rows.empty();
    }
    return figures;
}

void Row(const char* listName, const TrackListFile& list, const Lengths& lengths, const Draw& draw,
         int seeds) {
    Figures figures = Run(list, lengths, draw, seeds);
    std::sort(figures.Seconds.begin(), figures.Seconds.end());
    const bool fit = !draw.ByCount && draw.Fit != TimeFit::Reach;
    std::printf("| %s | %s | %d | %s | %d | %.3f s | %.3f s | %.3f s |\n", listName, draw.Name,
                figures.Builds, fit ? std::to_string(figures.Fitted).c_str() : "-", figures.Empty,
                figures.Seconds[figures.Seconds.size() / 2], figures.Seconds.back(),
                figures.MostProcessorSeconds);
    std::fflush(stdout);
}

}  // namespace

int main() {
    const size_t lines = Quick() ? 20'000 : 1'000'000;
    const int seeds = Quick() ? 3 : 16;
    const std::string file =
        (std::filesystem::temp_directory_path() /
         ("korvalen-bench-bounds-" + std::to_string(std::random_device{}()) + ".dat"))
            .string();
    SaveLinesToFile(file, MakeTrackList(lines));
    TrackListFile list;
    list.Load(file);
    std::filesystem::remove(file);

    const Lengths collection = Make(lines, [](size_t, double usual) { return int64_t(usual); });
    const Lengths tenSecondSteps =
        Make(lines, [](size_t, double usual) { return int64_t(usual) / 10'000 * 10'000 + 300; });
    const Lengths album = Make(lines, [](size_t line, double) {
        static const Lengths tracks = Make(20, [](size_t, double usual) { return int64_t(usual); });
        return tracks[line % tracks.size()];
    });
    const Lengths oneFile = Make(lines, [](size_t, double) { return 240'000; });
    const Lengths mostlyMissing =
        Make(lines, [](size_t line, double usual) { return line % 500 == 7 ? int64_t(usual) : 0; });
    // 128 kbit/s, rounded up to whole blocks as a copy folder's drive counts them.
    const Lengths blocks = Make(
        lines, [](size_t, double usual) { return (int64_t(usual) * 16 + 4095) / 4096 * 4096; });

    std::printf("%zu lines, %d seeds each; lengths from memory\n\n", lines, seeds);
    std::printf(
        "| list | draw | builds | fitted | built nothing | median | longest | longest, processor "
        "time of every thread |\n|---|---|---|---|---|---|---|---|\n");
    const Draw count{"count 30", true, 30, TimeFit::Reach};
    const Draw countSpread{"count 30, spread by folder", true, 30, TimeFit::Reach, Spread::Folder};
    const Draw reach{"time 1:30", false, 90 * kMinute, TimeFit::Reach};
    const Draw exact{"time 1:30, exact fit", false, 90 * kMinute, TimeFit::Exact};
    const Draw under{"time 1:30, never over", false, 90 * kMinute, TimeFit::Under};
    const Draw exactSpread{"time 1:30, exact fit, spread by folder", false, 90 * kMinute,
                           TimeFit::Exact, Spread::Folder};
    const Draw underArtist{"time 1:30, never over, spread by artist:3",
                           false,
                           90 * kMinute,
                           TimeFit::Under,
                           Spread::Artist,
                           3};
    for (const Draw& draw : {count, countSpread, reach, exact, under, exactSpread, underArtist})
        Row("a collection", list, collection, draw, seeds);
    // Every track of the list, put in an order with no two of one folder side by side: the
    // work grows with the tracks taken, not with a search.
    const Draw all{"count of every line, spread by folder", true, int64_t(lines), TimeFit::Reach,
                   Spread::Folder};
    Row("a collection", list, collection, all, std::min(seeds, 4));
    for (const Draw& draw : {exact, under, exactSpread, underArtist})
        Row("ten-second steps + 0.3 s", list, tenSecondSteps, draw, seeds);
    for (const Draw& draw : {exact, under})
        Row("one album of 20 over and over", list, album, draw, seeds);
    for (const Draw& draw : {exact, under})
        Row("one file in every line", list, oneFile, draw, seeds);
    const Draw shortUnder{"time 0:05, never over", false, 5 * kMinute, TimeFit::Under};
    for (const Draw& draw : {shortUnder, exact})
        Row("1 line in 500 present", list, mostlyMissing, draw, seeds);
    const Draw size{"size 4,000,000,000 bytes (never over)", false, 4'000'000'000, TimeFit::Under};
    const Draw sizeSpread{"the same, spread by folder", false, 4'000'000'000, TimeFit::Under,
                          Spread::Folder};
    for (const Draw& draw : {size, sizeSpread})
        Row("sizes in whole 4 KiB blocks", list, blocks, draw, seeds);
}
