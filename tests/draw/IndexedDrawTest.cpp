// Builds that draw from the track index: a filter, equal chances, whole albums, ratings and
// the tracks drawn lately, with every target.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "DrawRequest.h"
#include "draw/BuildJob.h"
#include "draw/DrawOrder.h"
#include "draw/PlayListBuilder.h"
#include "files/TextLines.h"
#include "index/IndexFixture.h"
#include "support/AudioBytes.h"
#include "support/TempDir.h"

namespace {

// Silent waves of ms milliseconds, small enough to copy.
std::string Wave(int ms) {
    return PcmWave(8000, 1, 8, uint32_t(8 * ms));
}

// 12 albums of 2 to 6 tracks by 4 artists: artist a holds most of them. The tracks of an album
// are listed out of their order; even albums are jazz, ratings run from 0 to 5.
std::vector<FixtureTrack> Collection(const TempDir& dir) {
    std::vector<FixtureTrack> tracks;
    for (int album = 0; album < 12; ++album) {
        const int count = 2 + album % 5;
        const std::string artist = album < 6 ? "a" : std::string(1, char('b' + album % 3));
        for (int n = count; n >= 1; --n) {
            const std::string name =
                "al" + std::to_string(album) + "/t" + std::to_string(n) + ".wav";
            std::filesystem::create_directories(dir / ("al" + std::to_string(album)));
            const int ms = 20'000 + 1000 * ((album * 7 + n * 3) % 40);
            WriteBytes(dir / name, Wave(ms));
            tracks.emplace_back(name, artist, "Album " + std::to_string(album),
                                album % 2 ? "Rock" : "Jazz", 1990 + album, (album + n) % 6, ms, n,
                                1);
        }
    }
    return tracks;
}

BuildRequest Request(const TempDir& dir, bool byCount, int64_t target, uint64_t seed) {
    BuildRequest request = RequestIn(dir, target, seed);
    request.ByCount = byCount;
    request.Now = 1'700'000'000;
    return request;
}

std::vector<std::string> Build(const BuildRequest& request) {
    BuildOutcome outcome = RunBuild(request);
    EXPECT_EQ(outcome.Ended, BuildOutcome::End::Written) << outcome.Error;
    return SplitLines(ReadBytes(request.PlayListFile));
}

// The number of the album folder of a track.
int AlbumOf(const std::string& path) {
    const size_t at = path.rfind("/al");
    return std::stoi(path.substr(at + 3));
}

TEST(IndexedDraw, AFilterDrawsWhatThePlainDrawDrawsFromTheMatchingLines) {
    TempDir dir, plain;
    const std::vector<FixtureTrack> tracks = Collection(dir);
    FillFixtureIndex(dir, tracks);
    std::vector<std::string> jazz;
    for (const FixtureTrack& track : tracks)
        if (track.Genre == "Jazz")
            jazz.push_back(dir / track.Name);
    SaveLinesToFile(plain / "FileList.dat", jazz);
    for (uint64_t seed : {1u, 2u, 3u}) {
        for (bool byCount : {true, false}) {
            BuildRequest filtered = Request(dir, byCount, byCount ? 7 : 3 * 60'000, seed);
            filtered.Draw.Where = "genre:jazz";
            EXPECT_EQ(Build(filtered), Build(Request(plain, byCount, filtered.Target, seed)));
        }
    }
}

// Every mode with every target: the same seed gives the same list, the filter holds, albums
// come whole and in order, and the target is met as the plain rules meet it.
TEST(IndexedDraw, EveryModeWorksWithEveryTarget) {
    TempDir dir;
    const std::vector<FixtureTrack> tracks = Collection(dir);
    FillFixtureIndex(dir, tracks);
    std::map<std::string, int> lengthOf;
    for (const FixtureTrack& track : tracks)
        lengthOf[dir / track.Name] = int(track.LengthMs);
    struct Mode {
        DrawPer per;
        bool albums;
        DrawWeight weight;
    };
    const Mode modes[] = {{DrawPer::Artist, false, DrawWeight::None},
                          {DrawPer::Album, false, DrawWeight::Rating},
                          {DrawPer::None, false, DrawWeight::Rating},
                          {DrawPer::None, true, DrawWeight::None},
                          {DrawPer::Artist, true, DrawWeight::Rating}};
    enum class Target { Count, Time, Exact, Under, Size };
    for (const Mode& mode : modes) {
        for (Target target :
             {Target::Count, Target::Time, Target::Exact, Target::Under, Target::Size}) {
            SCOPED_TRACE(std::string(PerName(mode.per)) + (mode.albums ? " albums " : " ") +
                         WeightName(mode.weight) + " target " + std::to_string(int(target)));
            BuildRequest request =
                Request(dir, target == Target::Count, target == Target::Count ? 9 : 4 * 60'000, 5);
            request.BySize = target == Target::Size;
            if (request.BySize)
                request.Target = 2'000'000;
            request.Draw.Fit = target == Target::Exact   ? TimeFit::Exact
                               : target == Target::Under ? TimeFit::Under
                                                         : TimeFit::Reach;
            request.Draw.Where = "-artist:d";
            request.Draw.Per = mode.per;
            request.Draw.Albums = mode.albums;
            request.Draw.Weight = mode.weight;
            request.Draw.SpreadBy = target == Target::Time ? Spread::Artist : Spread::None;
            const std::vector<std::string> list = Build(request);
            EXPECT_EQ(Build(request), list);
            std::set<std::string> once(list.begin(), list.end());
            EXPECT_EQ(once.size(), list.size());
            int64_t ms = 0, bytes = 0;
            for (const std::string& track : list) {
                EXPECT_FALSE(AlbumOf(track) == 8 || AlbumOf(track) == 11) << track;  // artist d
                ms += lengthOf[track];
                bytes += int64_t(std::filesystem::file_size(track));
            }
            if (target == Target::Count) {
                EXPECT_GE(list.size(), 9u);
            } else if (target == Target::Exact && !mode.albums) {
                EXPECT_LE(std::abs(ms - 4 * 60'000), kFitToleranceMs);
            } else if (target == Target::Under) {
                // A few albums seldom add up to the target: never over it, all the same.
                EXPECT_LE(ms, 4 * 60'000);
                EXPECT_TRUE(mode.albums || ms >= 4 * 60'000 - kFitToleranceMs) << ms;
            } else if (target == Target::Size) {
                EXPECT_LE(bytes, 2'000'000);
            }
            if (!mode.albums || target == Target::Time)
                continue;
            // Whole albums, each in its track order (the spread may move albums, never tracks).
            for (size_t i = 0; i < list.size();) {
                const int album = AlbumOf(list[i]);
                const int count = 2 + album % 5;
                for (int n = 1; n <= count; ++n, ++i) {
                    ASSERT_LT(i, list.size());
                    EXPECT_EQ(list[i], dir / ("al" + std::to_string(album) + "/t" +
                                              std::to_string(n) + ".wav"));
                }
            }
        }
    }
}

TEST(IndexedDraw, WholeAlbumsAreCopiedOutWithTheirPlayList) {
    TempDir dir, stick;
    FillFixtureIndex(dir, Collection(dir));
    BuildRequest request = Request(dir, false, 0, 3);
    request.BySize = true;
    request.SizeFromFree = true;
    request.Draw.Albums = true;
    request.PlayListFile = "albums.m3u";
    request.Copy.Folder = stick.Path();
    request.Copy.Volume = [](const std::string&) {
        return std::optional(VolumeInfo{3'000'000, 4096, VolumeKind::Other});
    };
    BuildOutcome outcome = RunBuild(request);
    ASSERT_EQ(outcome.Ended, BuildOutcome::End::Written) << outcome.Error;
    const std::vector<std::string> lines = SplitLines(ReadBytes(stick / "albums.m3u"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(outcome.Copied.Copied, int64_t(lines.size()));
    std::map<int, int> tracksOf;
    for (const std::string& line : lines)
        ++tracksOf[AlbumOf("/" + line)];
    for (auto [album, count] : tracksOf)
        EXPECT_EQ(count, 2 + album % 5) << album;
}

TEST(IndexedDraw, TracksDrawnLatelyAreHeldBack) {
    TempDir dir;
    std::vector<FixtureTrack> tracks;
    for (int i = 0; i < 10; ++i) {
        tracks.emplace_back("t" + std::to_string(i) + ".wav", "x", "y");
        WriteBytes(dir / tracks.back().Name, Wave(1000));
    }
    FillFixtureIndex(dir, tracks);
    BuildRequest request = Request(dir, true, 5, 1);
    request.Draw.FreshDays = 2;
    const std::vector<std::string> first = Build(request);
    request.Now += 86'400;  // a day later the first five are held back
    request.Seed = 2;
    const std::vector<std::string> second = Build(request);
    for (const std::string& track : second)
        EXPECT_EQ(std::count(first.begin(), first.end(), track), 0) << track;
    // Five days later nothing is: the first seed gives the first list again.
    request.Now += 4 * 86'400;
    request.Seed = 1;
    EXPECT_EQ(Build(request), first);
}

// The chances themselves, over many orders.
TEST(DrawOrder, EachGroupHasTheSameChanceAndWeightsTellHowOften) {
    // Group 0 holds 90 items, group 1 holds 10: each comes first half of the time.
    std::vector<OrderItem> grouped;
    for (int i = 0; i < 100; ++i)
        grouped.push_back({uint32_t(i < 90 ? 0 : 1), 1});
    // An item of weight 5 comes first five times as often as one of weight 1.
    const std::vector<OrderItem> weighted = {{0, 1}, {0, 5}};
    RandomIndex random(7);
    std::function<uint64_t(uint64_t)> draw = std::ref(random);
    int firstOfSmallGroup = 0, heavyFirst = 0;
    constexpr int kRounds = 4000;
    for (int round = 0; round < kRounds; ++round) {
        firstOfSmallGroup += WeightedOrder(grouped, true, draw).front() >= 90;
        heavyFirst += WeightedOrder(weighted, false, draw).front() == 1;
    }
    EXPECT_NEAR(double(firstOfSmallGroup) / kRounds, 0.5, 0.04);
    EXPECT_NEAR(double(heavyFirst) / kRounds, 5.0 / 6, 0.03);
    const std::vector<size_t> order = WeightedOrder(grouped, true, draw);
    EXPECT_EQ(std::set<size_t>(order.begin(), order.end()).size(), grouped.size());
}

}  // namespace
