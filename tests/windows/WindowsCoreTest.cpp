// The core on Windows: paths with drive letters, backslashes and names outside ASCII (bytes
// in the ANSI code page, as everywhere in the program) through the folder walk, the atomic
// replace, the INI and line files, the play list builder and our own track readers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "draw/CopyOut.h"
#include "draw/PlayHistory.h"
#include "draw/PlayListBuilder.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/IniFile.h"
#include "files/ProgramLocations.h"
#include "files/TextLines.h"
#include "formats/PlayListEntries.h"
#include "formats/PlayListFormats.h"
#include "scan/FolderScanner.h"
#include "scan/TrackListUpdate.h"
#include "support/AudioBytes.h"
#include "support/TempDir.h"
#include "tracks/TrackLength.h"

namespace {

// The ANSI bytes of a name, or nothing when the code page cannot spell it.
std::optional<std::string> Ansi(const std::wstring& name) {
    BOOL lost = FALSE;
    int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, nullptr, 0,
                                     nullptr, &lost);
    std::string bytes(size_t(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, name.c_str(), -1, bytes.data(), length,
                        nullptr, &lost);
    if (lost || length <= 1)
        return std::nullopt;
    bytes.pop_back();
    return bytes;
}

// A name outside ASCII that the system's code page can spell (Czech on a Czech system).
std::string NonAsciiName() {
    for (const wchar_t* name : {L"Dvořák – Rusalka", L"Smétana Má vlast", L"Élan"})
        if (std::optional<std::string> bytes = Ansi(name))
            return *bytes;
    ADD_FAILURE() << "no name outside ASCII fits code page " << GetACP();
    return "plain";
}

std::wstring Wide(const std::string& ansi) {
    int length = MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, nullptr, 0);
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide.data(), length);
    wide.pop_back();
    return wide;
}

void MakeFolder(const std::string& path) {
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
}

// A folder on a drive of its own (./dev windows maps one to an empty folder, as subst does on
// Windows; KORVALEN_TEST_DRIVE names it), removed with everything in it at the end.
class DriveFolder {
public:
    explicit DriveFolder(const char* name) {
        const char* drive = std::getenv("KORVALEN_TEST_DRIVE");
        if (!drive || !*drive)
            return;
        drive_ = drive;
        folder_ = drive_ + "\\" + name;
        // A drive that was named but cannot take a folder is a fault of the run, not a skip.
        if (!CreateDirectoryA(folder_.c_str(), nullptr)) {
            ADD_FAILURE() << "cannot make " << folder_ << " on the test drive";
            drive_.clear();
        }
    }
    ~DriveFolder() {
        std::error_code ignored;
        if (!drive_.empty())
            std::filesystem::remove_all(folder_, ignored);
    }
    // "K:" (no separator), or "" when there is no test drive.
    const std::string& Drive() const { return drive_; }
    // "K:\name"
    const std::string& Folder() const { return folder_; }

private:
    std::string drive_;
    std::string folder_;
};

// Without a test drive a test that needs one is skipped and says why; under CI, which always
// maps one, that is a failure.
#define NEED_TEST_DRIVE(folder)                                                                 \
    if ((folder).Drive().empty()) {                                                             \
        if (std::getenv("CI"))                                                                  \
            FAIL() << "no test drive (KORVALEN_TEST_DRIVE) in a CI run";                        \
        GTEST_SKIP() << "no test drive (KORVALEN_TEST_DRIVE names one, as ./dev windows does)"; \
    }

// A Standard MIDI file of one track: two quarter notes at the default tempo, one second.
std::string OneSecondMidi() {
    return std::string("MThd\0\0\0\6\0\0\0\1\1\xe0", 14) + std::string("MTrk\0\0\0\5", 8) +
           std::string("\x87\x40\xff\x2f\x00", 5);
}

// A CD track file of the given length in frames of 1/75 s.
std::string CdTrack(uint32_t frames) {
    std::string bytes("RIFF\x24\0\0\0CDDAfmt \x18\0\0\0", 20);
    bytes.resize(44, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[32 + i] = char((frames >> (8 * i)) & 0xff);
    return bytes;
}

TEST(WindowsCore, FolderWalkGivesNativePathsFromADriveRoot) {
    DriveFolder walk("walk");
    NEED_TEST_DRIVE(walk);
    const std::string name = NonAsciiName();
    const std::string dir = walk.Folder() + "\\";
    MakeFolder(dir + name);
    MakeFolder(dir + name + "\\CD 1");
    MakeFolder(dir + ".hidden");
    WriteBytes(dir + name + "\\CD 1\\" + name + ".MP3", "");
    WriteBytes(dir + name + "\\notes.txt", "");
    WriteBytes(dir + ".hidden\\skipped.mp3", "");
    WriteBytes(dir + "top.wma", "");
    // A file named by its wide name, as Explorer names it, comes back as its ANSI bytes.
    HANDLE wide = CreateFileW(Wide(dir + name + "\\wide.mid").c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(wide, INVALID_HANDLE_VALUE);
    CloseHandle(wide);
    // One the code page cannot spell could only be listed as a path that names no file.
    for (const wchar_t* unspellable : {L"\u65e5\u672c.mp3", L"\u0130stanbul\u2603.mp3"}) {
        if (Ansi(unspellable))
            continue;
        HANDLE file = CreateFileW((Wide(dir) + unspellable).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        CloseHandle(file);
    }

    const std::string k = walk.Drive();
    for (const std::string& root : {k, k + "\\", " " + k + " ", walk.Folder()}) {
        std::set<std::string> found;
        FolderScanner::Events events;
        events.FileFound = [&found](const std::string& path) { found.insert(path); };
        FolderScanner scanner({SearchKind::Mpeg, SearchKind::Wma, SearchKind::Mid}, events);
        scanner.ScanRoot(root);
        EXPECT_EQ(found, (std::set<std::string>{dir + name + "\\CD 1\\" + name + ".MP3",
                                                dir + name + "\\wide.mid", dir + "top.wma"}))
            << "root \"" << root << "\"";
        for (const std::string& path : found)
            EXPECT_TRUE(FileExists(path)) << path;
    }
    EXPECT_TRUE(DirectoryExists(k + "\\"));
    EXPECT_TRUE(DirectoryExists(dir + name + "\\"));
    EXPECT_TRUE(DirectoryExists(dir + name));
    EXPECT_FALSE(FileExists(dir + name));
    EXPECT_FALSE(DirectoryExists(dir + "top.wma"));
}

// Each folder in the user's collation through the system's sort keys: numbers by value,
// letters without regard to case, accents beside their letters, "ch" after "h" in Czech.
TEST(WindowsCore, FolderEntriesComeInTheUsersCollation) {
    const NameOrder czech = NameOrder::ForLocale("cs_CZ.UTF-8");
    ASSERT_TRUE(czech.UsesKeys());
    EXPECT_LT(czech.Compare("track 2", "Track 10"), 0);
    EXPECT_LT(czech.Compare("Hudba", "Chinaski"), 0);
    EXPECT_LT(NameOrder::ForLocale("en-US").Compare("Chinaski", "Hudba"), 0);
    if (std::optional<std::string> dog = Ansi(L"\u017dlut\u00fd pes")) {  // Žlutý pes
        EXPECT_GT(czech.Compare(*dog, "zz"), 0) << "Z with a caron is a letter after Z";
        EXPECT_LT(NameOrder::ForLocale("en-US").Compare(*dog, "zz"), 0);
    }
    const NameOrder user = NameOrder::ForUser();
    EXPECT_TRUE(user.UsesKeys());
    EXPECT_LT(user.Compare("album 9", "Album 10"), 0);
    EXPECT_EQ(user.Compare("same", "same"), 0);
    EXPECT_NE(user.Compare("abc", "ABC"), 0);  // ordered all the same, by their bytes

    TempDir dir;
    for (const char* name : {"b 10.mp3", "B 2.mp3", "a.mp3", "C 1.mp3"})
        WriteBytes(dir / name, "");
    std::vector<std::string> found;
    FolderScanner::Events events;
    events.FileFound = [&found](const std::string& path) { found.push_back(path); };
    FolderScanner(SearchKinds{SearchKind::Mpeg}, events, nullptr, NameOrder::ForUser())
        .ScanRoot(dir.Path());
    EXPECT_EQ(found, (std::vector<std::string>{dir / "a.mp3", dir / "B 2.mp3", dir / "b 10.mp3",
                                               dir / "C 1.mp3"}));
}

// Symbolic links to folders are walked, each folder once; a place that cannot be read is
// reported; an update of a track list keeps to backslashes.
TEST(WindowsCore, LinkedFoldersAreWalkedAndAListIsUpdated) {
    TempDir dir;
    MakeFolder(dir / "store");
    MakeFolder(dir / "store\\Album");
    MakeFolder(dir / "music");
    WriteBytes(dir / "store\\Album\\1.mp3", "");
    WriteBytes(dir / "music\\a.mp3", "");
    // Wine says yes to a symbolic link and makes none; Windows wants a right for it (or the
    // developer mode). Where there is none, the album is walked where it lies.
    const bool linked =
        CreateSymbolicLinkA((dir / "music\\Linked").c_str(), (dir / "store\\Album").c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY) != 0 &&
        GetFileAttributesA((dir / "music\\Linked").c_str()) != INVALID_FILE_ATTRIBUTES;
    std::vector<std::string> found, unreadable;
    FolderScanner::Events events;
    events.FileFound = [&found](const std::string& path) { found.push_back(path); };
    events.FolderUnreadable = [&unreadable](const std::string& path) {
        unreadable.push_back(path);
    };
    FolderScanner scanner(SearchKinds{SearchKind::Mpeg}, events, nullptr,
                          NameOrder::ForLocale("en-US"));
    EXPECT_FALSE(scanner.ScanRoot(dir / "missing"));
    EXPECT_TRUE(scanner.ScanRoot(dir / "music"));
    EXPECT_TRUE(scanner.ScanRoot(dir / "store"));
    EXPECT_EQ(unreadable, std::vector<std::string>{dir / "missing"});
    std::vector<std::string> expected = {dir / "music\\a.mp3"};
    if (linked)
        expected.push_back(dir / "music\\Linked\\1.mp3");
    else
        expected.push_back(dir / "store\\Album\\1.mp3");
    EXPECT_EQ(found, expected);

    EXPECT_FALSE(NoLongerExists(dir / "music\\a.mp3"));
    EXPECT_TRUE(NoLongerExists(dir / "music\\gone.mp3"));
    EXPECT_TRUE(NoLongerExists(dir / "gone\\a.mp3"));
    WriteBytes(dir / "music\\b.mp3", "");
    TrackList list;
    list.Add(dir / "music\\gone.mp3");
    list.Add(dir / "music\\a.mp3");
    list.Add(dir / "music\\c.wav");  // no file, but of a kind not searched for: still removed
    const TrackListUpdate update =
        UpdateTrackList(list, {dir / "music"}, SearchKinds{SearchKind::Mpeg}, {}, nullptr,
                        NameOrder::ForLocale("en-US"));
    EXPECT_EQ(update.Removed, 2u);
    std::vector<std::string> lines = {dir / "music\\a.mp3", dir / "music\\b.mp3"};
    if (linked)
        lines.push_back(dir / "music\\Linked\\1.mp3");
    EXPECT_EQ(list.Lines(), lines);
}

// Roots by the system's rules: a relative one is the working folder's, a bare drive its top.
// An empty folder looks like a mount point with nothing mounted; a drive's top never does.
TEST(WindowsCore, RootsAreAbsoluteAndAnEmptyFolderLooksUnmounted) {
    TempDir dir;
    MakeFolder(dir / "music");
    MakeFolder(dir / "empty");
    WriteBytes(dir / "music\\a.mp3", "");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const std::string here = std::filesystem::current_path().string();
    EXPECT_EQ(MakeAbsolute("music"), here + "\\music");
    EXPECT_EQ(MakeAbsolute(".\\music\\..\\music/a.mp3"), here + "\\music\\a.mp3");
    EXPECT_EQ(MakeAbsolute("D:"), "D:\\");
    EXPECT_EQ(SearchRoot(" music "), here + "\\music");
    std::filesystem::current_path(previous);
    EXPECT_TRUE(LooksUnmounted(dir / "empty"));
    EXPECT_FALSE(LooksUnmounted(dir / "music"));
    EXPECT_FALSE(LooksUnmounted(dir / "missing"));
    EXPECT_FALSE(LooksUnmounted(dir.Path().substr(0, 3)));  // the drive's top
}

// Copies out from two drives, with "..", "." and both separators in the list lines: every
// file lands below the copy folder, drive letters mended into names; a second copy keeps them,
// and a temporary file a killed copy left (its process gone) goes with the next copy.
TEST(WindowsCore, CopiesFromDriveLettersLandInsideTheCopyFolder) {
    DriveFolder drive("copy");
    NEED_TEST_DRIVE(drive);
    const std::string root = drive.Folder();
    for (const char* folder : {"\\music", "\\music\\a", "\\music\\a\\b", "\\other"})
        MakeFolder(root + folder);
    for (const char* file : {"\\music\\a\\b\\x.mid", "\\music\\a\\y.mid", "\\other\\z.mid"})
        WriteBytes(root + file, OneSecondMidi() + file);
    TempDir other;
    WriteBytes(other / "w.mid", OneSecondMidi());
    const std::vector<std::string> lines = {
        root + "\\music\\a\\..\\..\\other\\z.mid", root + "/music/./a//b/x.mid",
        root + "\\music\\a\\b\\..\\..\\..\\music\\a\\y.mid", other / "w.mid"};
    for (const bool flat : {false, true}) {
        const std::string stick = root + (flat ? "\\flat" : "\\tree");
        for (int run = 0; run < 2; ++run) {
            std::vector<PlayListTrack> tracks;
            for (const std::string& line : lines)
                tracks.push_back({line, std::nullopt});
            CopyRequest request;
            request.Folder = stick;
            request.Flat = flat;
            CopyProgress progress;
            const std::atomic<bool> stop{false};
            const CopyOutResult result = CopyOut(request, tracks, "..", progress, stop);
            EXPECT_EQ(result.Summary.Copied + result.Summary.Kept, 4) << stick;
            EXPECT_EQ(result.Summary.Kept, run == 0 ? 0 : 4) << stick;
            EXPECT_EQ(FolderOf(result.PlayListFile), stick + "\\");
            ASSERT_EQ(tracks.size(), 4u);
            for (const PlayListTrack& track : tracks) {
                EXPECT_EQ(track.Path.rfind(stick + "\\", 0), 0u) << track.Path;
                EXPECT_EQ(track.Path.find(".."), std::string::npos) << track.Path;
                EXPECT_EQ(track.Path.find(':', 2), std::string::npos) << track.Path;
                EXPECT_TRUE(FileExists(track.Path)) << track.Path;
            }
            if (!flat) {
                EXPECT_EQ(tracks[0].Path,
                          stick + "\\" + root.substr(0, 1) + "_\\copy\\other\\z.mid");
            }
            // What a killed copy leaves: a temporary file whose process is gone.
            WriteBytes(stick + "\\.korvalen-999999-abc123.tmp", "part");
        }
        EXPECT_TRUE(FileExists(stick + "\\.korvalen-999999-abc123.tmp"));  // left by the last
        std::vector<PlayListTrack> again = {{lines[2], std::nullopt}};
        CopyRequest request;
        request.Folder = stick;
        request.Flat = flat;
        CopyProgress progress;
        const std::atomic<bool> stop{false};
        CopyOut(request, again, "list.m3u", progress, stop);
        EXPECT_FALSE(FileExists(stick + "\\.korvalen-999999-abc123.tmp"));
    }
    // Nothing outside the two copy folders.
    std::set<std::string> outside;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string();
        if (!entry.is_directory() && path.rfind(root + "\\tree\\", 0) != 0 &&
            path.rfind(root + "\\flat\\", 0) != 0)
            outside.insert(path.substr(root.size()));
    }
    EXPECT_EQ(outside, (std::set<std::string>{"\\music\\a\\b\\x.mid", "\\music\\a\\y.mid",
                                              "\\other\\z.mid"}));
}

// A refill takes the tracks it removes out of the stick's play list by the entries the
// formats write on Windows (backslashes, a drive letter): what is left is what writing the rest
// anew gives.
TEST(WindowsCore, TracksAreTakenOutOfAPlayListByTheirWindowsPaths) {
    const std::vector<std::string> all = {"K:\\stick\\A\\b.mid", "K:\\stick\\#c.mid",
                                          "K:\\stick\\d e.mid", "K:\\stick\\A\\f.mid"};
    TrackInfoReaders readers;
    readers.Tags = [](const std::string&) { return std::optional<TrackTags>(); };
    readers.Length = [](const std::string& path) { return int64_t(1000 * path.size()); };
    auto tracksOf = [](std::vector<std::string> paths) {
        std::vector<PlayListTrack> tracks;
        for (std::string& path : paths)
            tracks.push_back({std::move(path), std::nullopt});
        return tracks;
    };
    for (const PlayListFormatInfo& info : PlayListFormats()) {
        const std::string list = std::string("K:\\stick\\car.") + info.Extension;
        const PlayListOptions options{info.Format, true};
        const std::optional<TrimmedPlayList> trimmed = PlayListWithout(
            list, FormatPlayList(list, tracksOf(all), options, readers), {all[0], all[1]}, true);
        ASSERT_TRUE(trimmed) << info.Name;
        EXPECT_EQ(trimmed->Dropped, 2u) << info.Name;
        EXPECT_EQ(trimmed->Bytes,
                  FormatPlayList(list, tracksOf({all[2], all[3]}), options, readers))
            << info.Name;
    }
}

TEST(WindowsCore, AtomicReplaceLeavesTheOldFileWholeOnFailure) {
    TempDir dir;
    const std::string folder = dir / NonAsciiName() + "\\";
    MakeFolder(folder);
    const std::string file = folder + "FileList.dat";
    ASSERT_TRUE(WriteFileAtomically(file, "old"));
    ASSERT_TRUE(WriteFileAtomically(file, "new\r\n"));
    EXPECT_EQ(ReadBytes(file), "new\r\n");

    // A folder where the file should be, and a folder that does not exist.
    MakeFolder(folder + "Korvalen.ini");
    EXPECT_FALSE(WriteFileAtomically(folder + "Korvalen.ini", "x"));
    EXPECT_TRUE(DirectoryExists(folder + "Korvalen.ini"));
    EXPECT_FALSE(WriteFileAtomically(folder + "missing\\FileList.dat", "x"));

    // Another program holding the file open without sharing it makes the replace fail.
    HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFileAtomically(file, "lost"));
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(file), "new\r\n");

    // Nothing but the file and the folder is left behind.
    std::set<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do
        names.insert(data.cFileName);
    while (FindNextFileA(find, &data));
    FindClose(find);
    EXPECT_EQ(names, (std::set<std::string>{".", "..", "FileList.dat", "Korvalen.ini"}));
}

// Two builds that end together take turns with the history and the length cache: a lock is
// held by one at a time, and the file is replaced while the lock file beside it is open.
TEST(WindowsCore, ALockIsHeldByOneAtATimeAndTheFilesAreUpdatedUnderIt) {
    TempDir dir;
    const std::string folder = dir / NonAsciiName() + "\\";
    MakeFolder(folder);
    const std::string history = folder + kPlayHistoryFileName;
    std::optional<FileLock> first;
    first.emplace(history + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(first->Held());
    EXPECT_FALSE(FileLock(history + ".lock", std::chrono::milliseconds(30)).Held());
    first.reset();
    EXPECT_TRUE(FileLock(history + ".lock", std::chrono::milliseconds(0)).Held());

    {
        // Another copy's lock that is not let go: the update goes on without it after a while.
        FileLock other(history + ".lock", std::chrono::milliseconds(0));
        ASSERT_TRUE(UpdatePlayHistory(history, {folder + "a.mid"}, 3));
    }
    ASSERT_TRUE(UpdatePlayHistory(history, {folder + "b.mid"}, 3));
    EXPECT_EQ(LoadPlayHistory(history), (PlayHistory{{folder + "a.mid"}, {folder + "b.mid"}}));
    EXPECT_FALSE(FileLock(folder + "missing\\x.lock", std::chrono::seconds(60)).Held());
}

TEST(WindowsCore, IniAndLineFilesUnderNonAsciiFolders) {
    TempDir dir;
    const std::string name = NonAsciiName();
    const std::string folder = dir / name + "\\";
    MakeFolder(folder);

    IniFile ini(folder + "Korvalen.ini");
    ini.WriteString("Main", "Language", "czech");
    ini.WriteString("SearchFile", "MP3", "1");
    EXPECT_EQ(IniFile(folder + "Korvalen.ini").ReadString("Main", "Language", ""), "czech");
    EXPECT_TRUE(IniFile(folder + "Korvalen.ini").ReadBool("SearchFile", "MP3", false));
    EXPECT_EQ(IniFile(folder + "missing.ini").ReadString("Main", "Language", "def"), "def");

    const std::vector<std::string> lines = {"C:\\Music\\" + name + ".mp3", "D:\\a b\\c.wma",
                                            "\\\\server\\share\\d.mid"};
    SaveLinesToFile(folder + "FileList.dat", lines);
    EXPECT_EQ(ReadBytes(folder + "FileList.dat"),
              lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n");
    std::vector<std::string> loaded;
    LoadLinesFromFile(folder + "FileList.dat", loaded);
    EXPECT_EQ(loaded, lines);
    EXPECT_THROW(SaveLinesToFile(folder + "missing\\FileList.dat", lines), FileError);
}

TEST(WindowsCore, PlayListFromMidiAndCdTracksOnADriveLetter) {
    const std::string name = NonAsciiName();
    DriveFolder drive("list");
    NEED_TEST_DRIVE(drive);
    const std::string root = drive.Folder() + "\\";
    const std::string k = root + name + "\\";
    MakeFolder(root + name);
    WriteBytes(k + name + ".mid", OneSecondMidi());
    WriteBytes(k + "Track01.CDA", CdTrack(75 * 90));
    WriteBytes(k + name + ".wav", PcmWave(8000, 1, 16, 24000));

    EXPECT_EQ(GetTrackLength(k + name + ".mid"), 1000);
    EXPECT_EQ(GetTrackLength(k + name + ".wav"), 1500);
    EXPECT_EQ(GetTrackLength(k + "Track01.CDA"), 90000);
    EXPECT_EQ(GetTrackLength(k + "missing.mid"), 0);
    EXPECT_EQ(GetTrackLength(root + name), 0) << "a folder";

    const std::vector<std::string> entries = {k + name + ".mid", k + "Track01.CDA",
                                              k + "missing.cda"};
    SaveLinesToFile(k + "FileList.dat", entries);
    std::vector<std::string> list;
    LoadLinesFromFile(k + "FileList.dat", list);

    PlayListBuilder builder(7);
    BuildResult byTime = builder.BuildByTime(list, PlayingTimeMs(1, 0));
    EXPECT_EQ(byTime.TotalMs, 91000);
    std::vector<std::string> tracks = byTime.Tracks;
    std::sort(tracks.begin(), tracks.end());
    EXPECT_EQ(tracks, (std::vector<std::string>{entries[0], entries[1]}));

    BuildResult byCount = builder.BuildByCount(list, 5);
    EXPECT_EQ(byCount.Tracks.size(), 2u);
    WritePlayList(k + name + ".m3u", {{byCount.Tracks[0], {}}, {byCount.Tracks[1], {}}}, {});
    EXPECT_EQ(ReadBytes(k + name + ".m3u"),
              byCount.Tracks[0] + "\r\n" + byCount.Tracks[1] + "\r\n");
}

// FLAC, Ogg Vorbis, Opus and MP4 files (a fifth of a second each, made by Debian's encoders)
// under a name outside ASCII: the readers seek and read in binary on Windows too.
TEST(WindowsCore, FlacOggAndMp4LengthsUnderNonAsciiNames) {
    const std::string corpus = KORVALEN_FUZZ_CORPUS "/";
    struct Seed {
        const char* file;
        size_t skip;  // the Ogg fuzzer's first byte picks the extension
        const char* extension;
    };
    const Seed seeds[] = {
        {"flac_fuzzer/short.flac", 0, ".flac"}, {"flac_fuzzer/piped.flac", 0, ".FLAC"},
        {"ogg_fuzzer/vorbis", 1, ".ogg"},       {"ogg_fuzzer/flac_in_ogg", 1, ".oga"},
        {"ogg_fuzzer/opus", 1, ".opus"},        {"mp4_fuzzer/edit_list.m4a", 0, ".m4a"},
        {"mp4_fuzzer/gapless.m4a", 0, ".m4a"}};
    TempDir dir;
    const std::string name = NonAsciiName();
    for (const Seed& seed : seeds) {
        std::optional<std::string> bytes = ReadWholeFile(corpus + seed.file);
        if (!bytes && std::getenv("CI"))
            FAIL() << "the fuzz seeds are not reachable at " << corpus << " in a CI run";
        if (!bytes)
            GTEST_SKIP() << "the fuzz seeds are not reachable at " << corpus;
        const std::string path = dir.Path() + name + seed.extension;
        WriteBytes(path, bytes->substr(seed.skip));
        EXPECT_EQ(GetTrackLength(path), 200) << seed.file;
    }
}

TEST(WindowsCore, ProgramFolderThatCanBeWrittenIsPortable) {
    TempDir dir;
    const std::string folder = dir / NonAsciiName() + "\\";
    MakeFolder(folder);
    EXPECT_TRUE(IsPortableFolder(folder));
    ProgramLocations locations = ProgramLocationsFor(folder + "korvalen.exe");
    EXPECT_EQ(locations.SettingsDir, folder);
    EXPECT_EQ(locations.LanguageDir, folder + "Language\\");
    EXPECT_FALSE(IsPortableFolder(dir / "missing\\"));
}

}  // namespace
