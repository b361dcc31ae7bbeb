#include "scan/TrackListUpdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/OrdinaryUser.h"
#endif
#include "support/TempDir.h"
#include "support/TreeMaker.h"

namespace {

const SearchKinds kMpeg{SearchKind::Mpeg};

TrackList ListOf(const std::vector<std::string>& lines) {
    TrackList list;
    for (const std::string& line : lines)
        list.Add(line);
    return list;
}

TrackListUpdate Update(TrackList& list, const std::vector<std::string>& roots,
                       const NameOrder& order = NameOrder::ForLocale("C")) {
    return UpdateTrackList(list, roots, kMpeg, {}, nullptr, order);
}

TEST(TrackListUpdate, AddsNewFilesInTheirPlaceRemovesGoneOnesAndLeavesTheRestAlone) {
    TempDir dir;
    MakeTree(dir.Path(), {"music/A/0.mp3", "music/A/1.mp3", "music/A/3.mp3", "music/B/w.mp3",
                          "music/B/x.mp3", "music/C/y.wav", "music/E/new.mp3", "usb/u.mp3",
                          "usb/v.mp3", "usb/w.mp3", "other/o.mp3"});
    const std::string usb = dir / "usb/";
    // A list from an earlier search of both places, edited since.
    TrackList list = ListOf({
        dir / "other/o.mp3",           // outside the places searched
        dir / "music/A/1.mp3",         //
        dir / "music/A/2.mp3",         // gone
        dir / "music/B/x.mp3",         //
        dir / "music/C/y.wav",         // a kind not searched for, still there
        dir / "music/D/gone.wav",      // gone, of a kind not searched for
        dir / "usb/v.mp3",             //
        "/nowhere/korvalen/gone.mp3",  // gone, but outside
    });
    TrackListUpdate update = Update(list, {" " + dir / "music", usb});
    EXPECT_EQ(update.Added, 6u);
    EXPECT_EQ(update.Removed, 2u);
    EXPECT_FALSE(update.Stopped);
    EXPECT_TRUE(update.Unreadable.empty());
    const std::vector<std::string> expected = {
        dir / "other/o.mp3",
        dir / "music/A/0.mp3",  // before the first line the walk meets after it
        dir / "music/A/1.mp3",
        dir / "music/A/3.mp3",
        dir / "music/B/w.mp3",
        dir / "music/B/x.mp3",
        dir / "music/C/y.wav",
        dir / "music/E/new.mp3",  // the first root's files before the second root's
        dir / "usb/u.mp3",
        dir / "usb/v.mp3",
        dir / "usb/w.mp3",  // after the last line below the places searched
        "/nowhere/korvalen/gone.mp3",
    };
    EXPECT_EQ(list.Lines(), expected);

    // Again: nothing to do, nothing doubled.
    update = Update(list, {dir / "music", usb});
    EXPECT_EQ(update.Added + update.Removed, 0u);
    EXPECT_EQ(list.Lines(), expected);

    // A line added by hand out of the walk's order does not hold back what comes after it.
    list = ListOf({dir / "music/A/1.mp3", dir / "music/C/y.wav", dir / "music/A/0.mp3"});
    Update(list, {dir / "music"});
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{dir / "music/A/1.mp3", dir / "music/A/3.mp3",
                                                      dir / "music/B/w.mp3", dir / "music/B/x.mp3",
                                                      dir / "music/C/y.wav", dir / "music/A/0.mp3",
                                                      dir / "music/E/new.mp3"}));
}

TEST(TrackListUpdate, AnEmptyListTakesTheWalkAndAListOfOtherPlacesGetsItAtItsEnd) {
    TempDir dir;
    MakeTree(dir.Path(), {"m/b.mp3", "m/a/z.mp3", "m/c.mp3"});
    const std::vector<std::string> walk = {dir / "m/a/z.mp3", dir / "m/b.mp3", dir / "m/c.mp3"};
    TrackList empty;
    EXPECT_EQ(Update(empty, {dir / "m"}).Added, 3u);
    EXPECT_EQ(empty.Lines(), walk);

    TrackList other = ListOf({"/x/one.mp3", "/x/two.mp3"});
    Update(other, {dir / "m"});
    std::vector<std::string> expected = {"/x/one.mp3", "/x/two.mp3"};
    expected.insert(expected.end(), walk.begin(), walk.end());
    EXPECT_EQ(other.Lines(), expected);
}

TEST(TrackListUpdate, PlacesNewFilesByTheCollationTheWalkUsed) {
    TempDir dir;
    const std::string cechy =
        "\xC4\x8C"
        "echy";  // Čechy: after Cyril, before Dana in Czech
    MakeTree(dir.Path(),
             {"Cyril/1.mp3", cechy + "/1.mp3", "Dana/1.mp3", "Hudba/1.mp3", "Chinaski/1.mp3"});
    TrackList list = ListOf({dir / "Cyril/1.mp3", dir / "Dana/1.mp3", dir / "Hudba/1.mp3"});
    Update(list, {dir.Path()}, NameOrder::ForLocale("cs_CZ.UTF-8"));
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{dir / "Cyril/1.mp3", dir / (cechy + "/1.mp3"),
                                                      dir / "Dana/1.mp3", dir / "Hudba/1.mp3",
                                                      dir / "Chinaski/1.mp3"}));
}

TEST(TrackListUpdate, PlacesNotReadAndStoppedSearchesLeaveTheirLines) {
    TempDir dir;
    MakeTree(dir.Path(), {"m/a.mp3", "m/new.mp3"});
    const std::vector<std::string> lines = {dir / "m/a.mp3", dir / "usb/gone.mp3",
                                            dir / "m/old.mp3"};
    // A root that is not there (a stick not plugged in): its lines stay.
    TrackList list = ListOf(lines);
    TrackListUpdate update = Update(list, {dir / "m", dir / "usb"});
    EXPECT_EQ(update.Unreadable, std::vector<std::string>{dir / "usb"});
    EXPECT_EQ(list.Lines(),
              (std::vector<std::string>{dir / "m/a.mp3", dir / "m/new.mp3", dir / "usb/gone.mp3"}));
    // A search stopped before its end changes nothing.
    list = ListOf(lines);
    std::atomic<bool> stop{true};
    update = UpdateTrackList(list, {dir / "m"}, kMpeg, {}, &stop);
    EXPECT_TRUE(update.Stopped);
    EXPECT_EQ(update.Added + update.Removed, 0u);
    EXPECT_EQ(list.Lines(), lines);
}

// A disk not plugged in leaves its mount point an empty folder: a root that is one, while the
// list holds lines below it, is a place not read, so that its lines stay. A folder emptied of
// music but not of everything is read, and so is an empty one the list has no line below.
TEST(TrackListUpdate, AnEmptyMountPointIsAPlaceNotRead) {
    TempDir dir;
    MakeTree(dir.Path(), {"disk/", "m/a.mp3", "emptied/cover.jpg", "fresh/"});
    const std::vector<std::string> disk = {dir / "disk/Album/1.mp3", dir / "disk/2.mp3"};
    TrackList list =
        ListOf({disk[0], dir / "m/a.mp3", dir / "m/gone.mp3", disk[1], dir / "emptied/x.mp3"});
    const TrackListUpdate update =
        Update(list, {dir / "disk", dir / "m", dir / "emptied", dir / "fresh"});
    EXPECT_EQ(update.Removed, 2u);
    EXPECT_EQ(update.Unreadable, std::vector<std::string>{dir / "disk"});
    EXPECT_EQ(list.Lines(), (std::vector<std::string>{disk[0], dir / "m/a.mp3", disk[1]}));
}

// As an ordinary user: a folder that cannot be read keeps its lines, as their files may well
// be there.
TEST(TrackListUpdate, LinesBelowAFolderWithoutPermissionStay) {
#ifdef _WIN32
    GTEST_SKIP() << "permission modes are POSIX only";
#else
    TempDir dir;
    MakeTree(dir.Path(), {"m/a.mp3", "m/locked/in.mp3"});
    chmod((dir / "m/locked").c_str(), 0);
    std::optional<std::string> result = AsOrdinaryUser(dir.Path(), [&] {
        TrackList list = ListOf({dir / "m/locked/in.mp3", dir / "m/gone.mp3"});
        TrackListUpdate update = Update(list, {dir / "m"});
        std::string text = list.Text();
        for (const std::string& place : update.Unreadable)
            text += "unreadable " + place + "\n";
        return text;
    });
    if (!result)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*result, dir / "m/a.mp3" + "\r\n" + dir / "m/locked/in.mp3" + "\r\nunreadable " +
                           dir / "m/locked" + "\n");
#endif
}

}  // namespace
