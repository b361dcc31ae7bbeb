#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "draw/DrawSettings.h"
#include "draw/LengthCache.h"
#include "draw/PlayHistory.h"
#include "draw/PlayListBuilder.h"
#include "draw/SpreadOrder.h"
#include "files/IniFile.h"
#include "files/TextLines.h"
#include "support/TempDir.h"
#include "tracklist/TrackListFile.h"
#include "tracks/TrackLength.h"

namespace {

using Lines = std::vector<std::string>;

// A file of size bytes: head, then a hole the system reads as NUL bytes, then tail; nothing of
// the hole is written, so that a file of any size is made at once.
void WriteSparseFile(const std::string& path, const std::string& head, size_t size,
                     const std::string& tail) {
    WriteBytes(path, head);
    std::filesystem::resize_file(path, size);
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(std::streamoff(size - tail.size()));
    file.write(tail.data(), std::streamsize(tail.size()));
    EXPECT_TRUE(file.good()) << path;
}
constexpr int64_t kMinute = 60'000;

// A track list on an imagined disk: "/music/<folder>/<n>.mp3" with lengths in memory; a track
// missing from lengths does not exist.
struct FakeList {
    Lines entries;
    std::map<std::string, int64_t> lengths;
    std::map<std::string, std::string> artists;

    void Add(const std::string& folder, int64_t length, const std::string& artist = "") {
        std::string path = "/music/" + folder + "/" + std::to_string(entries.size()) + ".mp3";
        entries.push_back(path);
        if (length > 0)
            lengths[path] = length;
        artists[path] = artist;
    }
    PlayListBuilder Builder(uint64_t seed, DrawOptions options) const {
        PlayListBuilder builder(seed);
        builder.FileExists = [this](const std::string& path) { return lengths.count(path) > 0; };
        builder.TrackLength = [this](const std::string& path) { return lengths.at(path); };
        builder.Artist = [this](const std::string& path) { return artists.at(path); };
        builder.Options = std::move(options);
        return builder;
    }
};

// Lengths as a collection has them: 2 to 7 minutes, now and then a long one.
FakeList Collection(int tracks) {
    FakeList list;
    std::mt19937 engine(7);
    std::uniform_int_distribution<int64_t> usual(2 * kMinute, 7 * kMinute);
    for (int i = 0; i < tracks; ++i)
        list.Add("album" + std::to_string(i % 12), i % 25 == 3 ? 15 * kMinute : usual(engine));
    return list;
}

FakeList Uniform(int tracks, int64_t length) {
    FakeList list;
    for (int i = 0; i < tracks; ++i)
        list.Add("album", length);
    return list;
}

DrawOptions Fit(TimeFit fit, Spread spread = Spread::None) {
    DrawOptions options;
    options.Fit = fit;
    options.SpreadBy = spread;
    return options;
}

bool NoRepeats(const Lines& tracks) {
    return std::set<std::string>(tracks.begin(), tracks.end()).size() == tracks.size();
}

std::string Folder(const std::string& path) {
    return path.substr(0, path.rfind('/'));
}

int FolderClashes(const Lines& tracks) {
    int clashes = 0;
    for (size_t i = 1; i < tracks.size(); ++i)
        clashes += Folder(tracks[i]) == Folder(tracks[i - 1]);
    return clashes;
}

TEST(DrawOptions, FitsLandWithinTheirBoundsAndStayRandom) {
    const FakeList list = Collection(300);
    struct Case {
        TimeFit fit;
        int64_t target;
        int64_t lowest, highest;  // of total - target
    };
    const Case cases[] = {
        {TimeFit::Exact, 80 * kMinute, -1000, 1000},    {TimeFit::Under, 80 * kMinute, -1000, 0},
        {TimeFit::Exact, 9 * kMinute, -1000, 1000},     {TimeFit::Under, 600 * kMinute, -1000, 0},
        {TimeFit::Exact, 7 * kMinute + 1, -1000, 1000},
    };
    for (const Case& c : cases) {
        std::set<Lines> distinct;
        for (uint64_t seed = 0; seed < 40; ++seed) {
            BuildResult result = list.Builder(seed, Fit(c.fit)).BuildByTime(list.entries, c.target);
            int64_t sum = 0;
            for (const std::string& track : result.Tracks)
                sum += list.lengths.at(track);
            EXPECT_EQ(sum, result.TotalMs);
            EXPECT_GE(result.TotalMs - c.target, c.lowest) << c.target << " seed " << seed;
            EXPECT_LE(result.TotalMs - c.target, c.highest) << c.target << " seed " << seed;
            EXPECT_TRUE(result.Fitted && result.TargetReached);
            EXPECT_TRUE(NoRepeats(result.Tracks));
            EXPECT_NE(result.Tracks.back(), list.entries.back());  // the last line stays last
            distinct.insert(result.Tracks);
        }
        EXPECT_GT(distinct.size(), 35u) << "the fit must stay a random draw";
    }
}

TEST(DrawOptions, WithoutAFitTheBuildComesAsCloseAsTheListAllowsAndSaysSo) {
    struct Case {
        const char* name;
        FakeList list;
        TimeFit fit;
        int64_t target;
        int64_t total;
        bool fitted, reached;
    };
    FakeList withMissing = Uniform(6, 5 * kMinute);
    withMissing.Add("gone", 0);
    withMissing.Add("gone", 0);
    withMissing.Add("album", 5 * kMinute);
    const Case cases[] = {
        {"exact: 10 min is nearer 12 than 15", Uniform(20, 5 * kMinute), TimeFit::Exact,
         12 * kMinute, 10 * kMinute, false, true},
        {"exact: 15 min is nearer 14 than 10", Uniform(20, 5 * kMinute), TimeFit::Exact,
         14 * kMinute, 15 * kMinute, false, true},
        {"never over stays below", Uniform(20, 5 * kMinute), TimeFit::Under, 14 * kMinute,
         10 * kMinute, false, true},
        {"never over: every track is too long", Uniform(5, 20 * kMinute), TimeFit::Under,
         10 * kMinute, 0, false, true},
        {"exact: the list runs out", Uniform(4, 5 * kMinute), TimeFit::Exact, 60 * kMinute,
         20 * kMinute, false, false},
        {"never over: missing files are skipped", withMissing, TimeFit::Under, 60 * kMinute,
         30 * kMinute, false, false},
        {"nothing to fill", Uniform(4, 5 * kMinute), TimeFit::Exact, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        for (uint64_t seed = 0; seed < 10; ++seed) {
            BuildResult result =
                c.list.Builder(seed, Fit(c.fit)).BuildByTime(c.list.entries, c.target);
            EXPECT_EQ(result.TotalMs, c.total) << c.name;
            EXPECT_EQ(result.Fitted, c.fitted) << c.name;
            EXPECT_EQ(result.TargetReached, c.reached) << c.name;
            EXPECT_TRUE(NoRepeats(result.Tracks)) << c.name;
        }
    }
}

TEST(DrawOptions, SpreadKeepsFoldersAndArtistsApartWhereTheListAllows) {
    FakeList folders;  // 5 albums of 8 tracks
    for (int i = 0; i < 40; ++i)
        folders.Add("album" + std::to_string(i % 5), 4 * kMinute);
    FakeList lopsided;  // one album of 10 tracks and a single of another
    for (int i = 0; i < 10; ++i)
        lopsided.Add("album", 4 * kMinute);
    lopsided.Add("single", 4 * kMinute);
    lopsided.Add("album", 4 * kMinute);
    FakeList artists;  // one folder; artists by tag, spelled in different cases, some unknown
    const char* names[] = {"Aster", "ASTER", "Brook", "", "Cole", "brook"};
    for (int i = 0; i < 30; ++i)
        artists.Add("mixed", 4 * kMinute, names[i % 6]);

    for (uint64_t seed = 0; seed < 30; ++seed) {
        Lines tracks = folders.Builder(seed, Fit(TimeFit::Reach, Spread::Folder))
                           .BuildByCount(folders.entries, 25)
                           .Tracks;
        EXPECT_EQ(tracks.size(), 25u);
        EXPECT_EQ(FolderClashes(tracks), 0) << seed;
        // Taking all of them: the album with the most tracks left goes first when it must.
        tracks = folders.Builder(seed, Fit(TimeFit::Reach, Spread::Folder))
                     .BuildByCount(folders.entries, 40)
                     .Tracks;
        EXPECT_EQ(tracks.size(), 40u);
        EXPECT_EQ(FolderClashes(tracks), 0) << seed;

        BuildResult timed = folders.Builder(seed, Fit(TimeFit::Exact, Spread::Folder))
                                .BuildByTime(folders.entries, 60 * kMinute);
        EXPECT_EQ(timed.TotalMs, 60 * kMinute);
        EXPECT_EQ(FolderClashes(timed.Tracks), 0) << seed;

        // The list does not allow it: every track is still written, the single between two.
        tracks = lopsided.Builder(seed, Fit(TimeFit::Reach, Spread::Folder))
                     .BuildByCount(lopsided.entries, 12)
                     .Tracks;
        EXPECT_EQ(tracks.size(), 12u);
        EXPECT_TRUE(NoRepeats(tracks));
        EXPECT_EQ(FolderClashes(tracks), 9) << seed;

        tracks = artists.Builder(seed, Fit(TimeFit::Reach, Spread::Artist))
                     .BuildByCount(artists.entries, 20)
                     .Tracks;
        for (size_t i = 1; i < tracks.size(); ++i) {
            std::string a = artists.artists.at(tracks[i - 1]), b = artists.artists.at(tracks[i]);
            EXPECT_FALSE(!a.empty() && std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                                  [](char x, char y) {
                                                      return std::tolower(x) == std::tolower(y);
                                                  }))
                << a << " then " << b;
        }
    }
}

// The fewest clashes any order of these keys has (by trying every order).
size_t FewestClashes(std::vector<std::string> keys, int distance) {
    std::sort(keys.begin(), keys.end());
    size_t fewest = SIZE_MAX;
    do
        fewest = std::min(fewest, SpreadClashes(keys, distance));
    while (fewest > 0 && std::next_permutation(keys.begin(), keys.end()));
    return fewest;
}

// Keys of a small list: up to four folders, one of them often holding most of the tracks,
// and tracks of no known artist, which match nothing.
std::vector<std::string> SmallListKeys(std::mt19937& engine, size_t tracks) {
    const size_t kinds = 1 + engine() % 4;
    std::vector<std::string> keys;
    for (size_t i = 0; i < tracks; ++i) {
        size_t kind = engine() % (kinds + 1);
        keys.push_back(kind == kinds ? "" : std::string(1, char('A' + kind)));
    }
    if (engine() % 3 == 0)
        std::fill(keys.begin(), keys.begin() + long(tracks / 2), "A");
    return keys;
}

TEST(SpreadOrder, AsFewClashesAsTheTracksAllowAtRandom) {
    std::mt19937 engine(11);
    RandomIndex random(5);
    const std::function<uint64_t(uint64_t)> draw = [&](uint64_t bound) { return random(bound); };
    for (int round = 0; round < 2500; ++round) {
        const std::vector<std::string> keys = SmallListKeys(engine, 2 + engine() % 8);
        const int distance = 1 + round % 3;
        const size_t fewest = FewestClashes(keys, distance);
        std::map<std::string, size_t> counts;
        for (const std::string& key : keys)
            counts[key.empty() ? "unknown " + std::to_string(counts.size()) : key]++;
        size_t most = 0, withMost = 0;
        for (const auto& [key, count] : counts) {
            withMost = count > most ? 1 : withMost + (count == most);
            most = std::max(most, count);
        }
        EXPECT_EQ(SpreadPossible(keys.size(), most, withMost, distance), fewest == 0);
        for (int i = 0; i < 3; ++i) {
            std::vector<size_t> order = SpreadOrder(keys, distance, draw);
            ASSERT_EQ(std::set<size_t>(order.begin(), order.end()).size(), keys.size());
            Lines ordered;
            for (size_t index : order)
                ordered.push_back(keys[index]);
            // Next to each other the fewest there can be; further apart none wherever the
            // tracks allow none.
            const size_t clashes = SpreadClashes(ordered, distance);
            if (distance == 1 || fewest == 0) {
                EXPECT_EQ(clashes, fewest) << ::testing::PrintToString(ordered) << distance;
            }
        }
    }
    // Among the best orders at random.
    const Lines keys = {"A", "A", "A", "B", "B", "B", "C", "C", ""};
    std::set<std::vector<size_t>> orders;
    for (int i = 0; i < 50; ++i) {
        std::vector<size_t> order = SpreadOrder(keys, 2, draw);
        Lines ordered;
        for (size_t index : order)
            ordered.push_back(keys[index]);
        EXPECT_EQ(SpreadClashes(ordered, 2), 0u);
        orders.insert(order);
    }
    EXPECT_GT(orders.size(), 40u);
}

// Builds from small lists against the best any draw of them allows: every order of every
// choice of tracks the draw can reach (the list's last line only when all are taken).
TEST(DrawOptions, SpreadIsAsGoodAsTheListAllows) {
    std::mt19937 engine(3);
    for (int round = 0; round < 300; ++round) {
        const size_t size = 3 + engine() % 6;
        const std::vector<std::string> keys = SmallListKeys(engine, size);
        FakeList list;
        for (const std::string& key : keys)
            list.Add(key.empty() ? "single" + std::to_string(list.entries.size()) : key,
                     4 * kMinute);
        const int distance = 1 + round % 2;
        const size_t count = 2 + engine() % (size - 1);
        std::vector<std::string> reachable(keys.begin(), keys.end() - (count < size));
        // The best: every choice of count reachable tracks, in its best order.
        size_t best = SIZE_MAX;
        for (uint32_t mask = 0; mask < (1u << reachable.size()); ++mask) {
            if (size_t(std::popcount(mask)) != count)
                continue;
            Lines chosen;
            for (size_t i = 0; i < reachable.size(); ++i)
                if (mask & (1u << i))
                    chosen.push_back(reachable[i]);
            best = std::min(best, FewestClashes(chosen, distance));
        }
        DrawOptions options;
        options.SpreadBy = Spread::Folder;
        options.SpreadDistance = distance;
        for (uint64_t seed = 0; seed < 4; ++seed) {
            BuildResult result =
                list.Builder(seed, options).BuildByCount(list.entries, int64_t(count));
            ASSERT_EQ(result.Tracks.size(), count);
            Lines folders;
            for (const std::string& track : result.Tracks) {
                std::string folder = Folder(track);
                folders.push_back(folder.find("single") == std::string::npos ? folder : "");
            }
            const size_t clashes = SpreadClashes(folders, distance);
            if (distance == 1 || best == 0) {
                EXPECT_EQ(clashes, best) << ::testing::PrintToString(keys) << " count " << count
                                         << " distance " << distance << " seed " << seed;
            }
        }
    }
}

// One folder holding most of a small list: 16 + 14 tracks by count leave one pair of one
// folder side by side, no fewer; a time build that takes 15 + 15 tracks whole, none.
TEST(DrawOptions, TracksTakenWholeAreSpreadAsWellAsTheyAllow) {
    FakeList lopsided;  // 16 of a, 14 of b, in the list's order as a search finds them
    for (int i = 0; i < 30; ++i)
        lopsided.Add(i < 16 ? "a" : "b", 3 * kMinute + i * 1000);
    FakeList even;
    for (int i = 0; i < 30; ++i)
        even.Add(i < 15 ? "a" : "b", 3 * kMinute + i * 1000);
    int64_t evenTotal = 0;
    for (const auto& [path, length] : even.lengths)
        evenTotal += length;
    for (uint64_t seed = 0; seed < 40; ++seed) {
        EXPECT_EQ(FolderClashes(lopsided.Builder(seed, Fit(TimeFit::Reach, Spread::Folder))
                                    .BuildByCount(lopsided.entries, 30)
                                    .Tracks),
                  1)
            << seed;
        for (TimeFit fit : {TimeFit::Reach, TimeFit::Exact}) {
            BuildResult result =
                even.Builder(seed, Fit(fit, Spread::Folder)).BuildByTime(even.entries, evenTotal);
            EXPECT_EQ(result.Tracks.size(), 30u);
            EXPECT_EQ(FolderClashes(result.Tracks), 0) << seed;
        }
    }
}

// A fit is found whenever up to three last tracks from the whole list allow one, however few
// such choices there are: 500 tracks of 7:30 and one of 2:40 meet 10:10 only as 7:30 and 2:40.
TEST(DrawOptions, AFitIsFoundWheneverTheWholeListHoldsOne) {
    FakeList rare = Uniform(500, 450'000);
    rare.Add("album", 160'000);
    rare.Add("album", 450'000);  // the last line
    for (TimeFit fit : {TimeFit::Exact, TimeFit::Under}) {
        for (uint64_t seed = 0; seed < 40; ++seed) {
            BuildResult result = rare.Builder(seed, Fit(fit)).BuildByTime(rare.entries, 610'000);
            EXPECT_TRUE(result.Fitted) << seed;
            EXPECT_EQ(result.TotalMs, 610'000) << seed;
        }
    }
    // As a collection has them (log-normal around four minutes, now and then a long one):
    // 300 builds of 1:20 from 2,000 tracks, every one of them fitted.
    FakeList collection;
    std::mt19937_64 engine(2024);
    std::lognormal_distribution<double> usual(std::log(240'000.0), 0.35);
    for (int i = 0; i < 2000; ++i)
        collection.Add("album" + std::to_string(i % 150),
                       i % 40 == 7 ? 600'000 + i * 300 : int64_t(usual(engine)));
    for (TimeFit fit : {TimeFit::Exact, TimeFit::Under}) {
        int fitted = 0;
        for (uint64_t seed = 1; seed <= 300; ++seed)
            fitted += collection.Builder(seed, Fit(fit))
                          .BuildByTime(collection.entries, 80 * kMinute)
                          .Fitted;
        EXPECT_EQ(fitted, 300) << int(fit);
    }
    // No choice fits: the closest total, said so, and soon.
    FakeList none = Uniform(2000, 5 * kMinute);
    BuildResult result =
        none.Builder(1, Fit(TimeFit::Exact)).BuildByTime(none.entries, 10 * kMinute + 50'000);
    EXPECT_FALSE(result.Fitted);
    EXPECT_EQ(result.TotalMs, 10 * kMinute);
}

// Never over holds in every search, the one of the whole list too: 5,000 tracks of 7:30 and
// one of 2:40.5 meet 10:10 only as 10:10.5, which an exact fit takes and never over refuses.
TEST(DrawOptions, NeverOverHoldsInEverySearch) {
    FakeList list = Uniform(5000, 450'000);
    list.Add("album", 160'500);
    list.Add("album", 450'000);  // the last line
    for (uint64_t seed = 0; seed < 40; ++seed) {
        BuildResult exact =
            list.Builder(seed, Fit(TimeFit::Exact)).BuildByTime(list.entries, 610'000);
        EXPECT_TRUE(exact.Fitted) << seed;
        EXPECT_EQ(exact.TotalMs, 610'500) << seed;
        BuildResult under =
            list.Builder(seed, Fit(TimeFit::Under)).BuildByTime(list.entries, 610'000);
        EXPECT_FALSE(under.Fitted) << seed;
        EXPECT_EQ(under.TotalMs, 450'000) << seed;  // the closest total at or below the target
    }
}

// Lengths of ten-second steps and 0.3 s more, as files of one encoder can have them: the last
// tracks of a fit to whole minutes seldom fit, so the search goes through every track.
FakeList TenSecondSteps(int tracks) {
    FakeList list;
    std::mt19937_64 engine(2024);
    std::lognormal_distribution<double> usual(std::log(240'000.0), 0.35);
    for (int i = 0; i < tracks; ++i)
        list.Add("album" + std::to_string(i % 500), int64_t(usual(engine)) / 10'000 * 10'000 + 300);
    return list;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A fit over a big list of few lengths ends (the benchmark bench_draw_bounds has the times; the
// bound here only tells a search that ends from one that goes on for minutes), and when its
// last tracks do not fit it says so with the closest total.
TEST(DrawOptions, AFitOverABigListOfFewLengthsEnds) {
    const FakeList list = TenSecondSteps(100'000);
    for (TimeFit fit : {TimeFit::Exact, TimeFit::Under}) {
        for (uint64_t seed = 0; seed < 4; ++seed) {
            const auto start = std::chrono::steady_clock::now();
            BuildResult result =
                list.Builder(seed, Fit(fit)).BuildByTime(list.entries, 90 * kMinute);
            EXPECT_LT(SecondsSince(start), 10.0) << seed;
            EXPECT_TRUE(result.TargetReached) << seed;
            EXPECT_FALSE(result.Fitted) << seed;
            EXPECT_LT(std::abs(result.TotalMs - 90 * kMinute), kMinute) << seed;
            EXPECT_TRUE(fit != TimeFit::Under || result.TotalMs <= 90 * kMinute) << seed;
        }
    }
}

// A stop asked while a fit searches every track ends the build there: nothing more is taken,
// and it ends soon (the bound only tells that from a search that goes on for minutes).
TEST(DrawOptions, AStopEndsTheSearchOfEveryTrack) {
    const FakeList list = TenSecondSteps(100'000);
    for (uint64_t seed = 0; seed < 4; ++seed) {
        PlayListBuilder builder = list.Builder(seed, Fit(TimeFit::Exact));
        size_t measured = 0, taken = 0, takenAtStop = 0;
        bool stop = false;
        std::chrono::steady_clock::time_point stoppedAt;
        builder.TrackLength = [&](const std::string& path) {
            if (++measured == list.entries.size() - 1) {  // the last track the draw can reach
                stop = true;
                takenAtStop = taken;
                stoppedAt = std::chrono::steady_clock::now();
            }
            return list.lengths.at(path);
        };
        builder.Progress = [&taken](int64_t, bool) { ++taken; };
        builder.Checked = [&stop](int64_t) { return !stop; };
        BuildResult result = builder.BuildByTime(list.entries, 90 * kMinute);
        ASSERT_TRUE(stop) << seed;
        EXPECT_LT(SecondsSince(stoppedAt), 10.0) << seed;
        EXPECT_EQ(taken, takenAtStop) << seed;
        EXPECT_EQ(result.Tracks.size(), taken) << seed;
        EXPECT_FALSE(result.TargetReached) << seed;
    }
}

// A list of mostly missing files (a drive not attached): 40 tracks among 20,000 lines, of
// 3:10 to 4:50, so that no last tracks fit 5:00 and the samples of the draw often meet none of
// them. Every seed builds from the tracks there are, as close as they allow.
TEST(DrawOptions, AListOfMostlyMissingFilesBuildsForEverySeed) {
    FakeList list;
    std::mt19937_64 engine(5);
    std::uniform_int_distribution<int64_t> length(190'000, 290'000);
    for (int i = 0; i < 20'040; ++i)
        list.Add("album", i % 500 == 7 ? length(engine) : 0);
    for (TimeFit fit : {TimeFit::Under, TimeFit::Exact}) {
        for (uint64_t seed = 0; seed < 30; ++seed) {
            BuildResult result =
                list.Builder(seed, Fit(fit)).BuildByTime(list.entries, 5 * kMinute);
            EXPECT_FALSE(result.Tracks.empty()) << int(fit) << " seed " << seed;
            EXPECT_TRUE(fit != TimeFit::Under || result.TotalMs <= 5 * kMinute) << seed;
            EXPECT_TRUE(NoRepeats(result.Tracks));
        }
    }
}

TEST(DrawOptions, RecentTracksComeOnlyWhenNothingElseIsLeft) {
    const FakeList list = Uniform(10, 4 * kMinute);
    DrawOptions options;
    options.Recent = {list.entries[0], list.entries[3], list.entries[9], "/not/in/the/list.mp3"};
    for (uint64_t seed = 0; seed < 20; ++seed) {
        Lines tracks = list.Builder(seed, options).BuildByCount(list.entries, 9).Tracks;
        ASSERT_EQ(tracks.size(), 9u);
        for (size_t i = 0; i < 7; ++i)
            EXPECT_EQ(options.Recent.count(tracks[i]), 0u) << i;
        for (size_t i = 7; i < 9; ++i)
            EXPECT_EQ(options.Recent.count(tracks[i]), 1u) << i;
    }
}

// The draw with options over the rows of a list read once (an entry four bytes, looked at ahead
// on other threads) takes what the draw over a string per entry takes: the same tracks in the
// same order, with the same totals and lengths, for every option, target and seed; also when
// a stop comes in the middle.
TEST(DrawOptions, OverTheRowsOfAListTheDrawTakesWhatItTakesOverStrings) {
    FakeList list;
    std::mt19937 engine(11);
    std::uniform_int_distribution<int64_t> usual(2 * kMinute, 7 * kMinute);
    for (int i = 0; i < 3000; ++i)
        list.Add("album" + std::to_string(i % 40), i % 9 == 4 ? 0 : usual(engine),
                 i % 13 == 0 ? "" : "Artist " + std::to_string(i % 17));
    TempDir dir;
    SaveLinesToFile(dir / "FileList.dat", list.entries);
    TrackListFile file;
    file.Load(dir / "FileList.dat");
    DrawOptions recent;
    for (size_t i = 0; i < list.entries.size(); i += 7)
        recent.Recent.insert(list.entries[i]);
    DrawOptions artist = Fit(TimeFit::Reach, Spread::Artist);
    artist.SpreadDistance = 2;
    recent.SpreadBy = Spread::Folder;
    const DrawOptions optionSets[] = {Fit(TimeFit::Reach, Spread::Folder), artist, recent,
                                      Fit(TimeFit::Exact), Fit(TimeFit::Under, Spread::Artist)};
    for (const DrawOptions& options : optionSets) {
        for (uint64_t seed : {1, 2}) {
            for (int64_t count : {30, 1500, 3000}) {
                const BuildResult strings =
                    list.Builder(seed, options).BuildByCount(list.entries, count);
                const BuildResult rows = list.Builder(seed, options).BuildRowsByCount(file, count);
                Lines paths;
                for (uint32_t row : rows.Rows)
                    paths.emplace_back(file.Line(row));
                EXPECT_EQ(paths, strings.Tracks) << count << " " << seed;
                EXPECT_EQ(rows.TargetReached, strings.TargetReached);
            }
            for (int64_t minutes : {90, 2000}) {
                const BuildResult strings =
                    list.Builder(seed, options).BuildByTime(list.entries, minutes * kMinute);
                const BuildResult rows =
                    list.Builder(seed, options).BuildRowsByTime(file, minutes * kMinute);
                Lines paths;
                std::vector<int64_t> lengths;
                for (uint32_t row : rows.Rows) {
                    paths.emplace_back(file.Line(row));
                    lengths.push_back(list.lengths.at(paths.back()));
                }
                EXPECT_EQ(paths, strings.Tracks) << minutes << " " << seed;
                EXPECT_EQ(rows.LengthsMs, lengths);
                EXPECT_EQ(rows.TotalMs, strings.TotalMs);
                EXPECT_EQ(rows.Fitted, strings.Fitted);
            }
        }
    }
    PlayListBuilder stopped = list.Builder(3, artist);
    stopped.Checked = [](int64_t checked) { return checked < 700; };
    PlayListBuilder stoppedStrings = list.Builder(3, artist);
    stoppedStrings.Checked = stopped.Checked;
    const BuildResult rows = stopped.BuildRowsByCount(file, 2000);
    EXPECT_EQ(rows.Rows.size(), stoppedStrings.BuildByCount(list.entries, 2000).Tracks.size());
}

// A build with options ends when Checked says so, as the plain build does: the user stopped it.
TEST(DrawOptions, ABuildWithOptionsStopsWhenCheckedSaysSo) {
    const FakeList list = Collection(2000);
    DrawOptions fit;
    fit.Fit = TimeFit::Exact;
    DrawOptions spread;
    spread.SpreadBy = Spread::Folder;
    for (const DrawOptions& options : {fit, spread}) {
        for (bool byCount : {true, false}) {
            PlayListBuilder builder = list.Builder(5, options);
            int64_t calls = 0;
            builder.Checked = [&calls](int64_t checked) {
                calls = checked;
                return checked < 10;
            };
            BuildResult result = byCount ? builder.BuildByCount(list.entries, 1000)
                                         : builder.BuildByTime(list.entries, 60 * 60 * kMinute);
            EXPECT_EQ(calls, 10) << byCount;
            EXPECT_LE(result.Tracks.size(), 10u) << byCount;
            EXPECT_FALSE(result.TargetReached) << byCount;
            EXPECT_FALSE(result.Fitted) << byCount;
        }
    }
}

TEST(PlayHistory, KeepsTheNewestListsAndSurvivesAnyBytes) {
    TempDir dir;
    const std::string file = dir / kPlayHistoryFileName;
    const std::string odd = std::string("/m\xff\x01/tab\there/end 1 ", 17);
    PlayHistory history;
    RememberPlayList(history, {"/a.mp3", "/b.mp3"}, 2);
    RememberPlayList(history, {}, 2);  // an empty play list leaves no trace
    RememberPlayList(history, {odd, "list 3", "bad\r\nline"}, 2);
    RememberPlayList(history, {"/c.mp3"}, 2);
    ASSERT_EQ(history, (PlayHistory{{odd, "list 3"}, {"/c.mp3"}}));
    EXPECT_EQ(RecentTracks(history, 1), (std::unordered_set<std::string>{"/c.mp3"}));
    EXPECT_EQ(RecentTracks(history, 5).size(), 3u);

    ASSERT_TRUE(SavePlayHistory(file, history));
    EXPECT_EQ(LoadPlayHistory(file), history);
    RememberPlayList(history, {"/d.mp3"}, 1);
    EXPECT_EQ(history, (PlayHistory{{"/d.mp3"}}));
    EXPECT_TRUE(LoadPlayHistory(dir / "missing.dat").empty());
}

TEST(PlayHistory, ADamagedFileIsIgnored) {
    TempDir dir;
    const std::string file = dir / kPlayHistoryFileName;
    const std::string good = "KorvalenHistory 1\nlist 2\n/a.mp3\n/b.mp3\nend 1\n";
    const char* damaged[] = {
        "",
        "KorvalenHistory 2\nlist 1\n/a.mp3\nend 1\n",
        "KorvalenHistory 1\nlist 2\n/a.mp3\nend 1\n",            // a list cut short
        "KorvalenHistory 1\nlist 99999999999\n/a.mp3\nend 1\n",  // a count past the end
        "KorvalenHistory 1\nlist 1\n/a.mp3\nend 2\n",            // lists miscounted
        "KorvalenHistory 1\nlist 1\n/a.mp3\r\nend 1\n",          // CR LF
        "KorvalenHistory 1\nlist 1\n/a.mp3\nend 1\ntrailing\n",
        "KorvalenHistory 1\nlist 1\n/a.mp3\n",  // no end: cut off
        "KorvalenHistory 1\nlist 1\n\nend 1\n",
    };
    WriteBytes(file, good);
    EXPECT_EQ(LoadPlayHistory(file).size(), 1u);
    for (const char* text : damaged) {
        WriteBytes(file, text);
        EXPECT_TRUE(LoadPlayHistory(file).empty()) << text;
    }
    // A folder where the file should be: nothing to read, nothing written, no error.
    std::filesystem::create_directory(dir / "folder");
    EXPECT_TRUE(LoadPlayHistory(dir / "folder").empty());
    EXPECT_FALSE(SavePlayHistory(dir / "folder", {{"/a.mp3"}}));
    EXPECT_FALSE(UpdatePlayHistory(dir / "folder", {"/a.mp3"}, 3));
}

// However long the lists, a save writes no more than a load reads; a longer file is damaged,
// and costs no more memory than that to look at.
TEST(PlayHistory, StaysWithinWhatItsReaderTakes) {
    constexpr size_t kMax = 300;  // the writer's rule at a size a test can look at
    const std::string longPath = "/" + std::string(kMax / 3, 'a');
    const PlayHistory history = {
        {"/oldest.mp3"}, {longPath + "1"}, {longPath + "2"}, {longPath + "3", "/newest.mp3"}};
    std::string text = FormatPlayHistory(history, kMax);
    EXPECT_LE(text.size(), kMax);
    EXPECT_EQ(ParsePlayHistory(text), PlayHistory(history.begin() + 2, history.end()));
    // A newest list that does not fit alone keeps its first tracks.
    text = FormatPlayHistory({{longPath + "1", longPath + "2", longPath + "3", "/last.mp3"}}, kMax);
    EXPECT_EQ(ParsePlayHistory(text), (PlayHistory{{longPath + "1", longPath + "2"}}));

    // The reader at its real limit, on a file of that size and one a byte longer.
    TempDir dir;
    const std::string file = dir / kPlayHistoryFileName;
    WriteSparseFile(file, "KorvalenHistory 1\nlist 1\n/", kMaxPlayHistoryFileSize, "\nend 1\n");
    EXPECT_EQ(LoadPlayHistory(file).size(), 1u);
    WriteSparseFile(file, "KorvalenHistory 1\nlist 1\n/", kMaxPlayHistoryFileSize + 1, "\nend 1\n");
    EXPECT_TRUE(LoadPlayHistory(file).empty());
}

// The lengths an older version wrote, as it wrote them: read whole, or not at all when the
// file is damaged.
TEST(LengthCache, ReadsTheOldFileWholeOrNotAtAll) {
    TempDir dir;
    const std::string file = dir / kLengthCacheFileName;
    const std::string odd = "/m/a\tb \x01\xff end 3.mp3";
    const std::string good = "KorvalenLengths 1\n1500 5 1700000000 " + odd +
                             "\n2000 2 7 /m/plain.mp3\n" + std::to_string(kLongestTrackMs) +
                             " 0 -3 /m/long.mp3\nend 3\n";
    WriteBytes(file, good);
    using Read = std::map<std::string, std::pair<FileStamp, int64_t>>;
    Read read;
    LengthCache::Load(file).ForEach(
        [&](const std::string& path, const FileStamp& stamp, int64_t ms) {
            read[path] = {stamp, ms};
        });
    EXPECT_EQ(read, (Read{{odd, {{5, 1700000000}, 1500}},
                          {"/m/plain.mp3", {{2, 7}, 2000}},
                          {"/m/long.mp3", {{0, -3}, kLongestTrackMs}}}));

    const std::string damaged[] = {
        good.substr(0, good.size() - 1),    // cut off
        good.substr(0, good.rfind("end")),  // no end line
        "KorvalenLengths 2" + good.substr(17),
        good + "extra\n",
        "KorvalenLengths 1\n-5 1 1 /a.mp3\nend 1\n",
        "KorvalenLengths 1\n0 1 1 /a.mp3\nend 1\n",
        "KorvalenLengths 1\n5 x 1 /a.mp3\nend 1\n",
        "KorvalenLengths 1\n5 1 1 \nend 1\n",
        "KorvalenLengths 1\n5 1 1 /a.mp3\r\nend 1\n",
        "KorvalenLengths 1\n5 1 1 /a.mp3\nend 2\n",
        std::string("\0\0\0", 3),
        // Numbers no file has: no sum of them may overflow.
        "KorvalenLengths 1\n9223372036854775807 1 1 /a.mp3\nend 1\n",
        "KorvalenLengths 1\n" + std::to_string(kLongestTrackMs + 1) + " 1 1 /a.mp3\nend 1\n",
        "KorvalenLengths 1\n99999999999999999999 1 1 /a.mp3\nend 1\n",
        "KorvalenLengths 1\n5 -1 1 /a.mp3\nend 1\n",
    };
    for (const std::string& text : damaged) {
        WriteBytes(file, text);
        EXPECT_EQ(LengthCache::Load(file).Size(), 0u) << text;
    }
    EXPECT_EQ(LengthCache::Load(dir / "missing.dat").Size(), 0u);
    EXPECT_EQ(LengthCache::Load(dir.Path()).Size(), 0u);  // a folder

    // The reader at its limit, on a file of that size and one a byte longer.
    WriteSparseFile(file, "KorvalenLengths 1\n1000 1 1 /", kMaxLengthCacheFileSize, "\nend 1\n");
    EXPECT_EQ(LengthCache::Load(file).Size(), 1u);
    WriteSparseFile(file, "KorvalenLengths 1\n1000 1 1 /", kMaxLengthCacheFileSize + 1,
                    "\nend 1\n");
    EXPECT_EQ(LengthCache::Load(file).Size(), 0u);
}

}  // namespace
