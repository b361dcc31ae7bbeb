// Whole-file reads and replacements on the files users really have: links, FIFOs, devices,
// files of other owners, folders that take no new file, writes that are killed or cut short.
#include "files/FileIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "support/OrdinaryUser.h"
#include "support/TempDir.h"
#include "support/WorkingFolder.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Waits for a writer and reads what it sends until it closes.
std::string ReadBytesFromFifo(const std::string& path) {
    std::string data;
    int fd = open(path.c_str(), O_RDONLY);
    char buffer[4096];
    ssize_t count;
    while (fd >= 0 && (count = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, size_t(count));
    if (fd >= 0)
        close(fd);
    return data;
}

// Runs a shell command as the user nobody, as another user of the machine would run it; false
// when it cannot be done (only root can become nobody) or fails.
bool AsNobody(const std::string& command) {
    return geteuid() == 0 &&
           std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups " + command).c_str()) ==
               0;
}

// The names made in a folder (created, or moved or renamed into it) while it is watched.
class FolderWatch {
public:
    explicit FolderWatch(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0) << folder;
    }
    ~FolderWatch() { close(fd_); }
    std::vector<std::string> NamesMade() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[1 << 14];
        ssize_t length;
        while ((length = read(fd_, buffer, sizeof buffer)) > 0)
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                names.emplace_back(event->len ? event->name : "");
                at += sizeof(inotify_event) + event->len;
            }
        return names;
    }

private:
    int fd_;
};

// Paths are made absolute by their bytes alone: nothing needs to exist, and a link is not
// resolved (here/link/.. is here, wherever the link leads).
TEST(FileIo, PathsAreMadeAbsoluteAndLexicallyNormal) {
    TempDir dir;
    fs::create_directory_symlink("/usr/share", dir / "link");
    WorkingFolder working(dir.Path());
    ASSERT_TRUE(working.Ok());
    const std::string here = fs::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"music", here + "/music"},
        {"./music//rock/", here + "/music/rock"},
        {"link/..", here},
        {"..", fs::path(here).parent_path().string()},
        {"a/../../../../../../../../../..", "/"},
        {"/m/./a/../b//c/", "/m/b/c"},
        {"//m", "/m"},
        {"/", "/"},
        {"\xFF caf\xE9/../\xFF", here + "/\xFF"},
    };
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(MakeAbsolute(path), absolute) << path;
}

TEST(FileIo, ReadsOnlyRegularFilesAndNeverWaits) {
    TempDir dir;
    WriteBytes(dir / "file", "bytes");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "file", dir / "link");
    struct Case {
        std::string path;
        ReadStatus status;
        std::string data;
    };
    const Case cases[] = {
        {dir / "file", ReadStatus::Ok, "bytes"},
        {dir / "link", ReadStatus::Ok, "bytes"},
        {dir / "none", ReadStatus::Missing, ""},
        {dir / "file/below", ReadStatus::Missing, ""},
        {"", ReadStatus::Missing, ""},
        {dir / "fifo", ReadStatus::NotRegular, ""},  // no writer: a blocking open would hang
        {dir / "zero", ReadStatus::NotRegular, ""},  // would never end
        {dir.Path(), ReadStatus::NotRegular, ""},
        {"/proc/self/mem", ReadStatus::Failed, ""},  // a regular file whose read fails
    };
    for (const Case& c : cases) {
        FileContents contents = ReadRegularFile(c.path);
        EXPECT_EQ(contents.Status, c.status) << c.path;
        EXPECT_EQ(contents.Data, c.data) << c.path;
    }
    FileContents start = ReadRegularFile(dir / "file", 3);
    EXPECT_EQ(start.Status, ReadStatus::TooLarge);
    EXPECT_EQ(start.Data, "byt");
    EXPECT_EQ(ReadRegularFile(dir / "file", 5).Status, ReadStatus::Ok);

    // Readers that read as they go get a descriptor of a regular file or nothing, at once.
    for (const Case& c : cases) {
        int fd = OpenRegularFileDescriptor(c.path);
        EXPECT_EQ(fd >= 0, c.status == ReadStatus::Ok || c.path == "/proc/self/mem") << c.path;
        if (fd >= 0)
            close(fd);
    }
    if (std::FILE* file = OpenRegularFile(dir / "link")) {
        char bytes[6] = {};
        EXPECT_EQ(std::fread(bytes, 1, 5, file), 5u);
        EXPECT_STREQ(bytes, "bytes");
        std::fclose(file);
    } else {
        ADD_FAILURE() << "a link to a regular file did not open";
    }

    // A file this user may not read.
    ASSERT_EQ(chmod((dir / "file").c_str(), 0), 0);
    std::optional<std::string> status = AsOrdinaryUser(
        dir.Path(), [&dir] { return std::to_string(int(ReadRegularFile(dir / "file").Status)); });
    if (status)
        EXPECT_EQ(*status, std::to_string(int(ReadStatus::Failed)));
    else
        ADD_FAILURE() << "no ordinary user to run as";
}

TEST(FileIo, WritesThroughLinksInTheTargetsFolder) {
    TempDir dir;
    fs::create_directories(dir / "program");
    fs::create_directories(dir / "real/lists");
    WriteBytes(dir / "real/lists/FileList.dat", "old\r\n");
    fs::create_symlink("../real/lists/FileList.dat", dir / "program/FileList.dat");  // relative
    fs::create_symlink(dir / "program/FileList.dat", dir / "program/chain.dat");     // link to link
    fs::create_symlink(dir / "real/lists/new.ini", dir / "program/Korvalen.ini");  // leads nowhere

    FolderWatch program(dir / "program");
    FolderWatch lists(dir / "real/lists");
    ASSERT_TRUE(WriteFileAtomically(dir / "program/FileList.dat", "one\r\n"));
    ASSERT_TRUE(WriteFileAtomically(dir / "program/chain.dat", "two\r\n"));
    ASSERT_TRUE(WriteFileAtomically(dir / "program/Korvalen.ini", "[Main]\r\n"));
    // Each new file was made beside its target, and renamed over it there.
    EXPECT_EQ(program.NamesMade(), std::vector<std::string>{});
    std::vector<std::string> made = lists.NamesMade();
    EXPECT_EQ(std::count(made.begin(), made.end(), "FileList.dat"), 2);
    EXPECT_EQ(std::count(made.begin(), made.end(), "new.ini"), 1);

    EXPECT_TRUE(fs::is_symlink(dir / "program/FileList.dat"));
    EXPECT_TRUE(fs::is_symlink(dir / "program/chain.dat"));
    EXPECT_TRUE(fs::is_symlink(dir / "program/Korvalen.ini"));
    EXPECT_EQ(ReadBytes(dir / "real/lists/FileList.dat"), "two\r\n");
    EXPECT_EQ(ReadBytes(dir / "real/lists/new.ini"), "[Main]\r\n");
    EXPECT_EQ(Names(dir / "real/lists"), (std::vector<std::string>{"FileList.dat", "new.ini"}));

    fs::create_symlink("loop", dir / "loop");
    EXPECT_FALSE(WriteFileAtomically(dir / "loop", "x"));
}

// In a folder everyone may write to, with the sticky bit (as /tmp), another user's link must
// not decide which file is replaced: it is followed only as the system's protected_symlinks
// rule would, whether or not the system enforces it.
TEST(FileIo, LinksThatAnotherUserPlantedInASharedFolderAreNotFollowed) {
    if (geteuid() != 0)
        GTEST_SKIP() << "planting a link as the user nobody needs root";
    TempDir dir;
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    for (const char* folder : {"shared", "nobodys", "open"})
        fs::create_directory(dir / folder);
    ASSERT_EQ(chmod((dir / "shared").c_str(), 01777), 0);  // like /tmp, owned by the caller
    ASSERT_EQ(chmod((dir / "nobodys").c_str(), 01777), 0);
    ASSERT_EQ(chown((dir / "nobodys").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod((dir / "open").c_str(), 0777), 0);  // no sticky bit
    fs::create_directory(dir / "music");
    WriteBytes(dir / "precious.txt", "precious");
    const std::string precious = dir / "precious.txt";
    for (const char* link : {"shared/party.m3u", "shared/sub", "nobodys/party.m3u",
                             "open/party.m3u", "shared/null.m3u"}) {
        std::string target = std::string(link).ends_with("sub")        ? dir / "music"
                             : std::string(link).ends_with("null.m3u") ? "/dev/null"
                                                                       : precious;
        ASSERT_TRUE(AsNobody("ln -s '" + target + "' '" + dir / link + "'")) << link;
    }
    fs::create_symlink(precious, dir / "shared/mine.m3u");

    struct Case {
        const char* path;
        bool followed;
    };
    const Case cases[] = {
        {"shared/party.m3u", false},      // nobody's link in the caller's sticky folder
        {"shared/sub/party.m3u", false},  // a planted link to a folder on the way
        {"shared/null.m3u", false},       // not even into a device
        {"nobodys/party.m3u", true},      // the folder's owner planted it
        {"open/party.m3u", true},         // no sticky bit: the folder is not shared that way
        {"shared/mine.m3u", true},        // the caller's own link
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        WriteBytes(precious, "precious");
        EXPECT_EQ(WriteFileAtomically(dir / c.path, "new"), c.followed);
        EXPECT_EQ(WriteOutputFile(dir / c.path, "new"), c.followed);
        EXPECT_EQ(ReadBytes(precious), c.followed ? "new" : "precious");
        EXPECT_TRUE(fs::is_symlink(dir / c.path) || !c.followed);
    }
    EXPECT_TRUE(fs::is_empty(dir / "music"));
    EXPECT_EQ(Names(dir / "shared"),
              (std::vector<std::string>{"mine.m3u", "null.m3u", "party.m3u", "sub"}));
}

// A name of one of the process's open descriptors is written into that descriptor, wherever
// it leads: the file a shell opened for ">>" is added to, never replaced.
TEST(FileIo, AnOutputNamingADescriptorIsWrittenIntoIt) {
    TempDir dir;
    WriteBytes(dir / "log.m3u", "old\n");
    ino_t before = StatOf(dir / "log.m3u").st_ino;
    int fd = open((dir / "log.m3u").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 3);
    fs::create_symlink("/dev/fd/" + std::to_string(fd), dir / "mine.m3u");
    const std::string names[] = {"/dev/fd/" + std::to_string(fd),
                                 "/proc/self/fd/" + std::to_string(fd),
                                 "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd),
                                 "//dev/./fd/../fd/" + std::to_string(fd), dir / "mine.m3u"};
    std::string expected = "old\n";
    for (const std::string& name : names) {
        EXPECT_TRUE(WriteOutputFile(name, name + "\n")) << name;
        expected += name + "\n";
        // A replacement is never what a descriptor asks for.
        EXPECT_FALSE(WriteFileAtomically(name, "replaced")) << name;
    }
    close(fd);
    EXPECT_EQ(ReadBytes(dir / "log.m3u"), expected);
    EXPECT_EQ(StatOf(dir / "log.m3u").st_ino, before);
    EXPECT_FALSE(WriteOutputFile("/dev/fd/" + std::to_string(fd), "closed"));
    EXPECT_FALSE(WriteOutputFile("/proc/1/fd/1", "another process's"));
}

TEST(FileIo, AReplacedFileKeepsItsOwnerAndPermissions) {
    TempDir dir;
    const std::string path = dir / "Korvalen.ini";
    WriteBytes(path, "old");
    // Root can give the file away; anyone else checks the owner they have.
    uid_t owner = geteuid() == 0 ? 4242 : geteuid();
    gid_t group = geteuid() == 0 ? 4343 : getegid();
    ASSERT_EQ(chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ino_t before = StatOf(path).st_ino;
    ASSERT_TRUE(WriteFileAtomically(path, "new"));
    struct stat after = StatOf(path);
    EXPECT_NE(after.st_ino, before);  // replaced, not written over
    EXPECT_EQ(after.st_uid, owner);
    EXPECT_EQ(after.st_gid, group);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadBytes(path), "new");
}

// As an ordinary user, for whom a folder without write permission takes no new file.
TEST(FileIo, WritesInPlaceWhereTheFolderTakesNoNewFile) {
    TempDir dir;
    const std::string lists = dir / "lists";
    const std::string path = lists + "/FileList.dat";
    fs::create_directory(lists);
    WriteBytes(path, "a much longer old list\r\n");
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(chmod(lists.c_str(), 0555), 0);
    const ino_t before = StatOf(path).st_ino;
    std::optional<std::string> written = AsOrdinaryUser(dir.Path(), [&] {
        // A file that does not exist yet cannot be made there.
        return std::to_string(WriteFileAtomically(path, "new\r\n")) +
               std::to_string(WriteFileAtomically(lists + "/new.dat", "x"));
    });
    ASSERT_EQ(chmod(lists.c_str(), 0755), 0);
    if (!written)
        GTEST_SKIP() << "no ordinary user to run as";
    EXPECT_EQ(*written, "10");
    EXPECT_EQ(StatOf(path).st_ino, before);
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(Names(lists), std::vector<std::string>{"FileList.dat"});
}

// A full disk is no reason to risk the old file: the write fails rather than go into it.
TEST(FileIo, AFullDiskFailsTheWriteAndLeavesTheOldFile) {
    TempDir dir;
    const std::string full = dir / "full";
    fs::create_directory(full);
    constexpr int kCannotMount = 77;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file system of two inodes, its top and the old file: it takes no new file.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k,nr_inodes=2") != 0)
            _exit(kCannotMount);
        const std::string path = full + "/FileList.dat";
        std::FILE* old = std::fopen(path.c_str(), "wb");
        if (!old || std::fputs("old\r\n", old) < 0 || std::fclose(old) != 0)
            _exit(2);
        const bool written = WriteFileAtomically(path, "a list longer than the old one\r\n");
        const std::optional<std::string> kept = ReadWholeFile(path);
        _exit(!written && kept == "old\r\n" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount)
        GTEST_SKIP() << "no file system of its own can be mounted here (it needs CAP_SYS_ADMIN)";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(FileIo, OnlyRegularFilesAreReplacedAndDevicesAreWrittenInto) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink("/dev/null", dir / "null");
    for (const char* name : {"fifo", "folder", "null"})
        EXPECT_FALSE(WriteFileAtomically(dir / name, "x")) << name;
    EXPECT_TRUE(S_ISFIFO(StatOf(dir / "fifo").st_mode));
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_symlink(dir / "null"));
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));

    // An output named on a command line goes into the device or the FIFO.
    EXPECT_TRUE(WriteOutputFile(dir / "null", "x"));
    EXPECT_TRUE(S_ISCHR(StatOf("/dev/null").st_mode));
    std::string received;
    std::thread reader([&] { received = ReadBytesFromFifo(dir / "fifo"); });
    EXPECT_TRUE(WriteOutputFile(dir / "fifo", "through the pipe"));
    reader.join();
    EXPECT_EQ(received, "through the pipe");
    EXPECT_TRUE(S_ISFIFO(StatOf(dir / "fifo").st_mode));
    EXPECT_TRUE(WriteOutputFile(dir / "plain", "file"));
    EXPECT_EQ(ReadBytes(dir / "plain"), "file");
}

TEST(FileIo, AKilledWriteLeavesNothingThatLasts) {
    TempDir dir;
    const std::string path = dir / "FileList.dat";
    const std::string big(8 << 20, 'x');
    WriteBytes(path, "old\r\n");
    for (int kill = 0; kill < 40; ++kill) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (;;)
                WriteFileAtomically(path, big);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 700 * kill));
        ::kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        std::string now = ReadBytes(path);
        EXPECT_TRUE(now == "old\r\n" || now == big) << "a half-written file";
    }
}

// The next write removes a temporary file of a process that is gone, and nothing else: not
// one of a living process, another user's, or a file whose name only looks like one.
TEST(FileIo, TheCleanupRemovesOnlyTemporaryFilesThatNothingWillFinish) {
    TempDir dir;
    const std::string path = dir / "FileList.dat";
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string pid = std::to_string(gone);
    const std::string stale = ".korvalen-" + pid + "-abc123.tmp";
    std::vector<std::string> kept = {
        ".korvalen-" + std::to_string(getpid()) + "-abc123.tmp",  // a living process
        ".korvalen-backup",                                       // the user's own files
        ".korvalen-" + pid + "-abcdef",
        ".korvalen-999999-abcdef",
        ".korvalen-" + pid + "-ABC123.tmp",
        ".korvalen-" + pid + "-abc12.tmp",
        ".korvalen-0" + pid + "-abc123.tmp",
        ".korvalen--abc123.tmp",
    };
    for (const std::string& name : kept)
        WriteBytes(dir / name, "mine");
    WriteBytes(dir / stale, "stale");
    fs::create_directory(dir / (".korvalen-" + pid + "-folder.tmp"));
    kept.push_back(".korvalen-" + pid + "-folder.tmp");
    if (geteuid() == 0) {
        const std::string others = ".korvalen-" + pid + "-other1.tmp";
        WriteBytes(dir / others, "nobody's");
        ASSERT_EQ(chown((dir / others).c_str(), 65534, 65534), 0);
        kept.push_back(others);
    }
    ASSERT_TRUE(WriteFileAtomically(path, "new\r\n"));
    kept.push_back("FileList.dat");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Names(dir.Path()), kept);
}

TEST(FileIo, ALockIsHeldByOneAtATimeAndNeverWaitedForLong) {
    TempDir dir;
    const std::string lock = dir / "PlayHistory.dat.lock";
    std::optional<FileLock> first;
    first.emplace(lock, std::chrono::milliseconds(0));
    ASSERT_TRUE(first->Held());
    EXPECT_FALSE(FileLock(lock, std::chrono::milliseconds(30)).Held());
    // One that waits gets it once it is let go.
    std::thread holder([&first] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        first.reset();
    });
    EXPECT_TRUE(FileLock(lock, std::chrono::seconds(60)).Held());
    holder.join();
    // Where no lock file can be made there is no lock, and no wait for one.
    EXPECT_FALSE(FileLock(dir / "missing/x.lock", std::chrono::seconds(60)).Held());
    fs::create_directory(dir / "folder.lock");
    EXPECT_FALSE(FileLock(dir / "folder.lock", std::chrono::seconds(60)).Held());
}

TEST(FileIo, TheFileSizeLimitIsAnOrdinaryWriteError) {
    TempDir dir;
    const std::string path = dir / "FileList.dat";
    WriteBytes(path, "old\r\n");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(WriteFileAtomically(path, std::string(100000, 'x')) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail";
    EXPECT_EQ(ReadBytes(path), "old\r\n");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"FileList.dat"});
}

}  // namespace
