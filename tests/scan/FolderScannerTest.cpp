#include "scan/FolderScanner.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "support/TreeMaker.h"
#include "support/TempDir.h"

namespace {

const SearchKinds kMpeg{SearchKind::Mpeg};

// What one walk reported, in order: "D " + folder or "F " + file.
struct Walk {
    std::vector<std::string> events;
    std::vector<std::string> files;
    std::int64_t found = 0;
};

Walk Scan(const std::vector<std::string>& roots, SearchKinds kinds = kMpeg,
          std::function<void(Walk&, const std::string&)> onFile = nullptr,
          const std::atomic<bool>* stop = nullptr) {
    Walk walk;
    FolderScanner::Events events;
    events.FolderEntered = [&walk](const std::string& folder) {
        walk.events.push_back("D " + folder);
    };
    events.FileFound = [&](const std::string& file) {
        walk.events.push_back("F " + file);
        walk.files.push_back(file);
        if (onFile)
            onFile(walk, file);
    };
    FolderScanner scanner(kinds, std::move(events), stop);
    scanner.ScanRoots(roots);
    walk.found = scanner.FoundCount();
    return walk;
}

// Names that a file manager puts in this order, each before the next.
const std::vector<std::string> kNamesInOrder = {
    "",
    " x",
    "!",
    "0",
    "00",
    "01",
    "1",
    "1a",
    "2",
    "9",
    "10",
    "099 ",
    "100",
    "18446744073709551615",  // past 64 bits the digits still count
    "18446744073709551616",
    "100000000000000000000",
    "_z",
    "a_",
    "ab",
    "Abc",
    "abc",
    "Album",
    "album",
    "Album 1",
    "album 2",
    "Album 10",
    "ALBUM 10 b",
    "album10",
    "b",
    "Track 079",
    "track 080",
    "track 191",
    "Z",
    "\x7F",
    "\x80",
    "\xC3\xA9t\xC3\xA9",
    "\xFF\xFE",
};

TEST(CompareNames, OrdersAsAFileManagerWithATotalOrderOverAnyBytes) {
    for (size_t i = 0; i < kNamesInOrder.size(); ++i) {
        for (size_t j = 0; j < kNamesInOrder.size(); ++j) {
            const int expected = (i > j) - (i < j);
            EXPECT_EQ(CompareNames(kNamesInOrder[i], kNamesInOrder[j]), expected)
                << '"' << kNamesInOrder[i] << "\" against \"" << kNamesInOrder[j] << '"';
        }
    }
    // Random names over bytes that meet each rule: antisymmetric, zero only for equal bytes,
    // and transitive, so a sort by it is deterministic.
    std::mt19937 random(12);
    const std::string alphabet = std::string("aAzZ0019_ .\x80\xFF", 13);
    std::vector<std::string> names;
    for (int n = 0; n < 80; ++n) {
        std::string name(random() % 6, ' ');
        for (char& c : name)
            c = alphabet[random() % alphabet.size()];
        names.push_back(name);
    }
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            const int ab = CompareNames(a, b);
            ASSERT_EQ(ab, -CompareNames(b, a));
            ASSERT_EQ(ab == 0, a == b);
            for (const std::string& c : names) {
                if (ab < 0 && CompareNames(b, c) < 0) {
                    ASSERT_LT(CompareNames(a, c), 0) << a << " | " << b << " | " << c;
                }
            }
        }
    }
}

TEST(FolderScanner, WalksDepthFirstEachFolderInNameOrder) {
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
    std::vector<std::string> relative;
    for (const std::string& event : walk.events)
        relative.push_back(event.substr(0, 2) + event.substr(2 + dir.Path().size()));
    EXPECT_EQ(relative, expected);
    EXPECT_EQ(walk.found, 12);
}

TEST(FolderScanner, RootsAreTakenInOrderAsWrittenTrimmedWithASeparatorAdded) {
    TempDir dir;
    MakeTree(dir.Path(), {"one/x.mp3", "one/sub/y.mp3", "two/z.mp3", "file.mp3"});
    const std::string one = dir / "one";
    Walk walk =
        Scan({"  " + dir / "two\t", "", "   ", dir / "missing", dir / "file.mp3", one, one + "/"});
    // The same root a second time adds nothing.
    EXPECT_EQ(walk.files,
              (std::vector<std::string>{dir / "two/z.mp3", one + "/sub/y.mp3", one + "/x.mp3"}));
}

TEST(FolderScanner, NoFileIsListedTwiceFromRootsThatOverlap) {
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
         {all + "/a.mp3", inner + "/b.mp3", inner + "/deep/c.mp3", all + "/z.mp3"}},
        // Before it: walked first, and the outer walk passes it over where it falls.
        {{inner + "/deep", all},
         {inner + "/deep/c.mp3", all + "/a.mp3", inner + "/b.mp3", all + "/z.mp3"}},
        // The same folder reached by another path (as through a bind mount).
        {{dir / "alias", inner}, {dir / "alias/b.mp3", dir / "alias/deep/c.mp3"}},
        // Folders the walk of a root does not enter are walked as roots of their own.
        {{all, all + "/.hidden/music", all + "/link"},
         {all + "/a.mp3", inner + "/b.mp3", inner + "/deep/c.mp3", all + "/z.mp3",
          all + "/.hidden/music/h.mp3", all + "/link/o.mp3"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Scan(c.roots).files, c.files) << c.roots[0] << " first";
}

// A user and mount namespace of our own, for a user who may not mount otherwise; the user
// keeps his own id inside it, so the files he makes there are his.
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

// Mounts inside a root, as "/home" and a USB stick under "/media" lie inside "/", and a folder
// bound in a second place. They need a mount namespace of our own, so the walk runs in a child
// process; where the system gives none, the case above (a second path to the same folder)
// stands for them.
TEST(FolderScanner, NoFileIsListedTwiceFromNestedMounts) {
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
        return;  // no mount namespace here
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(
        ReadBytes(dir / "result/files"),
        root + "/home/me/h.mp3\n" + root + "/media/stick/s.mp3\n" + root + "/mnt/again/m.mp3\n");
}

TEST(FolderScanner, DotNamesLineBreaksAndOtherKindsArePassedOver) {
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
    TempDir dir;
    const std::string odd = "caf\xE9 \xFF\xFE.mp3";  // not valid UTF-8
    MakeTree(dir.Path(), {"\xC3\xA9t\xC3\xA9/" + odd});
    Walk walk = Scan({dir.Path()});
    ASSERT_EQ(walk.files.size(), 1u);
    EXPECT_EQ(walk.files[0], dir.Path() + "\xC3\xA9t\xC3\xA9/" + odd);
}

TEST(FolderScanner, LinksToFoldersAreNotFollowedLinksToFilesAreCompared) {
    TempDir dir;
    MakeTree(dir.Path(), {"music/a.mp3", "music/inner/b.mp3", "folder.mp3/c.mp3"});
    std::filesystem::create_directory_symlink(dir / "music", dir / "music/inner/loop");
    std::filesystem::create_directory_symlink(dir / "folder.mp3", dir / "music/linked.mp3");
    std::filesystem::create_symlink(dir / "music/a.mp3", dir / "music/alias.mp3");
    std::filesystem::create_symlink(dir / "gone.mp3", dir / "music/dangling.mp3");
    Walk walk = Scan({dir / "music"});
    std::sort(walk.files.begin(), walk.files.end());
    EXPECT_EQ(walk.files,
              (std::vector<std::string>{dir / "music/a.mp3", dir / "music/alias.mp3",
                                        dir / "music/dangling.mp3", dir / "music/inner/b.mp3"}));
}

TEST(FolderScanner, FoldersThatCannotBeReadArePassedOver) {
    // Failures that bind root too: a root that is a file, a path through a file, a link that
    // leads to itself, and a folder that becomes a file between its listing and its scan.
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
    FolderScanner scanner(kMpeg, std::move(events));
    scanner.ScanRoots({dir / "file.mp3", dir / "file.mp3/sub", dir / "loop", dir / "loop/in",
                       dir / "a", dir / "b"});
    EXPECT_EQ(walk.files, (std::vector<std::string>{dir / "a/keep/y.mp3", dir / "b/z.mp3"}));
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
