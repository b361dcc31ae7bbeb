// Whole-file reads and replacements on the files users really have: links, FIFOs, devices,
// files of other owners, folders that take no new file, writes that are killed or cut short.
#include "files/FileIo.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/TempDir.h"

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

// Undoes the fault seam when a test ends, however it ends.
struct Faults {
    explicit Faults(FileFaults faults) { SetFileFaultsForTesting(std::move(faults)); }
    ~Faults() { SetFileFaultsForTesting({}); }
};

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

    Faults faults({[](const std::string&) { return EACCES; }, nullptr});
    EXPECT_EQ(ReadRegularFile(dir / "file").Status, ReadStatus::Failed);
}

TEST(FileIo, WritesThroughLinksInTheTargetsFolder) {
    TempDir dir;
    fs::create_directories(dir / "program");
    fs::create_directories(dir / "real/lists");
    WriteBytes(dir / "real/lists/FileList.dat", "old\r\n");
    fs::create_symlink("../real/lists/FileList.dat", dir / "program/FileList.dat");  // relative
    fs::create_symlink(dir / "program/FileList.dat", dir / "program/chain.dat");     // link to link
    fs::create_symlink(dir / "real/lists/new.ini", dir / "program/Korvalen.ini");  // leads nowhere

    std::vector<std::string> folders;
    Faults faults({nullptr, [&folders](const std::string& folder) {
                       folders.push_back(folder);
                       return 0;
                   }});
    ASSERT_TRUE(WriteFileAtomically(dir / "program/FileList.dat", "one\r\n"));
    ASSERT_TRUE(WriteFileAtomically(dir / "program/chain.dat", "two\r\n"));
    ASSERT_TRUE(WriteFileAtomically(dir / "program/Korvalen.ini", "[Main]\r\n"));
    for (const std::string& folder : folders)
        EXPECT_EQ(fs::canonical(folder), fs::canonical(dir / "real/lists")) << folder;

    EXPECT_TRUE(fs::is_symlink(dir / "program/FileList.dat"));
    EXPECT_TRUE(fs::is_symlink(dir / "program/chain.dat"));
    EXPECT_TRUE(fs::is_symlink(dir / "program/Korvalen.ini"));
    EXPECT_EQ(ReadBytes(dir / "real/lists/FileList.dat"), "two\r\n");
    EXPECT_EQ(ReadBytes(dir / "real/lists/new.ini"), "[Main]\r\n");
    EXPECT_EQ(Names(dir / "real/lists"), (std::vector<std::string>{"FileList.dat", "new.ini"}));

    fs::create_symlink("loop", dir / "loop");
    EXPECT_FALSE(WriteFileAtomically(dir / "loop", "x"));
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

TEST(FileIo, WritesInPlaceWhereTheFolderTakesNoNewFile) {
    TempDir dir;
    const std::string path = dir / "FileList.dat";
    WriteBytes(path, "a much longer old list\r\n");
    ino_t before = StatOf(path).st_ino;
    Faults faults({nullptr, [](const std::string&) { return EACCES; }});
    ASSERT_TRUE(WriteFileAtomically(path, "new\r\n"));
    EXPECT_EQ(StatOf(path).st_ino, before);
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    // A file that does not exist yet cannot be made there.
    EXPECT_FALSE(WriteFileAtomically(dir / "new.dat", "x"));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"FileList.dat"});
    // A full disk is no reason to risk the old file.
    SetFileFaultsForTesting({nullptr, [](const std::string&) { return ENOSPC; }});
    EXPECT_FALSE(WriteFileAtomically(path, "a list longer than the old one\r\n"));
    EXPECT_EQ(ReadBytes(path), "new\r\n");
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
    // A temporary file of a process that is gone is removed by the next write; one of a
    // living process stays.
    pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string stale = ".korvalen-" + std::to_string(gone) + "-abc123";
    const std::string living = ".korvalen-" + std::to_string(getpid()) + "-abc123";
    WriteBytes(dir / stale, "stale");
    WriteBytes(dir / living, "busy");
    ASSERT_TRUE(WriteFileAtomically(path, "new\r\n"));
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{living, "FileList.dat"}));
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
