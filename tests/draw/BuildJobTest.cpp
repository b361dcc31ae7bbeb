#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "DrawRequest.h"
#include "draw/BuildJob.h"
#include "draw/PlayingTime.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "support/AudioBytes.h"
#include "support/TempDir.h"

namespace {

// Wave files of the given seconds in dir/music, and a track list naming them (and any extra
// lines) in dir.
std::vector<std::string> MakeList(const TempDir& dir, std::initializer_list<int> seconds,
                                  std::vector<std::string> extra = {}) {
    std::filesystem::create_directory(dir / "music");
    std::vector<std::string> tracks;
    for (int length : seconds) {
        // The name is the number of tracks made so far: 0.wav, 1.wav and so on. Up to ten of them,
        // sorting by name gives the order of creation.
        tracks.push_back(dir / "music/" + std::to_string(tracks.size()) + ".wav");
        // At 1000 one-byte samples a second, 3 seconds take 3000 bytes.
        WriteBytes(tracks.back(), PcmWave(1000, 1, 8, uint32_t(length) * 1000));
    }
    std::vector<std::string> lines = tracks;
    // The extra lines go into the list file only; the caller gets back just the waves that exist.
    lines.insert(lines.end(), extra.begin(), extra.end());
    SaveLinesToFile(dir / "FileList.dat", lines);
    return tracks;
}

// The target is a number of tracks when byCount is set and milliseconds otherwise.
BuildRequest Request(const TempDir& dir, bool byCount, int64_t target) {
    BuildRequest request = RequestIn(dir, target, 3);
    request.ByCount = byCount;
    return request;
}

using End = BuildOutcome::End;

// Every way a build ends without writing leaves an old play list whole.
TEST(BuildJob, WhatIsNotBuiltWritesNothing) {
    TempDir dir;
    // Neither line can be drawn: one file is missing and the other path is a folder.
    MakeList(dir, {}, {dir / "gone.mp3", dir / "music"});
    struct Case {
        const char* what;
        bool byCount;
        int64_t target;
        const char* listFile;
        End ended;
    } const cases[] = {
        {"no usable track by count", true, 5, "FileList.dat", End::NoUsableTrack},
        {"no usable track by time", false, 60'000, "FileList.dat", End::NoUsableTrack},
        {"a count of 0", true, 0, "FileList.dat", End::BadTarget},
        {"a time of 0:00", false, 0, "FileList.dat", End::BadTarget},
        {"too many tracks", true, kMaxTrackCount + 1, "FileList.dat", End::BadTarget},
        {"no track list", true, 5, "missing.dat", End::ListUnreadable},
        {"a folder as track list", true, 5, "music", End::ListUnreadable},
    };
    for (const Case& c : cases) {
        // Written afresh for each case, so damage done by one cannot show up in the next.
        WriteBytes(dir / "out.m3u", "old\r\n");
        BuildRequest request = Request(dir, c.byCount, c.target);
        request.TrackListFile = dir / c.listFile;
        const BuildOutcome outcome = RunBuild(request);
        EXPECT_EQ(outcome.Ended, c.ended) << c.what;
        EXPECT_EQ(ReadBytes(dir / "out.m3u"), "old\r\n") << c.what;
    }
}

TEST(BuildJob, APlayListThatCannotBeWrittenIsToldAndTheOldOneStays) {
    TempDir dir;
    // Both tracks are usable, so the output path is the only thing that can fail.
    MakeList(dir, {1, 2});
    BuildRequest request = Request(dir, true, 2);
    request.PlayListFile = dir / "no such folder/out.m3u";
    BuildOutcome outcome = RunBuild(request);
    EXPECT_EQ(outcome.Ended, End::CannotWrite);
    EXPECT_EQ(outcome.Error, "Cannot create file " + request.PlayListFile);
}

// A list written elsewhere may name a path twice: it is drawn once, and the progress counts
// each path once.
TEST(BuildJob, EachPathIsDrawnOnce) {
    TempDir dir;
    std::vector<std::string> tracks = MakeList(dir, {1, 2, 3});
    std::vector<std::string> lines = tracks;
    // Six lines now name three paths, so a count of 6 ends at 3: written, but short of the target.
    lines.insert(lines.end(), {tracks[0], tracks[1], tracks[0]});
    SaveLinesToFile(dir / "FileList.dat", lines);
    BuildProgress progress;
    const BuildOutcome outcome = RunBuild(Request(dir, true, 6), &progress);
    EXPECT_EQ(outcome.Ended, End::Written);
    EXPECT_EQ(outcome.Tracks, 3);
    EXPECT_FALSE(outcome.TargetReached);
    EXPECT_EQ(progress.EntriesTotal, 3);
    std::vector<std::string> written = SplitLines(ReadBytes(dir / "out.m3u"));
    // The draw order is random, so it is sorted away before comparing.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, tracks);
}

TEST(BuildJob, AStopWritesNothing) {
    TempDir dir;
    MakeList(dir, {1, 2, 3});
    BuildProgress progress;
    // Set before the build starts, so the result does not hang on timing.
    progress.StopRequested = true;
    EXPECT_EQ(RunBuild(Request(dir, false, 60'000), &progress).Ended, End::Stopped);
    EXPECT_FALSE(FileExists(dir / "out.m3u"));
}

TEST(BuildJob, AFitThatCannotBeMetIsTold) {
    TempDir dir;
    // Tracks of 25 seconds add up to 25, 50 or 75, never near 60. The play list is still written;
    // with Reach, 75 is a proper end and no fit is missed.
    MakeList(dir, {25, 25, 25});
    BuildRequest request = Request(dir, false, 60'000);
    request.Draw.Fit = TimeFit::Exact;
    const BuildOutcome outcome = RunBuild(request);
    EXPECT_EQ(outcome.Ended, End::Written);
    EXPECT_TRUE(outcome.MissedFit(request));
    request.Draw.Fit = TimeFit::Reach;
    EXPECT_FALSE(RunBuild(request).MissedFit(request));
}

// The draw and the write in two calls write what the build in one call writes, in every
// way of building: the window's look at the tracks and korvalen-cli make the same play list.
TEST(BuildJob, ADrawWrittenLaterIsTheBuildInOneCall) {
    TempDir dir;
    MakeList(dir, {20, 30, 40, 50, 60, 70});
    struct Case {
        const char* what;
        bool byCount;
        int64_t target;
        PlayListFormat format;
        TimeFit fit;
    } const cases[] = {
        {"plain by count", true, 4, PlayListFormat::M3u, TimeFit::Reach},
        {"by time, extended", false, 120'000, PlayListFormat::ExtendedM3u, TimeFit::Reach},
        {"by time with a fit", false, 120'000, PlayListFormat::M3u, TimeFit::Under},
    };
    for (const Case& c : cases) {
        BuildRequest request = Request(dir, c.byCount, c.target);
        request.Format.Format = c.format;
        request.Draw.Fit = c.fit;
        ASSERT_EQ(RunBuild(request).Ended, End::Written) << c.what;
        const std::string once = ReadBytes(dir / "out.m3u");
        DrawnPlayList drawn = DrawPlayList(request);
        ASSERT_TRUE(drawn.Ready()) << c.what;
        EXPECT_TRUE(drawn.Measure(std::atomic<bool>(false))) << c.what;
        const BuildOutcome outcome = WriteDrawnPlayList(request, drawn);
        EXPECT_EQ(outcome.Ended, End::Written) << c.what;
        EXPECT_EQ(ReadBytes(dir / "out.m3u"), once) << c.what;
    }
}

// Lines taken out of a draw are not written, the totals follow, and the history of recent
// play lists holds what was written; with every line taken out nothing is written.
TEST(BuildJob, LinesRemovedFromADrawAreNotWritten) {
    TempDir dir;
    const std::vector<std::string> tracks = MakeList(dir, {10, 20, 30, 40});
    BuildRequest request = Request(dir, true, 4);
    request.Draw.FreshLists = 1;
    DrawnPlayList drawn = DrawPlayList(request);
    ASSERT_EQ(drawn.Count(), 4u);
    ASSERT_TRUE(drawn.Measure(std::atomic<bool>(false)));
    int64_t total = 0;
    for (size_t i = 0; i < drawn.Count(); ++i)
        total += drawn.LengthMs(i);
    EXPECT_EQ(total, 100'000);
    const std::string removed(drawn.Path(1));
    const int64_t removedMs = drawn.LengthMs(1);
    std::vector<std::string> kept = {std::string(drawn.Path(0)), std::string(drawn.Path(2)),
                                     std::string(drawn.Path(3))};
    drawn.Remove({1, 1, 9});  // once, and an index past the end is passed over
    EXPECT_EQ(drawn.Count(), 3u);
    EXPECT_EQ(drawn.Outcome.Tracks, 3);
    const BuildOutcome outcome = WriteDrawnPlayList(request, drawn);
    EXPECT_EQ(outcome.Ended, End::Written);
    EXPECT_EQ(outcome.Tracks, 3);
    EXPECT_TRUE(outcome.TargetReached);  // the user's choice, not a list that ran out
    EXPECT_EQ(SplitLines(ReadBytes(dir / "out.m3u")), kept);
    const std::string history = ReadBytes(outcome.HistoryFile);
    EXPECT_NE(history.find(kept[0]), std::string::npos);
    EXPECT_EQ(history.find(removed), std::string::npos);
    EXPECT_NE(removedMs, 0);

    WriteBytes(dir / "out.m3u", "old\r\n");
    DrawnPlayList emptied = DrawPlayList(request);
    emptied.Remove({0, 1, 2, 3});
    EXPECT_FALSE(emptied.Ready());
    EXPECT_EQ(WriteDrawnPlayList(request, emptied).Ended, End::NoUsableTrack);
    EXPECT_EQ(ReadBytes(dir / "out.m3u"), "old\r\n");
}

// A build by time or by size never writes a line that names no file: not a track deleted
// since the track index remembered its length, not a folder, not a name never there; plain,
// with options, with the lengths remembered or not.
TEST(BuildJob, ALineThatNamesNoFileIsNeverDrawnByTimeOrSize) {
    TempDir dir;
    std::vector<std::string> tracks = MakeList(dir, {20, 30, 40});
    const std::string deleted = dir / "music/deleted.wav";
    WriteBytes(deleted, PcmWave(1000, 1, 8, 50'000));
    std::vector<std::string> lines = tracks;
    lines.insert(lines.end(), {deleted, dir / "music", dir / "never.wav"});
    SaveLinesToFile(dir / "FileList.dat", lines);
    BuildRequest remember = Request(dir, false, 3'600'000);
    remember.Draw.RememberLengths = true;
    ASSERT_EQ(RunBuild(remember).Ended, End::Written);  // the index now knows deleted.wav
    std::filesystem::remove(deleted);
    std::sort(tracks.begin(), tracks.end());
    for (const bool bySize : {false, true}) {
        for (const bool remembered : {false, true}) {
            for (const TimeFit fit : {TimeFit::Reach, TimeFit::Under}) {
                for (const uint64_t seed : {1, 2, 3}) {
                    BuildRequest request = Request(dir, false, bySize ? 1 << 30 : 3'600'000);
                    request.BySize = bySize;
                    request.Seed = seed;
                    request.Draw.RememberLengths = remembered;
                    request.Draw.Fit = fit;
                    const std::string what = std::string(bySize ? "by size" : "by time") +
                                             (remembered ? ", remembered" : "") +
                                             (fit == TimeFit::Reach ? "" : ", under") + ", seed " +
                                             std::to_string(seed);
                    const BuildOutcome outcome = RunBuild(request);
                    EXPECT_EQ(outcome.Ended, End::Written) << what;
                    EXPECT_EQ(outcome.Tracks, 3) << what;
                    std::vector<std::string> written = SplitLines(ReadBytes(dir / "out.m3u"));
                    std::sort(written.begin(), written.end());
                    EXPECT_EQ(written, tracks) << what;
                }
            }
        }
    }
}

TEST(BuildJob, ADrawThatEndsWithoutTracksCannotBeWritten) {
    TempDir dir;
    MakeList(dir, {}, {dir / "gone.mp3"});
    DrawnPlayList drawn = DrawPlayList(Request(dir, true, 2));
    EXPECT_FALSE(drawn.Ready());
    EXPECT_EQ(drawn.Outcome.Ended, End::NoUsableTrack);
    EXPECT_EQ(WriteDrawnPlayList(Request(dir, true, 2), drawn).Ended, End::NoUsableTrack);
    EXPECT_FALSE(FileExists(dir / "out.m3u"));
}

}  // namespace

// Playing times as the outcome, a track's row and the time left write them.
TEST(PlayingTime, TimesAreWrittenWithWholeSeconds) {
    const struct {
        int64_t ms;
        const char* total;
        const char* track;
    } cases[] = {
        {-5, "0:00:00", "0:00"},           {5'999, "0:00:05", "0:05"},
        {185'000, "0:03:05", "3:05"},      {3'599'999, "0:59:59", "59:59"},
        {3'723'000, "1:02:03", "1:02:03"}, {PlayingTimeMs(123, 4), "123:04:00", "123:04:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatPlayingTime(c.ms), c.total) << c.ms;
        EXPECT_EQ(FormatTrackTime(c.ms), c.track) << c.ms;
    }
    EXPECT_EQ(FormatSignedMinutes(-65'000), "-1:05");
}
