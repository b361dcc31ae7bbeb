/*
 * Draws play lists from lists of made-up track names, by number of tracks and by playing time, and
 * checks which tracks come out, in what order and with what totals. FakeDisk hands out builders
 * whose lookups of files and lengths go to its own containers, so a test chooses what is missing
 * or unmeasurable and reads the call counters once the build returns. Runs over many seeds check
 * rules that must hold for whatever order is drawn. Further tests use real files, stop a build
 * through its callback, and compare the draw over strings with the draw over rows.
 */
#include "draw/PlayListBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <filesystem>
#include <map>
#include <set>

#include "files/TextLines.h"
#include "support/TempDir.h"
#include "tracklist/TrackListFile.h"

namespace {

using Lines = std::vector<std::string>;

// The number makes each name different, so NoRepeats can tell a track drawn twice from two entries
// that merely look alike.
Lines Entries(int count) {
    Lines entries;
    for (int i = 0; i < count; ++i)
        entries.push_back("/music/track " + std::to_string(i) + ".mp3");
    return entries;
}

// A builder over an imagined disk: the files that exist and their lengths (0 when unknown).
// It counts the checks, so tests can see that every entry is looked at only once.
struct FakeDisk {
    std::set<std::string> existing;
    std::map<std::string, int64_t> lengths;
    int existsCalls = 0;
    int lengthCalls = 0;

    // The lookups capture this, so the disk has to stay in place and outlive the builder. Each
    // call starts a new builder from the seed, which is how a test repeats the same draw.
    PlayListBuilder Builder(uint64_t seed) {
        PlayListBuilder builder(seed);
        builder.FileExists = [this](const std::string& path) {
            ++std::atomic_ref<int>(existsCalls);  // the draw over rows checks on several threads
            // Several threads may look things up at once without a lock because the containers are
            // only read during a build. A test has to fill them before it starts one.
            return existing.count(path) > 0;
        };
        builder.TrackLength = [this](const std::string& path) {
            ++std::atomic_ref<int>(lengthCalls);  // and by time measures on several threads
            auto found = lengths.find(path);
            return found == lengths.end() ? int64_t(0) : found->second;
        };
        return builder;
    }
};

FakeDisk AllExist(const Lines& entries, int64_t length = 0) {
    FakeDisk disk;
    for (const std::string& entry : entries) {
        disk.existing.insert(entry);
        // A length of 0 is left out of the map, and TrackLength then answers 0 for that entry, the
        // same as for any unknown length.
        if (length)
            disk.lengths[entry] = length;
    }
    return disk;
}

bool NoRepeats(const Lines& tracks) {
    return std::set<std::string>(tracks.begin(), tracks.end()).size() == tracks.size();
}

bool Contains(const Lines& tracks, const std::string& entry) {
    return std::find(tracks.begin(), tracks.end(), entry) != tracks.end();
}

TEST(PlayListBuilder, CountModeWritesExactlyTheTargetNoEntryTwiceAndNeverTheLastLine) {
    const Lines entries = Entries(20);
    for (uint64_t seed = 0; seed < 100; ++seed) {
        FakeDisk disk = AllExist(entries);
        // One short of the whole list is the hardest case for the last line: after 19 picks it is
        // the one entry still in the pool, and it must not have been picked before.
        BuildResult result = disk.Builder(seed).BuildByCount(entries, 19);
        ASSERT_EQ(result.Tracks.size(), 19u) << seed;
        EXPECT_TRUE(NoRepeats(result.Tracks)) << seed;
        EXPECT_FALSE(Contains(result.Tracks, entries.back())) << seed;
        EXPECT_TRUE(result.TargetReached);
        EXPECT_EQ(result.TotalMs, 0);
        EXPECT_EQ(disk.lengthCalls, 0);  // count mode measures nothing
    }
}

TEST(PlayListBuilder, CountModeTakingEveryEntryEndsWithTheLastLine) {
    const Lines entries = Entries(10);
    for (uint64_t seed = 0; seed < 50; ++seed) {
        FakeDisk disk = AllExist(entries);
        // With the target equal to the list's size, the tenth pick finds only the last line left,
        // so it has to close the list under every seed.
        BuildResult result = disk.Builder(seed).BuildByCount(entries, 10);
        ASSERT_EQ(result.Tracks.size(), 10u);
        EXPECT_EQ(result.Tracks.back(), entries.back()) << seed;
        Lines sorted = result.Tracks;
        std::sort(sorted.begin(), sorted.end());
        Lines expected = entries;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    }
}

TEST(PlayListBuilder, EveryEntryButTheLastCanComeFirst) {
    const Lines entries = Entries(5);
    std::set<std::string> firsts;
    for (uint64_t seed = 0; seed < 200; ++seed) {
        FakeDisk disk = AllExist(entries);
        firsts.insert(disk.Builder(seed).BuildByCount(entries, 1).Tracks.at(0));
    }
    // Comparing whole sets checks both directions: each of the first four entries opened the list
    // under some seed, and the fifth never did.
    EXPECT_EQ(firsts, std::set<std::string>(entries.begin(), entries.end() - 1));
}

TEST(PlayListBuilder, DrawAsksForAnIndexBelowCountMinusOne) {
    const Lines entries = Entries(6);
    FakeDisk disk = AllExist(entries);
    PlayListBuilder builder = disk.Builder(0);
    std::vector<uint64_t> bounds;
    // Replacing Random makes the draw predictable whatever the seed. The pool of 6 asks for an
    // index below 5 and gets 4, which is entries[4]; the pool of 5 then asks below 4 and gets 3,
    // and so on down.
    builder.Random = [&bounds](uint64_t bound) {
        bounds.push_back(bound);
        return bound - 1;  // always the highest index allowed
    };
    BuildResult result = builder.BuildByCount(entries, 6);
    EXPECT_EQ(bounds, (std::vector<uint64_t>{5, 4, 3, 2, 1}));  // one entry left: no draw
    // The last-but-one entry is drawn each time; the last line comes last.
    EXPECT_EQ(result.Tracks,
              (Lines{entries[4], entries[3], entries[2], entries[1], entries[0], entries[5]}));

    RandomIndex random(7);
    // No index lies below 0, so this bound is a case of its own and has to give 0.
    EXPECT_EQ(random(0), 0u);
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(random(3), 3u);
}

TEST(PlayListBuilder, RemovalKeepsTheLastEntryLastAndShiftsNothing) {
    struct Case {
        Lines pool;
        size_t r;
        Lines expected;
    };
    // The last-but-one entry fills the gap and the last moves down one place, so a removal moves
    // two entries at most, however long the pool is. Removing index 0 from a b c d e puts d in
    // place 0 and e in place 3, giving d b c e. Removing index 3 takes out d itself, so only e
    // moves.
    const Case cases[] = {
        {{"a", "b", "c", "d", "e"}, 0, {"d", "b", "c", "e"}},
        {{"a", "b", "c", "d", "e"}, 2, {"a", "b", "d", "e"}},
        {{"a", "b", "c", "d", "e"}, 3, {"a", "b", "c", "e"}},
        {{"a", "b"}, 0, {"b"}},
        {{"a"}, 0, {}},
    };
    for (const Case& c : cases) {
        Lines pool = c.pool;
        RemoveKeepingLastLast(pool, c.r);
        EXPECT_EQ(pool, c.expected);
    }
}

TEST(PlayListBuilder, UnusableEntriesAreSkippedCheckedOnceAndEveryLoopEnds) {
    const Lines entries = Entries(8);
    struct Case {
        const char* name;
        bool timeMode;
        int64_t target;
        std::set<int> existing;    // indices of entries naming existing files
        std::set<int> measurable;  // indices whose length reads as 60 s (others 0)
        std::set<int> expected;    // indices written when the target is not reached
        bool reached;
    };
    const std::set<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
    // Where an earlier entry was skipped, the last line (index 7) is not written even if it is
    // usable: with files 1, 3, 5 and 7 existing, the result is 1, 3 and 5. The expected set stays
    // empty in rows that reach their target, because it is not looked at there.
    const Case cases[] = {
        {"count target above the existing files", false, 30, {1, 3, 5, 7}, {}, {1, 3, 5}, false},
        {"count: only the last line usable", false, 3, {7}, {}, {}, false},
        {"count: nothing usable", false, 3, {}, {}, {}, false},
        {"count: missing files are never written", false, 3, {0, 2, 4, 6}, {}, {}, true},
        {"time target above the total length", true, 3600000, all, {0, 2, 7}, {0, 2}, false},
        {"time: only the last line measurable", true, 3600000, all, {7}, {}, false},
        {"time: files whose length reads 0 are never written",
         true,
         120000,
         all,
         {1, 2, 3, 4},
         {},
         true},
        {"time: 0 h 0 min writes nothing", true, 0, all, all, {}, true},
        {"count 0 writes nothing", false, 0, all, {}, {}, true},
    };
    for (const Case& c : cases) {
        for (uint64_t seed = 0; seed < 20; ++seed) {
            FakeDisk disk;
            for (int i : c.existing)
                disk.existing.insert(entries[i]);
            for (int i : c.measurable)
                disk.lengths[entries[i]] = 60000;
            PlayListBuilder builder = disk.Builder(seed);
            BuildResult result = c.timeMode ? builder.BuildByTime(entries, c.target)
                                            : builder.BuildByCount(entries, c.target);
            std::set<std::string> written(result.Tracks.begin(), result.Tracks.end());
            EXPECT_TRUE(NoRepeats(result.Tracks)) << c.name;
            EXPECT_EQ(result.TargetReached, c.reached) << c.name;
            // An upper bound, since a build that reaches its target stops early; more than 8
            // checks would mean some entry was looked at twice.
            EXPECT_LE(disk.existsCalls, int(entries.size())) << c.name;
            if (c.reached) {
                // A build that reaches its target may stop before it has seen every entry.
                if (c.timeMode) {
                    // Time can overshoot because tracks are taken whole, while a count is met
                    // exactly.
                    EXPECT_GE(result.TotalMs, c.target) << c.name;
                } else {
                    EXPECT_EQ(int64_t(result.Tracks.size()), c.target) << c.name;
                }
            } else {
                // A build that falls short has gone through the whole list, so the set written is
                // the same for every seed and only its order varies.
                std::set<std::string> expected;
                for (int i : c.expected)
                    expected.insert(entries[i]);
                EXPECT_EQ(written, expected) << c.name;
            }
            for (const std::string& track : result.Tracks) {
                EXPECT_TRUE(disk.existing.count(track)) << c.name;
                if (c.timeMode) {
                    EXPECT_TRUE(disk.lengths.count(track)) << c.name;
                }
            }
            if (c.timeMode) {
                // Every measurable file here lasts 60 s, so the total follows from the number of
                // tracks: two tracks make 120000 ms.
                EXPECT_EQ(result.TotalMs, int64_t(result.Tracks.size()) * 60000);
            }
        }
    }
}

TEST(PlayListBuilder, TimeModeReachesTheTargetAndDroppingTheLastTrackFallsBelowIt) {
    const Lines entries = Entries(60);
    for (uint64_t seed = 0; seed < 100; ++seed) {
        FakeDisk disk;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i % 7 == 3)
                continue;  // missing
            disk.existing.insert(entries[i]);
            // The lengths all differ, from 30 s up to nearly 5 minutes, so a total that counts the
            // wrong track shows up as a wrong sum.
            if (i % 5 != 1)
                disk.lengths[entries[i]] = 30000 + int64_t(i) * 4567;  // else 0
        }
        const int64_t target = PlayingTimeMs(0, 20);
        BuildResult result = disk.Builder(seed).BuildByTime(entries, target);
        ASSERT_FALSE(result.Tracks.empty());
        int64_t total = 0;
        // The at() below throws for a track without a length, so an unmeasurable track in the
        // result fails the test as well.
        for (const std::string& track : result.Tracks)
            total += disk.lengths.at(track);
        EXPECT_EQ(result.TotalMs, total);
        EXPECT_GE(total, target) << seed;
        // The build has to stop at the first track that brings the total to the target: without
        // that track the sum is still below 1200000 ms.
        EXPECT_LT(total - disk.lengths.at(result.Tracks.back()), target) << seed;
        EXPECT_TRUE(NoRepeats(result.Tracks));
        EXPECT_TRUE(result.TargetReached);
    }
}

TEST(PlayListBuilder, PlayingTimesAreCountedIn64Bits) {
    // 597 hours are 2149200000 ms, the first whole hour above the 32-bit limit of 2147483647; 596
    // hours still fit.
    EXPECT_GT(PlayingTimeMs(597, 0), int64_t(INT32_MAX));
    EXPECT_EQ(PlayingTimeMs(99999, 59), 359999940000);
    const Lines entries = Entries(300);
    FakeDisk disk = AllExist(entries, 2000000000);  // about 556 hours each
    const int64_t target = PlayingTimeMs(99999, 59);
    BuildResult result = disk.Builder(1).BuildByTime(entries, target);
    // 179 tracks give 358000000000 ms, short of the target of 359999940000; the 180th brings
    // 360000000000, which is 60000 ms over.
    EXPECT_EQ(result.Tracks.size(), 180u);
    EXPECT_EQ(result.TotalMs, 180 * int64_t(2000000000));
    EXPECT_TRUE(result.TargetReached);
}

TEST(PlayListBuilder, ProgressAfterEveryTrackWithRepaintsAsTheModeAsks) {
    const Lines entries = Entries(30);
    FakeDisk disk = AllExist(entries, 1000);
    PlayListBuilder builder = disk.Builder(3);
    std::vector<std::pair<int64_t, bool>> calls;
    builder.Progress = [&calls](int64_t position, bool repaintNow) {
        calls.emplace_back(position, repaintNow);
    };
    // The position counts tracks here and milliseconds in the time mode below.
    builder.BuildByCount(entries, 25);
    ASSERT_EQ(calls.size(), 25u);
    for (int n = 0; n < 25; ++n) {
        EXPECT_EQ(calls[n].first, n + 1);
        EXPECT_EQ(calls[n].second, n % 10 == 0) << n;  // after the 1st, 11th, 21st track
    }
    calls.clear();
    // Four tracks of 1000 ms leave the total at 4000, below 4500, so a fifth is taken and the last
    // position passes the target. The same builder is used again, and its position starts over.
    builder.BuildByTime(entries, 4500);
    EXPECT_EQ(calls, (std::vector<std::pair<int64_t, bool>>{
                         {1000, true}, {2000, true}, {3000, true}, {4000, true}, {5000, true}}));
}

TEST(PlayListBuilder, RealFilesAreDrawnAndTheOthersPassedOver) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 exist only on POSIX systems (on Windows every name "
                    "is Unicode)";
#endif
    TempDir dir;
    // A hex escape swallows every hex digit that follows it, so the space after \x9a and the dot
    // after \x01 also mark where those bytes end.
    const std::string odd = dir / "\xe8\xed\x9a  song\x01.mp3";  // not UTF-8
    const std::string plain = dir / "b.mp3";
    WriteBytes(odd, "x");
    WriteBytes(plain, "x");
    std::filesystem::create_directory(dir / "folder.mp3");
    // Three of the seven entries can be drawn: odd, and plain twice. The empty name, the folder
    // and the two files that were never made are passed over, so the target of 10 is out of reach.
    const Lines entries = {odd,   "",    dir / "folder.mp3", dir / "missing.mp3",
                           plain, plain, dir / "last.mp3"};
    BuildResult result = PlayListBuilder(5).BuildByCount(entries, 10);
    // A multiset, because a plain set would hide the loss of one of the two equal lines. An entry
    // is used up by its place in the list, not by its text.
    std::multiset<std::string> written(result.Tracks.begin(), result.Tracks.end());
    EXPECT_EQ(written, (std::multiset<std::string>{odd, plain, plain}));  // repeated lines stay
    EXPECT_FALSE(result.TargetReached);
}

}  // namespace

// Checked hears of every entry looked at, written or skipped, and ends the build when it
// says so; both modes.
TEST(PlayListBuilderTest, CheckedCountsEveryEntryAndCanEndTheBuild) {
    const Lines entries = Entries(100);
    for (bool byTime : {false, true}) {
        FakeDisk disk;  // nothing exists: every entry is skipped
        PlayListBuilder builder = disk.Builder(3);
        std::vector<int64_t> heard;
        builder.Checked = [&](int64_t checked) {
            heard.push_back(checked);
            // The answer is false for the first time at 40, so the fortieth entry is still looked
            // at and the forty-first is not.
            return checked < 40;
        };
        BuildResult result =
            byTime ? builder.BuildByTime(entries, 60000) : builder.BuildByCount(entries, 10);
        EXPECT_EQ(heard.size(), 40u);
        EXPECT_EQ(heard.back(), 40);
        EXPECT_EQ(disk.existsCalls, 40);
        EXPECT_FALSE(result.TargetReached);

        FakeDisk full = AllExist(entries, 1000);
        PlayListBuilder unstopped = full.Builder(3);
        int64_t last = 0;
        unstopped.Checked = [&](int64_t checked) {
            last = checked;
            return true;
        };
        // Every entry is usable and lasts 1000 ms, so both targets take five tracks, and the count
        // heard last equals the number written.
        result = byTime ? unstopped.BuildByTime(entries, 5000) : unstopped.BuildByCount(entries, 5);
        EXPECT_EQ(result.Tracks.size(), 5u);
        EXPECT_EQ(last, 5);
    }
}

// The plain draw over a track list read once (rows, no string per entry) draws what the draw
// over a string per entry draws: the same tracks in the same order, the same skips, for both
// modes, lists with unusable entries, and seeds.
TEST(PlayListBuilder, DrawingRowsOfAListReadOnceDrawsTheSameTracks) {
    TempDir dir;
    const Lines entries = Entries(3000);
    // The list goes through a file so that both draws work on the same lines: one on the strings,
    // the other on the rows of the loaded list.
    SaveLinesToFile(dir / "FileList.dat", entries);
    TrackListFile list;
    list.Load(dir / "FileList.dat");
    FakeDisk disk;
    for (size_t i = 0; i < entries.size(); ++i) {
        // This leaves out 429 of the 3000 entries, the last line among them. The 2571 that remain
        // are enough for the target of 2500 below but not for 5000.
        if (i % 7 == 3)
            continue;  // missing
        disk.existing.insert(entries[i]);
        if (i % 11 != 5)  // else no length
            disk.lengths[entries[i]] = 60000 + int64_t(i % 13) * 17000;
    }
    auto paths = [&list](const BuildResult& result) {
        Lines lines;
        for (uint32_t row : result.Rows)
            lines.emplace_back(list.Line(row));
        return lines;
    };
    for (uint64_t seed : {1, 2, 99}) {
        for (int64_t count : {1, 40, 2500, 5000}) {
            // Each build gets a fresh builder, because a builder that has already drawn would not
            // be at the start of its seed's sequence.
            BuildResult strings = disk.Builder(seed).BuildByCount(entries, count);
            BuildResult rows = disk.Builder(seed).BuildRowsByCount(list, count);
            EXPECT_TRUE(rows.Tracks.empty());
            EXPECT_EQ(paths(rows), strings.Tracks) << seed << " " << count;
            EXPECT_EQ(rows.TargetReached, strings.TargetReached);
        }
        // Every entry usable: the whole list, its last line last.
        FakeDisk full = AllExist(entries, 1000);
        const BuildResult whole = full.Builder(seed).BuildRowsByCount(list, 5000);
        EXPECT_EQ(paths(whole), full.Builder(seed).BuildByCount(entries, 5000).Tracks) << seed;
        // Rows are counted from 0, so 2999 is the last of the 3000 lines.
        EXPECT_EQ(whole.Rows.back(), 2999u);
        // Stopped after 700 entries checked: the entries checked ahead are not taken.
        auto stopAt700 = [](int64_t checked) { return checked < 700; };
        PlayListBuilder stringsBuilder = disk.Builder(seed), rowsBuilder = disk.Builder(seed);
        stringsBuilder.Checked = rowsBuilder.Checked = stopAt700;
        BuildResult strings = stringsBuilder.BuildByCount(entries, 2500);
        BuildResult rows = rowsBuilder.BuildRowsByCount(list, 2500);
        EXPECT_EQ(paths(rows), strings.Tracks) << seed;
        // About one entry in seven is missing, so 700 checks leave roughly 600 tracks; the bound
        // shows that the draw ran well on before it was stopped.
        EXPECT_GT(rows.Rows.size(), 500u);
        EXPECT_FALSE(rows.TargetReached);
        // Every measured track lasts at least 60 s, so the first one written meets the 1 minute
        // target. 100000 minutes are 6000000000 ms, more than the whole list can play, since no
        // track is longer than 264 s.
        for (int64_t minutes : {1, 90, 100000}) {
            BuildResult strings = disk.Builder(seed).BuildByTime(entries, minutes * 60000);
            BuildResult rows = disk.Builder(seed).BuildRowsByTime(list, minutes * 60000);
            EXPECT_EQ(paths(rows), strings.Tracks) << seed << " " << minutes;
            EXPECT_EQ(rows.TotalMs, strings.TotalMs);
            EXPECT_EQ(rows.TargetReached, strings.TargetReached);
        }
    }
}
