#include "scan/FolderScanner.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "files/FileIo.h"
#include "scan/FileSystemTypes.h"
#ifndef _WIN32
#include "support/OrdinaryUser.h"
#endif
#include "support/TempDir.h"
#include "support/TreeMaker.h"
#include "support/WorkingFolder.h"

namespace {

const SearchKinds kMpeg{SearchKind::Mpeg};

// What one walk reported, in order: "D " + folder, "F " + file or "U " + unreadable place.
struct Walk {
    std::vector<std::string> events;
    std::vector<std::string> files;
    std::vector<std::string> unreadable;
    std::int64_t found = 0;
};

// The walk in the order of no language (CompareNames), whatever the locale of the test run.
Walk Scan(const std::vector<std::string>& roots, SearchKinds kinds = kMpeg,
          std::function<void(Walk&, const std::string&)> onFile = nullptr,
          const std::atomic<bool>* stop = nullptr, NameOrder order = NameOrder::ForLocale("C")) {
    Walk walk;
    FolderScanner::Events events;
    events.FolderEntered = [&walk](const std::string& folder) {
        walk.events.push_back("D " + folder);
    };
    events.FolderUnreadable = [&walk](const std::string& place) {
        walk.events.push_back("U " + place);
        walk.unreadable.push_back(place);
    };
    events.FileFound = [&](const std::string& file) {
        walk.events.push_back("F " + file);
        walk.files.push_back(file);
        if (onFile)
            onFile(walk, file);
    };
    FolderScanner scanner(kinds, std::move(events), stop, std::move(order));
    scanner.ScanRoots(roots);
    walk.found = scanner.FoundCount();
    return walk;
}

// The events of a walk with the folder's path taken off.
std::vector<std::string> Relative(const Walk& walk, const std::string& folder) {
    std::vector<std::string> relative;
    for (const std::string& event : walk.events)
        relative.push_back(event.substr(0, 2) + event.substr(2 + folder.size()));
#ifdef _WIN32
    for (std::string& event : relative)  // spelled as the expectations spell them
        std::replace(event.begin(), event.end(), '\\', '/');
#endif
    return relative;
}

TEST(FolderScanner, WalksDepthFirstEachFolderInNameOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 exist only on POSIX systems (on Windows every name is Unicode)";
#endif
    TempDir dir;
    MakeTree(dir.Path(), {"Album 2/track 191.mp3", "Album 2/Track 079.mp3", "Album 2/track 080.mp3",
                          "album 10/b.mp3", "Album 1/a.mp3", "Album 1/Sub/x.mp3",
                          "Album 1/notes.txt", "Album 1/sub 3.mp3", "Album 1/SUB 20/y.mp3",
                          "empty/", "track 9.mp3", "Zed.mp3", "_intro.mp3", "\xFF odd.mp3"});
    Walk walk = Scan({dir.Path()});
    const std::vector<std::string> expected = {
        "F _intro.mp3",
        "D Album 1",
        "F Album 1/a.mp3",
        "D Album 1/Sub",
        "F Album 1/Sub/x.mp3",
        "F Album 1/sub 3.mp3",
        "D Album 1/SUB 20",
        "F Album 1/SUB 20/y.mp3",
        "D Album 2",
        "F Album 2/Track 079.mp3",
        "F Album 2/track 080.mp3",
        "F Album 2/track 191.mp3",
        "D album 10",
        "F album 10/b.mp3",
        "D empty",
        "F track 9.mp3",
        "F Zed.mp3",
        "F \xFF odd.mp3",
    };
    EXPECT_EQ(Relative(walk, dir.Path()), expected);
    EXPECT_EQ(walk.found, 12);
}

// A Czech collection, walked as a Czech user's file manager shows it.
TEST(FolderScanner, WalksEachFolderInTheUsersCollation) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 exist only on POSIX systems (on Windows every name is Unicode); windows_core_test walks in the collation of Windows";
#endif
    TempDir dir;
    const std::string folk =
        "\xC4\x9A\xC5\xA1\xC4\x8D\xC5\x99\xC5\xBE\xC3\xBD\xC3\xA1\xC3\xAD\xC3\xA9 Folk";
    const std::string level = "\xC3\x9Arove\xC5\x88 ";  // Úroveň
    const std::string dog = "\xC5\xBDlut\xC3\xBD pes";  // Žlutý pes
    MakeTree(dir.Path(), {"Various Artists/b.mp3", dog + "/1.mp3", level + "10/a.mp3",
                          level + "1/a.mp3", "Chinaski/c.mp3", "Hudba/h.mp3", "Zed.mp3",
                          folk + "/e.mp3", "Eagles.mp3", "caf\xE9.mp3"});
    Walk walk = Scan({dir.Path()}, kMpeg, nullptr, nullptr, NameOrder::ForLocale("cs_CZ.UTF-8"));
    const std::vector<std::string> expected = {
        "F Eagles.mp3",
        "D " + folk,
        "F " + folk + "/e.mp3",
        "D Hudba",
        "F Hudba/h.mp3",
        "D Chinaski",  // "ch" is a letter of its own, after "h"
        "F Chinaski/c.mp3",
        "D " + level + "1",
        "F " + level + "1/a.mp3",
        "D " + level + "10",
        "F " + level + "10/a.mp3",
        "D Various Artists",
        "F Various Artists/b.mp3",
        "F Zed.mp3",
        "D " + dog,
        "F " + dog + "/1.mp3",
        "F caf\xE9.mp3",  // not UTF-8: after every name that is
    };
    EXPECT_EQ(Relative(walk, dir.Path()), expected);
}

TEST(FolderScanner, RootsAreTakenInOrderAsWrittenTrimmedWithASeparatorAdded) {
    TempDir dir;
    MakeTree(dir.Path(), {"one/x.mp3", "one/sub/y.mp3", "two/z.mp3", "file.mp3"});
    const std::string one = dir / "one";
    Walk walk =
        Scan({"  " + dir / "two\t", "", "   ", dir / "missing", dir / "file.mp3", one, one + "/"});
    // The same root a second time adds nothing.
    EXPECT_EQ(walk.files, (std::vector<std::string>{dir / "two/z.mp3", dir / "one/sub/y.mp3",
                                                    dir / "one/x.mp3"}));
}

TEST(FolderScanner, NoFileIsListedTwiceFromRootsThatOverlap) {
#ifdef _WIN32
    GTEST_SKIP() << "links to folders are made on Windows by administrators only "
                    "(windows_core_test walks junctions)";
#endif
    TempDir dir;
    MakeTree(dir.Path(), {"all/a.mp3", "all/inner/b.mp3", "all/inner/deep/c.mp3", "all/z.mp3",
                          "all/.hidden/music/h.mp3", "other/o.mp3"});
    std::filesystem::create_directory_symlink(dir / "other", dir / "all/link");
    std::filesystem::create_directory_symlink(dir / "all/inner", dir / "alias");
    const std::string all = dir / "all", inner = dir / "all/inner";
    struct Case {
        std::vector<std::string> roots;
        std::vector<std::string> files;
    } cases[] = {
        // A root inside another, after it: already walked.
        {{all, inner, inner + "/deep"},
         {all + "/a.mp3", inner + "/b.mp3", inner + "/deep/c.mp3", all + "/link/o.mp3",
          all + "/z.mp3"}},
        // Before it: walked first, and the outer walk passes it over where it falls.
        {{inner + "/deep", all},
         {inner + "/deep/c.mp3", all + "/a.mp3", inner + "/b.mp3", all + "/link/o.mp3",
          all + "/z.mp3"}},
        // The same folder reached by another path (as through a bind mount).
        {{dir / "alias", inner}, {dir / "alias/b.mp3", dir / "alias/deep/c.mp3"}},
        // A folder the walk of a root does not enter is walked as a root of its own; one it
        // entered through a link is not walked again.
        {{all, all + "/.hidden/music", all + "/link", dir / "other"},
         {all + "/a.mp3", inner + "/b.mp3", inner + "/deep/c.mp3", all + "/link/o.mp3",
          all + "/z.mp3", all + "/.hidden/music/h.mp3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.roots).files, c.files) << c.roots[0] << " first";
}

// A user and mount namespace of our own, for a user who may not mount otherwise; the user
// keeps his own id inside it, so the files he makes there are his.
#ifndef _WIN32
bool EnterOwnUserNamespace() {
    const uid_t user = geteuid();
    const gid_t group = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
        return false;
    auto write = [](const char* file, const std::string& text) {
        std::FILE* stream = std::fopen(file, "w");
        bool ok = stream && std::fputs(text.c_str(), stream) >= 0;
        return stream && std::fclose(stream) == 0 && ok;
    };
    return write("/proc/self/setgroups", "deny") &&
           write("/proc/self/uid_map", std::to_string(user) + " " + std::to_string(user) + " 1") &&
           write("/proc/self/gid_map", std::to_string(group) + " " + std::to_string(group) + " 1");
}
#endif

// Mounts inside a root, as "/home" and a USB stick under "/media" lie inside "/", and a folder
// bound in a second place. They need a mount namespace of our own, so the walk runs in a child
// process; where the system gives none, the case above (a second path to the same folder)
// stands for them.
TEST(FolderScanner, NoFileIsListedTwiceFromNestedMounts) {
#ifdef _WIN32
    GTEST_SKIP() << "mounts inside a folder are POSIX only";
#else
    TempDir dir;
    MakeTree(dir.Path(), {"root/etc/x.txt", "root/home/", "root/media/stick/", "root/music/m.mp3",
                          "root/mnt/again/", "result/"});
    const std::string root = dir / "root";
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const bool isolated = unshare(CLONE_NEWNS) == 0 || EnterOwnUserNamespace();
        const bool mounted =
            isolated && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", (root + "/home").c_str(), "tmpfs", 0, nullptr) == 0 &&
            mount("tmpfs", (root + "/media/stick").c_str(), "tmpfs", 0, nullptr) == 0 &&
            mount((root + "/music").c_str(), (root + "/mnt/again").c_str(), nullptr, MS_BIND,
                  nullptr) == 0;
        if (!mounted)
            _exit(2);
        MakeTree(root, {"home/me/h.mp3", "media/stick/s.mp3"});
        // As the drive window gives them: "/" first, then every other mount. The bound folder
        // is listed where the walk meets it first.
        Walk walk = Scan({root, root + "/home", root + "/media/stick", root + "/mnt/again"});
        std::string lines;
        for (const std::string& file : walk.files)
            lines += file + "\n";
        WriteBytes(dir / "result/files", lines);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no mount namespace here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(
        ReadBytes(dir / "result/files"),
        root + "/home/me/h.mp3\n" + root + "/media/stick/s.mp3\n" + root + "/mnt/again/m.mp3\n");
#endif
}

// Runs work in a child process with a mount namespace of its own, so that what it mounts
// vanishes with it, and gives back what work returned; nothing where the system gives no such
// namespace or work could not mount what it needs (it returns nothing then).
#ifndef _WIN32
std::optional<std::string> InMountNamespace(
    const std::function<std::optional<std::string>()>& work) {
    TempDir result;
    pid_t child = fork();
    if (child == -1)
        return std::nullopt;
    if (child == 0) {
        std::optional<std::string> text;
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
            text = work();
        if (!text)
            _exit(2);
        WriteBytes(result / "text", *text);
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return ReadBytes(result / "text");
}

// A walk that ends at the first file that is not in one of the music folders, or after some
// hundred thousand entries, so that a walk that has strayed into the kernel's views (whose
// links lead to "/" as well) cannot run for long. Gives the files found and the places not
// read, a line each.
std::string GuardedWalk(const std::vector<std::string>& roots,
                        const std::vector<std::string>& musicFolders = {}) {
    std::atomic<bool> stop{false};
    std::string text;
    int progress = 0;
    FolderScanner::Events events;
    events.FileFound = [&](const std::string& file) {
        text += "F " + file + "\n";
        if (std::none_of(musicFolders.begin(), musicFolders.end(),
                         [&](const std::string& folder) { return file.starts_with(folder); }))
            stop = true;
    };
    events.FolderUnreadable = [&](const std::string& place) { text += "U " + place + "\n"; };
    events.Progress = [&] {
        if (++progress == 50)
            stop = true;
    };
    FolderScanner(kMpeg, std::move(events), &stop, NameOrder::ForLocale("C")).ScanRoots(roots);
    return text;
}
#endif

// The kernel's views of itself are never entered, whether a link or a mount leads there: the
// process's own entry in /proc leads back to the music as its working folder ("cwd"), and
// sysfs holds tens of thousands of entries and no music. A root there is a place not read.
TEST(FolderScanner, TheKernelsViewsAreNeverEntered) {
#ifdef _WIN32
    GTEST_SKIP() << "the kernel's views (/proc, /sys) are Linux's";
#else
    TempDir dir;
    MakeTree(dir.Path(), {"zmusic/a.mp3"});
    std::filesystem::create_directory_symlink("/proc/self", dir / "proc-self");
    std::filesystem::create_directory_symlink("/sys", dir / "sys");
    WorkingFolder working(dir / "zmusic");
    ASSERT_TRUE(working.Ok());
    EXPECT_EQ(GuardedWalk({dir.Path()}, {dir / "zmusic/"}), "F " + dir / "zmusic/a.mp3" + "\n");
    EXPECT_EQ(GuardedWalk({"/proc", "/sys/kernel/"}), "U /proc\nU /sys/kernel\n");
#endif
}

// As "/" holds them: the kernel's views mounted inside the tree searched (the device tree
// among them, which calls itself a memory file system), beside a memory file system that
// holds files of the user's.
TEST(FolderScanner, TheKernelsViewsMountedInATreeAreNeverEntered) {
#ifdef _WIN32
    GTEST_SKIP() << "the kernel's views (/proc, /sys) are Linux's";
#else
    TempDir dir;
    MakeTree(dir.Path(), {"tree/proc/", "tree/sys/", "tree/dev/", "tree/mqueue/", "tree/tmp/",
                          "tree/zmusic/a.mp3"});
    const std::string tree = dir / "tree";
    std::optional<std::string> walked = InMountNamespace([&]() -> std::optional<std::string> {
        const std::pair<const char*, const char*> mounts[] = {{"proc", "proc"},
                                                              {"sysfs", "sys"},
                                                              {"devtmpfs", "dev"},
                                                              {"mqueue", "mqueue"},
                                                              {"tmpfs", "tmp"}};
        for (const auto& [type, folder] : mounts)
            if (mount(type, (tree + "/" + folder).c_str(), type, 0, nullptr) != 0)
                return std::nullopt;
        MakeTree(tree, {"tmp/b.mp3"});
        WorkingFolder working(tree + "/zmusic");
        return GuardedWalk({tree}, {tree + "/tmp/", tree + "/zmusic/"});
    });
    if (!walked)
        GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(*walked, "F " + tree + "/tmp/b.mp3\nF " + tree + "/zmusic/a.mp3\n");
#endif
}

// The type numbers against the names in the mount table, on every file system this machine
// has mounted.
TEST(FolderScanner, KernelViewsAreToldByTheTypeOfTheirFileSystem) {
#ifdef _WIN32
    GTEST_SKIP() << "the kernel's views (/proc, /sys) are Linux's";
#else
    const std::optional<std::string> text = ReadWholeFile("/proc/self/mountinfo");
    if (!text)
        GTEST_SKIP() << "no mount table here";
    const std::vector<MountEntry> table = ParseMountInfo(*text);
    std::map<std::string, const MountEntry*> lastMounted;
    for (const MountEntry& mount : table)
        lastMounted[mount.MountPoint] = &mount;
    std::set<bool> seen;
    for (const auto& [point, mount] : lastMounted) {
        struct statfs fileSystem {};
        struct stat info {};
        if (stat(point.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            statfs(point.c_str(), &fileSystem) != 0)
            continue;
        const bool view = IsKernelViewFileSystem(
            static_cast<std::uint64_t>(fileSystem.f_type),
            [&] { return MountTypeOf(table, major(info.st_dev), minor(info.st_dev)); });
        EXPECT_EQ(view, IsKernelViewType(mount->Type)) << point << " " << mount->Type;
        seen.insert(view);
    }
    EXPECT_EQ(seen.size(), 2u) << "both kinds among the mounts";
#endif
}

// What a mount point with nothing mounted on it looks like: an empty folder on the file system
// of the folder above it. A folder with anything in it, or with a file system of its own
// mounted on it, is no such place.
TEST(FolderScanner, AnEmptyFolderOnTheFileSystemAboveItLooksUnmounted) {
#ifdef _WIN32
    GTEST_SKIP() << "mounts inside a folder are POSIX only";
#else
    TempDir dir;
    MakeTree(dir.Path(), {"empty/", "hidden/.Trash-1000/", "music/a.mp3", "mounted/"});
    std::filesystem::create_directory_symlink(dir / "empty", dir / "link");
    const std::pair<std::string, bool> cases[] = {
        {dir / "empty", true},  {dir / "link", true},         {dir / "hidden", false},
        {dir / "music", false}, {dir / "music/a.mp3", false}, {dir / "missing", false},
        {"/", false},
    };
    for (const auto& [folder, unmounted] : cases)
        EXPECT_EQ(LooksUnmounted(folder), unmounted) << folder;
    std::optional<std::string> mounted = InMountNamespace([&]() -> std::optional<std::string> {
        if (mount("tmpfs", (dir / "mounted").c_str(), "tmpfs", 0, nullptr) != 0)
            return std::nullopt;
        return LooksUnmounted(dir / "mounted") ? "unmounted" : "mounted";
    });
    if (!mounted)
        GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(*mounted, "mounted");
#endif
}

// Roots are taken as absolute paths, made so against the working folder by their bytes alone.
TEST(FolderScanner, RelativeRootsAreWalkedAsAbsoluteOnes) {
    TempDir dir;
    MakeTree(dir.Path(), {"music/rock/a.mp3", "music/b.mp3"});
    WorkingFolder working(dir.Path());
    ASSERT_TRUE(working.Ok());
    const std::string music = std::filesystem::current_path().string() + "/music/";
    const Walk walk = Scan({"music", " ./music//rock/../../music/ "});
    EXPECT_EQ(walk.files, (std::vector<std::string>{music + "b.mp3", music + "rock/a.mp3"}));
    EXPECT_EQ(Scan({"gone"}).unreadable, (std::vector<std::string>{SearchRoot("gone")}));
    EXPECT_EQ(SearchRoot("\t gone/ "), music.substr(0, music.size() - 6) + "gone");
}

TEST(FolderScanner, DotNamesLineBreaksAndOtherKindsArePassedOver) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows refuses names with line breaks";
#endif
    TempDir dir;
    MakeTree(dir.Path(), {".mp3", ".hidden/in.mp3", "..x.mp3", "ok/.cache/no.mp3", "ok/Song.MP3",
                          "ok/clip.mp3.txt", "ok/a.mpeg", "ok/b.midi", "ok/c.mp4", "ok/d.WAV",
                          "ok/e.mid", "new\nline.mp3", "cr\rname.mp3", "bad\nfolder/in.mp3"});
    Walk walk = Scan({dir.Path()}, {SearchKind::Mpeg, SearchKind::Mid});
    std::sort(walk.files.begin(), walk.files.end());
    EXPECT_EQ(walk.files, (std::vector<std::string>{dir / "ok/Song.MP3", dir / "ok/e.mid"}));
    EXPECT_EQ(walk.events.front(), "D " + dir / "ok");
}

TEST(FolderScanner, NamesKeepTheirBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 exist only on POSIX systems (on Windows every name "
                    "is Unicode)";
#endif
    TempDir dir;
    const std::string odd = "caf\xE9 \xFF\xFE.mp3";  // not valid UTF-8
    MakeTree(dir.Path(), {"\xC3\xA9t\xC3\xA9/" + odd});
    Walk walk = Scan({dir.Path()});
    ASSERT_EQ(walk.files.size(), 1u);
    EXPECT_EQ(walk.files[0], dir.Path() + "\xC3\xA9t\xC3\xA9/" + odd);
}

// A music folder made of links to albums kept elsewhere, with a link loop, two links to one
// album, links to files and links that lead nowhere.
TEST(FolderScanner, LinksToFoldersAreWalkedAndEachFolderOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "links to folders are made on Windows by administrators only "
                    "(windows_core_test walks junctions)";
#endif
    TempDir dir;
    MakeTree(dir.Path(), {"store/Album A/x.mp3", "store/Album B/1.mp3", "store/Album B/2.mp3",
                          "store/Album C/y.mp3", "music/"});
    namespace fs = std::filesystem;
    fs::create_directory_symlink(dir / "store/Album A", dir / "music/A");
    fs::create_directory_symlink(dir / "store/Album B", dir / "music/again");
    fs::create_directory_symlink(dir / "store/Album B", dir / "music/B");  // walked before
    fs::create_directory_symlink(dir / "music", dir / "music/loop");       // its own parent
    fs::create_directory_symlink(dir / "store/Album C", dir / "music/linked.mp3");
    fs::create_symlink(dir / "store/Album A/x.mp3", dir / "music/alias.mp3");
    fs::create_symlink(dir / "gone.mp3", dir / "music/dangling.mp3");
    fs::create_directory_symlink(dir / "store/gone", dir / "music/nowhere");
    fs::create_symlink("self", dir / "music/self");  // a loop of one link
    Walk walk = Scan({dir / "music", dir / "store"});
    const std::vector<std::string> expected = {
        "D music/A",
        "F music/A/x.mp3",
        "D music/again",
        "F music/again/1.mp3",
        "F music/again/2.mp3",
        "F music/alias.mp3",
        "F music/dangling.mp3",
        "D music/linked.mp3",  // a folder, though named like a track
        "F music/linked.mp3/y.mp3",
    };
    EXPECT_EQ(Relative(walk, dir.Path()), expected);
}

// Reading ahead (which a walk starts on its own once folders come from the disk) only fills
// the system's cache: the walk reports the same events in the same order, also with links,
// hidden folders and a stop in the middle.
TEST(FolderScanner, ReadingAheadChangesNothingTheWalkReports) {
#ifdef _WIN32
    GTEST_SKIP() << "links to folders are made on Windows by administrators only "
                    "(windows_core_test walks junctions)";
#endif
    TempDir dir;
    std::vector<std::string> paths;
    for (int artist = 0; artist < 30; ++artist)
        for (int album = 0; album < 8; ++album)
            for (const char* file : {"/1.mp3", "/2.MP3", "/cover.jpg"})
                paths.push_back("music/Artist " + std::to_string(artist) + "/Album " +
                                std::to_string(album) + file);
    paths.push_back("music/.hidden/x.mp3");
    MakeTree(dir.Path(), paths);
    std::filesystem::create_directory_symlink(dir / "music/Artist 3", dir / "music/Artist 30");
    std::filesystem::create_directory_symlink(dir / "music", dir / "music/Artist 4/loop");
    auto walk = [&](bool ahead, const std::atomic<bool>* stop) {
        std::vector<std::string> events;
        FolderScanner::Events report;
        report.FolderEntered = [&](const std::string& folder) { events.push_back("D " + folder); };
        report.FileFound = [&](const std::string& file) { events.push_back("F " + file); };
        FolderScanner scanner(kMpeg, std::move(report), stop, NameOrder::ForLocale("C"));
        if (ahead)
            scanner.ReadAheadAlways();
        scanner.ScanRoots({dir / "music", dir / "music/Artist 7"});
        return events;
    };
    const std::vector<std::string> plain = walk(false, nullptr);
    // The links lead to folders walked before.
    ASSERT_EQ(plain.size(), 30u + 30 * 8 + 30 * 8 * 2);
    EXPECT_EQ(walk(true, nullptr), plain);

    std::atomic<bool> stop{false};
    std::vector<std::string> stopped;
    FolderScanner::Events report;
    report.FileFound = [&](const std::string& file) {
        stopped.push_back("F " + file);
        if (stopped.size() == 50)
            stop = true;
    };
    FolderScanner scanner(kMpeg, std::move(report), &stop, NameOrder::ForLocale("C"));
    scanner.ReadAheadAlways();
    scanner.ScanRoots({dir / "music"});
    std::vector<std::string> plainFiles;
    for (const std::string& event : plain)
        if (event[0] == 'F' && plainFiles.size() < 50)
            plainFiles.push_back(event);
    EXPECT_EQ(stopped, plainFiles);
}

TEST(FolderScanner, PlacesThatCannotBeReadAreReportedAndPassedOver) {
#ifdef _WIN32
    GTEST_SKIP() << "links to folders are made on Windows by administrators only "
                    "(windows_core_test walks junctions)";
#endif
    // Failures that bind root too: a root that is a file, a path through a file, a link that
    // leads to itself, and a folder that becomes a file between its listing and its scan
    // (gone, so not reported).
    TempDir dir;
    MakeTree(dir.Path(), {"a/early/", "a/gone/x.mp3", "a/keep/y.mp3", "b/z.mp3", "file.mp3"});
    std::filesystem::create_directory_symlink(dir / "loop", dir / "loop");
    Walk walk;
    FolderScanner::Events events;
    events.FolderEntered = [&](const std::string& folder) {
        if (folder == dir / "a/early") {
            std::filesystem::remove_all(dir / "a/gone");
            WriteBytes(dir / "a/gone", "");
        }
    };
    events.FileFound = [&](const std::string& file) { walk.files.push_back(file); };
    events.FolderUnreadable = [&](const std::string& place) { walk.unreadable.push_back(place); };
    FolderScanner scanner(kMpeg, std::move(events));
    std::vector<bool> read;
    for (const std::string& root : {dir / "file.mp3", dir / "file.mp3/sub", " " + dir / "loop ",
                                    dir / "missing", dir / "a", dir / "b", std::string("  ")})
        read.push_back(scanner.ScanRoot(root));
    EXPECT_EQ(walk.files, (std::vector<std::string>{dir / "a/keep/y.mp3", dir / "b/z.mp3"}));
    EXPECT_EQ(walk.unreadable, (std::vector<std::string>{dir / "file.mp3", dir / "file.mp3/sub",
                                                         dir / "loop", dir / "missing"}));
    EXPECT_EQ(read, (std::vector<bool>{false, false, false, false, true, true, true}));
}

// Permissions as an ordinary user meets them: a mount for its owner alone among the roots,
// a folder locked below a root, and a link to it.
TEST(FolderScanner, FoldersWithoutPermissionAreReportedAndTheRestIsWalked) {
#ifdef _WIN32
    GTEST_SKIP() << "permission modes are POSIX only";
#else
    TempDir dir;
    MakeTree(dir.Path(), {"efi/boot.mp3", "music/a.mp3", "music/locked/in.mp3", "music/z/b.mp3",
                          "music/zz.mp3", "more/c.mp3"});
    std::filesystem::create_directory_symlink(dir / "music/locked", dir / "music/link");
    chmod((dir / "efi").c_str(), 0);
    chmod((dir / "music/locked").c_str(), 0);
    std::optional<std::string> result = AsOrdinaryUser(dir.Path(), [&] {
        std::string text;
        for (const std::string& event : Scan({dir / "efi", dir / "music", dir / "more"}).events)
            text += event + "\n";
        return text;
    });
    if (!result)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*result, "U " + dir / "efi" + "\nF " + dir / "music/a.mp3" + "\nU " +
                           dir / "music/link" + "\nU " + dir / "music/locked" + "\nD " +
                           dir / "music/z" + "\nF " + dir / "music/z/b.mp3" + "\nF " +
                           dir / "music/zz.mp3" + "\nF " + dir / "more/c.mp3" + "\n");
#endif
}

TEST(FolderScanner, StopEndsEveryOpenFolderAndSkipsTheRemainingRoots) {
    TempDir dir;
    MakeTree(dir.Path(), {"a/1/x.mp3", "a/1/y.mp3", "a/2/z.mp3", "a/w.mp3", "b/v.mp3"});
    std::atomic<bool> stop{false};
    Walk walk = Scan(
        {dir / "a", dir / "b"}, kMpeg, [&stop](Walk&, const std::string&) { stop = true; }, &stop);
    EXPECT_EQ(walk.files.size(), 1u);
    EXPECT_EQ(walk.found, 1);
    EXPECT_EQ(walk.events.back().rfind("F ", 0), 0u);  // nothing reported after the stop

    Walk none = Scan({dir / "a", dir / "b"}, kMpeg, nullptr, &stop);
    EXPECT_TRUE(none.events.empty());
}

TEST(FolderScanner, ProgressComesWhileALargeFolderIsRead) {
#ifdef _WIN32
    GTEST_SKIP() << "a folder of 100000 files takes minutes to make under Wine";
#endif
    TempDir dir;
    const std::string big = dir / "big/";
    std::filesystem::create_directory(big);
    constexpr int kFiles = 100000;
    for (int i = 0; i < kFiles; ++i)
        WriteBytes(big + std::to_string(i) + (i % 10 == 0 ? ".Mp3" : ".ogg"), "");
    int progress = 0;
    std::int64_t found = 0;
    FolderScanner::Events events;
    events.FileFound = [&found](const std::string&) { ++found; };
    events.Progress = [&progress] { ++progress; };
    FolderScanner scanner(kMpeg, std::move(events));
    scanner.ScanRoot(big);
    EXPECT_EQ(found, kFiles / 10);
    EXPECT_EQ(scanner.FoundCount(), kFiles / 10);
    EXPECT_EQ(progress, kFiles / static_cast<int>(FolderScanner::kProgressInterval));
}

}  // namespace
