// Filling the index from a track list, keeping it whole through kills, and the files it
// replaces or sets aside.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "draw/DrawSettings.h"
#include "draw/LengthCache.h"
#include "files/TextLines.h"
#include "index/IndexFill.h"
#include "index/TrackIndex.h"
#include "support/AudioBytes.h"
#ifndef _WIN32
#include "support/OrdinaryUser.h"
#endif
#include "support/TempDir.h"
#include "tracklist/TrackListFile.h"

namespace {

// At 8000 one-byte mono samples a second, a millisecond takes 8 samples, so Wave(1007) asks for
// 8056 and is read back as 1007 ms.
std::string Wave(int ms) {
    return PcmWave(8000, 1, 8, uint32_t(8 * ms));
}

// Goes through the file on purpose: FillIndex takes both the loaded list and the path of its file,
// and the two must agree.
TrackListFile ListOf(const std::string& file, const std::vector<std::string>& lines) {
    SaveLinesToFile(file, lines);
    TrackListFile list;
    list.Load(file);
    return list;
}

// Runs two whole fills over one index, with the folder and the list changed in between, and checks
// the counts of each against what was changed.
TEST(FillIndex, ReadsWhatIsNewOrChangedAndForgetsWhatIsGone) {
    TempDir dir;
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) {
        // Each file gets a length of its own, so facts stored under the wrong path would show:
        // t7.wav must come back as 1007 ms.
        lines.push_back(dir / ("t" + std::to_string(i) + ".wav"));
        WriteBytes(lines.back(), Wave(1000 + i));
    }
    // Listed but never written: it is counted under NoFile, gets no tags, and still does not keep
    // the list from being indexed.
    lines.push_back(dir / "missing.wav");
    TrackIndex index(dir / kTrackIndexFileName);
    IndexProgress progress;
    std::atomic<bool> stop{false};
    IndexSummary first = FillIndex(index, ListOf(dir / "FileList.dat", lines), FillScope::Whole,
                                   progress, stop, dir / "FileList.dat", 4);
    EXPECT_EQ(first.Read, 40);
    EXPECT_EQ(first.NoFile, 1);
    EXPECT_EQ(index.CountTagged(), 40);
    EXPECT_EQ(index.Find(lines[7])->LengthMs, 1007);
    EXPECT_TRUE(ListIndexed(index, dir / "FileList.dat"));

    // One file changed, one gone, one line gone from the list.
    WriteBytes(lines[3], Wave(5000));
    std::filesystem::remove(lines[4]);
    // Copied before the erase, because the path is looked up again once its line is gone.
    const std::string dropped = lines[5];
    // Erasing position 5 leaves positions 3 and 4 where they were, so the checks below may still
    // use them.
    lines.erase(lines.begin() + 5);
    IndexSummary second = FillIndex(index, ListOf(dir / "FileList.dat", lines), FillScope::Whole,
                                    progress, stop, dir / "FileList.dat", 4);
    // Only t3.wav is read again; its size differs too, 40000 samples instead of 8024. With t4.wav
    // deleted and t5.wav off the list, 40 - 3 = 37 are unchanged, 2 are removed and 38 stay
    // tagged. The missing.wav line was never in the index, so it does not count as removed.
    EXPECT_EQ(second.Read, 1);
    EXPECT_EQ(second.Unchanged, 37);
    EXPECT_EQ(second.Removed, 2);
    EXPECT_EQ(index.Find(lines[3])->LengthMs, 5000);
    EXPECT_FALSE(index.Find(lines[4]));
    EXPECT_FALSE(index.Find(dropped));
    EXPECT_EQ(index.CountTagged(), 38);
}

// A fill killed (kill -9) while it writes keeps every transaction it committed, and the next
// fill goes on from there.
TEST(FillIndex, AKilledFillLosesNothingItCommitted) {
#ifdef _WIN32
    GTEST_SKIP() << "the fill is killed as a forked POSIX process";
#else
    TempDir dir;
    std::vector<std::string> lines;
    // None of these files exist; the reader given to the fill makes up their facts.
    for (int i = 0; i < 20'000; ++i)
        lines.push_back(dir / ("folder/" + std::to_string(i) + ".mp3"));
    const std::string listFile = dir / "FileList.dat";
    SaveLinesToFile(listFile, lines);
    const std::string indexFile = dir / kTrackIndexFileName;
    // The rounds share one index file, so each fill starts from what the last kill left behind.
    for (int round = 0; round < 3; ++round) {
        // The parent has no index open at this point: an SQLite connection must not be carried
        // across a fork. Each process opens its own below.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            try {
                TrackListFile list;
                list.Load(listFile);
                TrackIndex index(indexFile);
                IndexProgress progress;
                std::atomic<bool> stop{false};
                // FillScope::Missing makes a later round go on with the paths that have no facts
                // yet, rather than start over.
                FillIndex(index, list, FillScope::Missing, progress, stop, listFile, 2,
                          [](const std::string& path) {
                              // Slows the fill so that the parent can catch it midway: 20,000
                              // calls of at least 0.2 ms add up to 4 seconds of sleep or more.
                              std::this_thread::sleep_for(std::chrono::microseconds(200));
                              TrackFacts facts;
                              facts.Stamp = {int64_t(path.size()), 1};
                              facts.Tags.Artist = path;
                              return std::optional(facts);
                          });
                // The child must leave here, without returning into the test or running the exit
                // handlers it inherited; otherwise it would go on with the parent's checks. The
                // catch below keeps an exception from doing the same.
                _exit(0);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "the fill failed: %s\n", error.what());
                _exit(1);
            }
        // Kill it once it has committed more than before.
        int64_t seen = 0;
        {
            // A second connection to the file that the child is writing. The block closes it
            // before the kill, so the checks afterwards read through a new one.
            TrackIndex watcher(indexFile);
            // From the second round on, this already counts what earlier rounds committed, so only
            // growth beyond it proves that this child has written.
            const int64_t before = watcher.CountTagged();
            // Polls every 5 ms, at most 2000 times, so a child that commits nothing fails the test
            // after some 10 seconds instead of hanging it.
            for (int i = 0; i < 2000 && seen <= before; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                seen = watcher.CountTagged();
            }
            ASSERT_GT(seen, before);
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        // A child that ended by itself was not interrupted, and the round would prove nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the fill ended before it was killed";
        TrackIndex index(indexFile);
        // At least, not exactly: the child may commit more between the last count and the kill.
        EXPECT_GE(index.CountTagged(), seen);
        // Fewer than all 20,000 shows that the kill came in the middle of the work.
        EXPECT_LT(index.CountTagged(), int64_t(lines.size()));
        EXPECT_FALSE(ListIndexed(index, listFile));
        // Uses SQLite directly, so that the verdict on the file does not depend on TrackIndex.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(indexFile.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
        // The text belongs to the statement, so it has to be compared before the finalize.
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
        sqlite3_finalize(check);
        sqlite3_close(db);
    }
#endif
}

// The stop is raised from inside the reader, so it comes while files are being handled and not
// before or after the fill.
TEST(FillIndex, AStopKeepsWhatWasRead) {
    TempDir dir;
    std::vector<std::string> lines;
    for (int i = 0; i < 5000; ++i)
        lines.push_back(dir / (std::to_string(i) + ".mp3"));
    TrackListFile list = ListOf(dir / "FileList.dat", lines);
    TrackIndex index(dir / kTrackIndexFileName);
    IndexProgress progress;
    std::atomic<bool> stop{false};
    IndexSummary summary = FillIndex(index, list, FillScope::Missing, progress, stop,
                                     dir / "FileList.dat", 2, [&](const std::string&) {
                                         // Asks for the stop once 1000 files are checked, which
                                         // puts the number read between 1000 and 5000 without
                                         // fixing it exactly.
                                         if (progress.Checked >= 1000)
                                             stop = true;
                                         // Empty facts are enough: a track counts as tagged
                                         // because it was read, not because it has any tags.
                                         return std::optional(TrackFacts{});
                                     });
    EXPECT_TRUE(summary.Stopped);
    // What was read before the stop must be in the index, no more and no less.
    EXPECT_EQ(index.CountTagged(), summary.Read);
    EXPECT_GE(summary.Read, 1000);
    EXPECT_LT(summary.Read, 5000);
    EXPECT_FALSE(ListIndexed(index, dir / "FileList.dat"));
}

TEST(TrackIndex, AFileThatIsNoDatabaseIsSetAsideAndAnIndexMadeAnew) {
    TempDir dir;
    const std::string file = dir / kTrackIndexFileName;
    // An SQLite file starts with a fixed header text, which a run of x does not have.
    WriteBytes(file, std::string(8192, 'x'));
    TrackIndex index(file);
    EXPECT_EQ(index.CountTagged(), 0);
    // Writing and reading back shows that the new index is usable, not merely empty.
    // DrawnSince(100) includes a draw at exactly 100.
    index.RecordDrawn({"/a.mp3"}, 100);
    EXPECT_EQ(index.DrawnSince(100).size(), 1u);
    // The old file is moved aside with its bytes untouched, not overwritten.
    EXPECT_EQ(ReadBytes(file + ".damaged"), std::string(8192, 'x'));
}

// What opening the index threw, as "what() | message id | system error".
std::string ErrorOpening(const std::string& path) {
    try {
        TrackIndex index(path);
        // Also runs one query, so an IndexError that comes only on first use is reported as well.
        // Other exceptions pass through to the test.
        index.CountTagged();
    } catch (const IndexError& error) {
        // Taken by reference from the caught error, so the text must be put together inside this
        // handler.
        const FileMessage& message = error.Message();
        std::string arguments;
        for (const std::string& argument : message.Arguments)
            arguments += " " + argument;
        return std::string(error.what()) + " | " + MessageInfo(message.Id).Key + arguments + " | " +
               std::to_string(message.SystemError);
    }
    return "opened";
}

// An index that cannot be used says why: korvalen-cli's English with the database's own words,
// and the message the windows say in the user's language, with the system's reason where one
// stands for the database's.
TEST(TrackIndex, AnIndexThatCannotBeUsedSaysWhy) {
    TempDir dir;
    const std::string folder = dir / "folder.db";
    // A folder in the place of the file is something SQLite cannot open.
    std::filesystem::create_directory(folder);
    const std::string newer = dir / "newer.db";
    { TrackIndex made(newer); }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    // SQLite keeps user_version in the file for the application's own use. Raising it to 99 turns
    // a proper index into one from a later version.
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // The trailing 0 is the system error: here the database's own words give the reason.
    EXPECT_EQ(ErrorOpening(folder), "Cannot open the track index " + folder +
                                        " (unable to open database file) | IndexCannotOpen " +
                                        folder + " | 0");
    EXPECT_EQ(
        ErrorOpening(newer),
        "The track index " + newer + " was made by a newer version | IndexNewer " + newer + " | 0");

    // An index the user may only read, as an ordinary user (root may write any file).
#ifdef _WIN32
    GTEST_SKIP() << "file modes and an ordinary user are POSIX's";
#else
    const std::string readOnly = dir / kTrackIndexFileName;
    { TrackIndex made(readOnly); }
    // Takes the right to write from everyone, the owner included; root would still get through.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    std::optional<std::string> thrown =
        AsOrdinaryUser(dir.Path(), [&] { return ErrorOpening(readOnly); });
    // Without such a user the read-only case cannot be tried, so the test is skipped, not failed.
    if (!thrown)
        GTEST_SKIP() << "no ordinary user to open a read-only index as";
    // Unlike the two cases above, the system's reason is given too, as EACCES.
    EXPECT_EQ(*thrown, "Cannot write the track index " + readOnly +
                           " (attempt to write a readonly database) | IndexCannotWrite " +
                           readOnly + " | " + std::to_string(EACCES));
#endif
}

// An index the first version wrote, without the packed texts, is given them once.
TEST(TrackIndex, AnIndexOfTheFirstVersionCanBeSearchedByPath) {
    TempDir dir;
    const std::string file = dir / kTrackIndexFileName;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Builds the file by hand, since today's TrackIndex would write today's layout. The version
    // number 1 set at the end marks it as the old one.
    ASSERT_EQ(sqlite3_exec(db, R"sql(
        CREATE TABLE tracks(id INTEGER PRIMARY KEY, path BLOB NOT NULL UNIQUE,
            size INTEGER NOT NULL, modified INTEGER NOT NULL, length INTEGER NOT NULL DEFAULT 0,
            tagged INTEGER NOT NULL DEFAULT 0, title TEXT NOT NULL DEFAULT '',
            artist TEXT NOT NULL DEFAULT '', album_artist TEXT NOT NULL DEFAULT '',
            album TEXT NOT NULL DEFAULT '', genre TEXT NOT NULL DEFAULT '',
            year INTEGER NOT NULL DEFAULT 0, track INTEGER NOT NULL DEFAULT 0,
            disc INTEGER NOT NULL DEFAULT 0, rating INTEGER NOT NULL DEFAULT 0,
            kind TEXT NOT NULL DEFAULT '');
        CREATE TABLE facts(id INTEGER PRIMARY KEY, artist TEXT NOT NULL,
            album_artist TEXT NOT NULL, album TEXT NOT NULL, title TEXT NOT NULL,
            genre TEXT NOT NULL, year INTEGER NOT NULL, track INTEGER NOT NULL,
            disc INTEGER NOT NULL, rating INTEGER NOT NULL, length INTEGER NOT NULL,
            kind TEXT NOT NULL);
        CREATE TABLE drawn(path BLOB PRIMARY KEY, at INTEGER NOT NULL) WITHOUT ROWID;
        CREATE TABLE notes(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
        INSERT INTO tracks(id, path, size, modified, tagged, artist, album)
            VALUES(1, '/m/Živě/a.mp3', 1, 1, 1, 'Nirvana', 'MTV Unplugged'),
                  (2, '/m/b.mp3', 1, 1, 1, 'Nirvana', 'Nevermind');
        INSERT INTO facts VALUES(1, 'nirvana', '', 'mtv unplugged', '', '', 0, 0, 0, 0, 0, 'mpeg'),
                                (2, 'nirvana', '', 'nevermind', '', '', 0, 0, 0, 0, 0, 'mpeg');
        PRAGMA user_version=1;
    )sql",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    // The first pass opens the old layout, the second a file that was already brought up to date;
    // both must give the same answers.
    for (int open = 0; open < 2; ++open) {
        TrackIndex index(file);
        // The plain letters zive match only the folder Živě in the first path.
        EXPECT_EQ(index.Count(ParseTrackQuery("path:zive")), 1);
        // Both tracks are by Nirvana; the album MTV Unplugged rules out the first, leaving
        // /m/b.mp3.
        EXPECT_EQ(index.Count(ParseTrackQuery("nirvana -unplugged")), 1);
    }
}

// The lengths that LengthCache.dat holds are carried into the index once, and builds that
// remember lengths keep them there.
TEST(TrackIndex, TheLengthCacheIsCarriedOverOnce) {
    TempDir dir;
    const std::string track = dir / "a.wav";
    WriteBytes(track, Wave(3000));
    // As earlier versions wrote it.
    const auto writeCache = [&](int64_t ms) {
        // The line carries the real size and time of the file, so the remembered length belongs to
        // the file as it is now.
        const FileStamp stamp = *StampOf(track);
        WriteBytes(dir / kLengthCacheFileName,
                   "KorvalenLengths 1\n" + std::to_string(ms) + " " + std::to_string(stamp.Size) +
                       " " + std::to_string(stamp.Modified) + " " + track + "\nend 1\n");
    };
    // One less than the true 3000 ms, so a remembered length can be told from a measured one.
    writeCache(2999);
    DrawSettings settings;
    settings.RememberLengths = true;
    {
        DrawFiles files(dir / "FileList.dat", settings);
        PlayListBuilder builder(1);
        // Set before Prepare, which puts the remembered lengths in front of it. Being called at
        // all means that the length was not found.
        builder.TrackLength = [](const std::string&) -> int64_t {
            ADD_FAILURE() << "measured although remembered";
            return 0;
        };
        files.Prepare(builder);
        EXPECT_EQ(builder.TrackLength(track), 2999);
    }
    // Once: a length written into the old file afterwards is not read.
    writeCache(1234);
    DrawFiles files(dir / "FileList.dat", settings);
    PlayListBuilder builder(1);
    files.Prepare(builder);
    // 1234 would mean that the old file was read a second time, and 3000 that the track was
    // measured.
    EXPECT_EQ(builder.TrackLength(track), 2999);
    EXPECT_EQ(TrackIndex(dir / kTrackIndexFileName).Find(track)->LengthMs, 2999);
}

}  // namespace
