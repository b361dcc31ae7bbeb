#include "tracklist/LineBreaks.h"
#include "tracklist/TrackList.h"
#include "tracklist/TrackListFile.h"
#include "tracklist/TrackListSave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <random>
#include <set>

#include "files/FileError.h"
#include "support/TempDir.h"

namespace {

using Lines = std::vector<std::string>;

// Lines of the list read in one go, so that a test compares whole lists.
Lines LinesOf(const TrackList& list) {
    Lines lines;
    for (size_t row = 0; row < list.Count(); ++row)
        lines.emplace_back(list.Line(row));
    return lines;
}

// Track list files as other programs write them: other line ends, no final break, the same
// path twice. Each path is kept once (the first), byte for byte.
TEST(TrackList, LoadKeepsEachPathOnceWhateverTheLineEnds) {
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
        size_t repeats;
    };
    Case cases[] = {
        {"CR LF", "/m/a.mp3\r\n/m/b.mp3\r\n", {"/m/a.mp3", "/m/b.mp3"}, 0},
        {"LF", "/m/a.mp3\n/m/b.mp3\n", {"/m/a.mp3", "/m/b.mp3"}, 0},
        {"CR alone", "/m/a.mp3\r/m/b.mp3\r", {"/m/a.mp3", "/m/b.mp3"}, 0},
        {"no final break", "/m/a.mp3\r\n/m/b.mp3", {"/m/a.mp3", "/m/b.mp3"}, 0},
        {"mixed ends", "/m/a\r\n/m/b\n/m/c\r/m/d", {"/m/a", "/m/b", "/m/c", "/m/d"}, 0},
        {"repeats, first kept",
         "/m/b.mp3\r\n/m/a.mp3\r\n/m/b.mp3\r\n/m/c.mp3\r\n/m/a.mp3\r\n/m/b.mp3\r\n",
         {"/m/b.mp3", "/m/a.mp3", "/m/c.mp3"},
         3},
        {"a repeat with another line end", "/m/a.mp3\r\n/m/a.mp3\n/m/a.mp3", {"/m/a.mp3"}, 2},
        {"letter case and blanks differ",
         "/m/A.mp3\n/m/a.mp3\n/m/a.mp3 \n",
         {"/m/A.mp3", "/m/a.mp3", "/m/a.mp3 "},
         0},
        {"a path that starts another",
         "/m/a.mp3.mp3\n/m/a.mp3\n/m/a\n",
         {"/m/a.mp3.mp3", "/m/a.mp3", "/m/a"},
         0},
        {"bytes that are no UTF-8",
         "/m/caf\xe9.mp3\n/m/caf\xc3\xa9.mp3\n/m/caf\xe9.mp3\n",
         {"/m/caf\xe9.mp3", "/m/caf\xc3\xa9.mp3"},
         1},
        {"empty lines are one line", "a\n\nb\n\n", {"a", "", "b"}, 1},
        {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}, 0},
        // What a crash may leave: NUL bytes, a block of zeros. Each stays in its line, and the
        // lines after it stay too.
        {"NUL bytes stay in their line",
         std::string("a\nb\0c\nd\n", 8),
         {"a", std::string("b\0c", 3), "d"},
         0},
        {"a block of zeros between lines",
         "/m/1\r\n/m/2\r\n/m/3" + std::string(4096, '\0') + "\r\n" + std::string(512, '\0') +
             "\r\n/m/5\r\n/m/6\r\n" + std::string(512, '\0') + "\r\n/m/7",
         {"/m/1", "/m/2", "/m/3" + std::string(4096, '\0'), std::string(512, '\0'), "/m/5", "/m/6",
          "/m/7"},
         1},
        {"empty file", "", {}, 0},
        // A file saved by an editor that ends lines with CR, touched by one that adds an LF.
        {"many lone CRs beside one LF", std::string(), {}, 0},
    };
    Case& crMostly = cases[std::size(cases) - 1];
    for (int i = 0; i < 200; ++i) {
        crMostly.expected.push_back("/m/" + std::to_string(i) + ".mp3");
        crMostly.text += crMostly.expected.back() + (i == 100 ? "\n" : "\r");
    }
    TempDir dir;
    for (const Case& c : cases) {
        WriteBytes(dir / "FileList.dat", c.text);
        TrackList list;
        list.Add("/old.mp3");
        EXPECT_EQ(list.Load(dir / "FileList.dat"), c.repeats) << c.name;
        EXPECT_EQ(LinesOf(list), c.expected) << c.name;
        EXPECT_EQ(list.Lines(), c.expected) << c.name;
        EXPECT_EQ(list.Count(), c.expected.size()) << c.name;
        for (const std::string& line : c.expected)
            EXPECT_TRUE(list.Contains(line)) << c.name << ": " << line;
        EXPECT_FALSE(list.Contains("/old.mp3")) << c.name;
        // The lean read of a build gives the same paths.
        TrackListFile file;
        EXPECT_TRUE(file.Load(dir / "FileList.dat")) << c.name;
        EXPECT_EQ(file.Lines(), c.expected) << c.name;
        // What the list saves is every line once, each followed by CR LF.
        std::string saved;
        for (const std::string& line : c.expected)
            saved += line + "\r\n";
        list.Save(dir / "saved.dat");
        EXPECT_EQ(ReadBytes(dir / "saved.dat"), saved) << c.name;
        EXPECT_EQ(list.Text(), saved) << c.name;
        // Read in two steps, the list ends the same: every line at first, the repeats left
        // out once the index is taken.
        TrackList shown;
        shown.LoadEveryLine(dir / "FileList.dat");
        EXPECT_TRUE(shown.IndexPending()) << c.name;
        EXPECT_EQ(shown.Count(), c.expected.size() + c.repeats) << c.name;
        EXPECT_EQ(shown.Lines(), c.expected) << c.name;
        EXPECT_EQ(shown.Text(), saved) << c.name;
        EXPECT_EQ(shown.TakeIndex(shown.BuildIndex()), c.repeats) << c.name;
        EXPECT_EQ(LinesOf(shown), c.expected) << c.name;
        EXPECT_EQ(shown.Fingerprint(), list.Fingerprint()) << c.name;
    }
}

// A list loaded in two steps, with repeats few or many, far apart or side by side: while the
// index is pending every line is there and reads give the list as it will be; once it is
// taken, the list, its index and its fingerprint are those of a list loaded at once, through
// the edits that follow.
TEST(TrackList, ALoadInTwoStepsEndsAsALoadAtOnce) {
    struct Case {
        const char* name;
        size_t lines;
        size_t (*pathOf)(size_t line);  // lines of the same number are repeats
    };
    const Case cases[] = {
        {"no repeat", 20000, [](size_t line) { return line; }},
        {"a few, far apart", 20000,
         [](size_t line) { return line % 4999 == 4998 ? line / 2 : line; }},
        {"every other line", 20000, [](size_t line) { return line / 2; }},
        {"repeats in clumps", 20000,
         [](size_t line) { return line % 1000 < 300 ? line % 1000 : line; }},
        {"mostly one path", 5000, [](size_t line) { return line % 50 == 1 ? line : 7; }},
    };
    TempDir dir;
    for (const Case& c : cases) {
        std::string text;
        size_t firstRepeat = c.lines;
        std::set<size_t> seen;
        for (size_t line = 0; line < c.lines; ++line) {
            if (!seen.insert(c.pathOf(line)).second && firstRepeat == c.lines)
                firstRepeat = line;
            text += "/music/" + std::to_string(c.pathOf(line)) + ".mp3\r\n";
        }
        WriteBytes(dir / "FileList.dat", text);
        TrackList atOnce;
        const size_t repeats = atOnce.Load(dir / "FileList.dat");
        EXPECT_EQ(repeats, c.lines - seen.size()) << c.name;

        TrackList shown;
        shown.LoadEveryLine(dir / "FileList.dat");
        ASSERT_EQ(shown.Count(), c.lines) << c.name;
        EXPECT_TRUE(shown.Contains("/music/7.mp3")) << c.name;
        EXPECT_EQ(shown.Fingerprint(), atOnce.Fingerprint()) << c.name;
        EXPECT_EQ(shown.RowsBeforeARepeat(4096), std::min<size_t>(firstRepeat, 4096)) << c.name;
        std::atomic<size_t> progress = 0;
        TrackList::BuiltIndex built = shown.BuildIndex(&progress);
        EXPECT_EQ(progress.load(), firstRepeat) << c.name;
        EXPECT_EQ(shown.Count(), c.lines) << c.name;  // untouched until the index is taken
        EXPECT_EQ(shown.TakeIndex(std::move(built)), repeats) << c.name;
        EXPECT_FALSE(shown.IndexPending()) << c.name;
        ASSERT_EQ(LinesOf(shown), LinesOf(atOnce)) << c.name;
        EXPECT_EQ(shown.Fingerprint(), atOnce.Fingerprint()) << c.name;
        EXPECT_EQ(shown.Text(), atOnce.Text()) << c.name;

        // The index names each row as the list holds it: removals find their lines, and what
        // is left, and what comes again, agrees with the list loaded at once.
        for (TrackList* list : {&shown, &atOnce}) {
            list->RemoveRows({0, list->Count() / 3, list->Count() - 1});
            list->Remove(list->Count() / 2);
            EXPECT_FALSE(list->Add(std::string(list->Line(list->Count() / 4)))) << c.name;
            EXPECT_TRUE(list->Insert(1, "/music/new.mp3")) << c.name;
        }
        EXPECT_EQ(LinesOf(shown), LinesOf(atOnce)) << c.name;
        for (size_t line = 0; line < c.lines; line += 97) {
            const std::string path = "/music/" + std::to_string(c.pathOf(line)) + ".mp3";
            EXPECT_EQ(shown.Contains(path), atOnce.Contains(path)) << c.name << ": " << path;
        }
    }
}

// A change to a list whose index is pending takes the index first: the repeats go, and the
// change applies to the list as it then is.
TEST(TrackList, AChangeTakesAPendingIndexFirst) {
    TempDir dir;
    WriteBytes(dir / "FileList.dat", "/m/a\r\n/m/b\r\n/m/a\r\n/m/c\r\n");
    TrackList list;
    list.LoadEveryLine(dir / "FileList.dat");
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_FALSE(list.Add("/m/c"));
    EXPECT_FALSE(list.IndexPending());
    EXPECT_EQ(LinesOf(list), (Lines{"/m/a", "/m/b", "/m/c"}));
    list.LoadEveryLine(dir / "FileList.dat");
    list.Remove(2);
    EXPECT_EQ(LinesOf(list), (Lines{"/m/a", "/m/b"}));
    // A file that cannot be read leaves the list as it was.
    EXPECT_THROW(list.LoadEveryLine(dir / "missing.dat"), FileError);
    EXPECT_EQ(LinesOf(list), (Lines{"/m/a", "/m/b"}));
}

TEST(TrackList, SaveAfterLoadGivesTheSameBytes) {
    TempDir dir;
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "/home/u/Music/Artist " + std::to_string(i % 37) + "/" + std::to_string(i) +
                " \xe8\xed.mp3\r\n";
    WriteBytes(dir / "FileList.dat", text);
    TrackList list;
    EXPECT_EQ(list.Load(dir / "FileList.dat"), 0u);
    list.Save(dir / "FileList.dat");
    EXPECT_EQ(ReadBytes(dir / "FileList.dat"), text);
    // Saving, loading and saving again changes nothing either.
    TrackList again;
    again.Load(dir / "FileList.dat");
    again.Save(dir / "again.dat");
    EXPECT_EQ(ReadBytes(dir / "again.dat"), text);
}

TEST(TrackList, FailuresNameTheFileAndLeaveTheListAndTheFile) {
    TempDir dir;
    TrackList list;
    list.Add("/m/kept.mp3");
    for (const std::string& path : {dir / "missing.dat", dir.Path()}) {
        try {
            list.Load(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
        }
        EXPECT_EQ(LinesOf(list), Lines{"/m/kept.mp3"});
    }
    // A folder where the file should be: no write can replace it.
    std::filesystem::create_directory(dir / "FileList.dat");
    try {
        list.Save(dir / "FileList.dat");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + (dir / "FileList.dat"));
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir / "FileList.dat"));
}

// A save over the track list file writes only when it loses no line unseen: it writes over a
// file as the list last read or wrote it (what the list lacks of it, the user took out), and
// over one that holds nothing the list lacks; not over lines another writer added since the
// list read or wrote the file, nor over a file it never read that holds lines it lacks.
TEST(TrackListSave, WritesOnlyWhenNoLineIsLostUnseen) {
    struct Case {
        const char* name;
        std::optional<std::string> file;  // none: there is no file
        std::optional<Lines> known;       // the lines of the last load or save, if any
        Lines list;
        size_t fileLines;
        size_t lost;  // 0: saved
    };
    const Case cases[] = {
        {"no file", std::nullopt, std::nullopt, {"/m/a"}, 0, 0},
        {"an empty file", "", std::nullopt, {"/m/a"}, 0, 0},
        {"never read: a search's few tracks",
         "/m/1\r\n/m/2\r\n/m/3\r\n",
         std::nullopt,
         {"/m/new"},
         3,
         3},
        {"never read, but the list holds every line",
         "/m/1\n/m/2",
         std::nullopt,
         {"/m/2", "/m/x", "/m/1"},
         2,
         0},
        {"read and edited",
         "/m/1\r\n/m/2\r\n/m/3\r\n",
         Lines{"/m/1", "/m/2", "/m/3"},
         {"/m/3", "/m/4"},
         3,
         0},
        {"read, and written again by another program",
         "/m/1\n/m/2\n/m/1\n/m/3",
         Lines{"/m/1", "/m/2", "/m/3"},
         {"/m/2"},
         3,
         0},
        {"read and emptied", "/m/1\r\n", Lines{"/m/1"}, {}, 1, 0},
        {"a line added since it was read",
         "/m/1\r\n/m/2\r\n/m/other\r\n",
         Lines{"/m/1", "/m/2"},
         {"/m/1"},
         3,
         2},
        {"changed since, but nothing the list lacks",
         "/m/2\r\n",
         Lines{"/m/1", "/m/2"},
         {"/m/2", "/m/3"},
         1,
         0},
        {"a damaged line since",
         "/m/1\r\n" + std::string(64, '\0') + "\r\n",
         Lines{"/m/1"},
         {"/m/1"},
         2,
         1},
    };
    TempDir dir;
    const std::string path = dir / "FileList.dat";
    for (const Case& c : cases) {
        std::filesystem::remove(path);
        if (c.file)
            WriteBytes(path, *c.file);
        KnownTrackList known;
        if (c.known) {
            TrackList read;
            read.Append(*c.known);
            known.Remember(read);
        }
        TrackList list;
        list.Append(c.list);
        const TrackListSaveCheck check = SaveTrackListChecked(list, path, known);
        EXPECT_EQ(check.FileLines, c.fileLines) << c.name;
        EXPECT_EQ(check.Lost, c.lost) << c.name;
        EXPECT_EQ(check.Saved, c.lost == 0) << c.name;
        const std::string expected = c.lost == 0 ? list.Text() : *c.file;
        EXPECT_EQ(ReadBytes(path), expected) << c.name;
        // A replace writes the list whatever the file holds.
        ReplaceTrackList(list, path);
        EXPECT_EQ(ReadBytes(path), list.Text()) << c.name;
    }
    // A folder where the file should be holds no lines to lose, and cannot be written.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    TrackList list;
    list.Add("/m/a");
    try {
        SaveTrackListChecked(list, path, KnownTrackList());
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot create file " + path);
    }
}

// The lean read of a build against the track list on a big list with many repeats, paths
// that start one another and every line end: the same paths in the same order. A stop
// request ends the read with an empty list; a file that cannot be read is named.
TEST(TrackListFile, ReadsWhatTheTrackListReads) {
    TempDir dir;
    std::mt19937 random(7);
    const char* ends[] = {"\r\n", "\n", "\r", "\r\n"};
    std::string text;
    for (int i = 0; i < 300000; ++i) {
        const int n = int(random() % 200000);
        text += "/music/" + std::to_string(n % 97) + "/" + std::to_string(n) + ".mp3";
        if (n % 5 == 0)
            text += ".mp3";
        text += ends[random() % 4];
    }
    text += "/music/last.mp3";
    WriteBytes(dir / "FileList.dat", text);
    TrackList list;
    list.Load(dir / "FileList.dat");
    TrackListFile file;
    EXPECT_TRUE(file.Load(dir / "FileList.dat"));
    ASSERT_EQ(file.Count(), list.Count());
    EXPECT_EQ(file.Lines(), list.Lines());

    std::atomic<bool> stop{true};
    EXPECT_FALSE(file.Load(dir / "FileList.dat", &stop));
    EXPECT_TRUE(file.Empty());
    for (const std::string& path : {dir / "missing.dat", dir.Path()}) {
        try {
            file.Load(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
        }
        EXPECT_TRUE(file.Empty());
    }
}

// A big list is split into parts at line starts, each counted and indexed on a thread of its
// own. Wherever a part is cut (between the CR and the LF of a CR LF, after a lone CR, in an
// empty line, at the ends), it starts at the first line that starts there or after, and its
// line breaks count the lines that start in it.
TEST(TrackListFile, PartsStartWhereLinesStartAndCountTheirLines) {
    const std::string texts[] = {
        "a\r\nb\rc\n\nd\r\r\ne",
        "\r\n\r\n\n\r\r",
        "/m/1.mp3\r\n/m/2.mp3\n\r/m/3.mp3\r",
        "one line",
        "\n",
        "",
    };
    for (const std::string& text : texts) {
        std::vector<size_t> starts;  // where the whole text's lines start, one after another
        for (size_t p = 0; p < text.size();) {
            starts.push_back(p);
            p = size_t(LineEnd(text.data() + p, text.data() + text.size()) - text.data());
            p += p < text.size() && text[p] == '\r';
            p += p < text.size() && text[p] == '\n';
        }
        auto startFrom = [&](size_t at) { return LineStartFrom(text.data(), text.size(), at); };
        for (size_t at = 0; at <= text.size(); ++at) {
            const auto first = std::lower_bound(starts.begin(), starts.end(), at);
            EXPECT_EQ(startFrom(at), first == starts.end() ? text.size() : *first)
                << "[" << text << "] at " << at;
            for (size_t to = at; to <= text.size(); ++to) {
                const size_t begin = startFrom(at), end = std::max(begin, startFrom(to));
                const LineBreaks breaks = LineBreaksIn(text.data() + begin, text.data() + end);
                size_t lines = breaks.Feeds + breaks.LoneReturns;
                if (end == text.size() && end > begin && text.back() != '\n' && text.back() != '\r')
                    ++lines;  // the last line, without a break after it
                const size_t expected =
                    size_t(std::lower_bound(starts.begin(), starts.end(), end) -
                           std::lower_bound(starts.begin(), starts.end(), begin));
                EXPECT_EQ(lines, expected) << "[" << text << "] " << at << " to " << to;
            }
        }
    }
}

// Adding says what it did: a path already there (or twice in what is added) is left out and
// counted; a path that no line can hold is refused and not counted.
TEST(TrackList, AddingLeavesOutWhatIsThere) {
    TrackList list;
    EXPECT_TRUE(list.Add("/m/a.mp3"));
    EXPECT_FALSE(list.Add("/m/a.mp3"));
    EXPECT_TRUE(list.Insert(0, "/m/first.mp3"));
    EXPECT_FALSE(list.Insert(1, "/m/first.mp3"));
    EXPECT_TRUE(list.Insert(1, "/m/middle.mp3"));
    EXPECT_EQ(LinesOf(list), (Lines{"/m/first.mp3", "/m/middle.mp3", "/m/a.mp3"}));

    const Lines found = {"/m/b.mp3",     "/m/a.mp3",           "/m/c.mp3",        "/m/b.mp3",
                         "/m/first.mp3", "/m/line\nbreak.mp3", "/m/return\r.mp3", "/m/d.mp3"};
    const TrackList::Added added = list.Append(found);
    EXPECT_EQ(added.New, 3u);
    EXPECT_EQ(added.AlreadyThere, 3u);
    EXPECT_EQ(LinesOf(list), (Lines{"/m/first.mp3", "/m/middle.mp3", "/m/a.mp3", "/m/b.mp3",
                                    "/m/c.mp3", "/m/d.mp3"}));
    EXPECT_FALSE(list.Contains("/m/line\nbreak.mp3"));
    EXPECT_FALSE(list.Add("/m/line\nbreak.mp3"));

    // Adding after a load whose file had no final line break starts a line of its own.
    TrackList loaded;
    loaded.Assign("/m/x.mp3\n/m/y.mp3");
    EXPECT_TRUE(loaded.Add("/m/z.mp3"));
    EXPECT_FALSE(loaded.Add("/m/y.mp3"));
    EXPECT_EQ(loaded.Text(), "/m/x.mp3\r\n/m/y.mp3\r\n/m/z.mp3\r\n");
}

TEST(TrackList, RemovedPathsCanBeAddedAgain) {
    TrackList list;
    list.Assign("/m/a\r\n/m/b\r\n/m/c\r\n/m/d\r\n/m/e\r\n");
    list.Remove(1);
    EXPECT_FALSE(list.Contains("/m/b"));
    list.RemoveRows({3, 0, 3});  // any order, a row named twice counts once
    EXPECT_EQ(LinesOf(list), (Lines{"/m/c", "/m/d"}));
    for (const char* gone : {"/m/a", "/m/b", "/m/e"})
        EXPECT_FALSE(list.Contains(gone)) << gone;
    EXPECT_TRUE(list.Add("/m/b"));
    EXPECT_TRUE(list.Insert(0, "/m/e"));
    EXPECT_FALSE(list.Add("/m/d"));
    EXPECT_EQ(list.Text(), "/m/e\r\n/m/c\r\n/m/d\r\n/m/b\r\n");

    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Text(), "");
    EXPECT_TRUE(list.Add("/m/c"));
    EXPECT_EQ(LinesOf(list), Lines{"/m/c"});
}

// Removing most of a big list copies what is left into a new buffer: every line, its order and
// the index of what the list holds come through whole.
TEST(TrackList, ManyRemovalsCompactTheBuffer) {
    TrackList list;
    Lines all;
    for (int i = 0; i < 60000; ++i)
        all.push_back("/home/u/Music/Some artist/Some album/" + std::to_string(i) + ".mp3");
    list.Append(all);
    std::vector<size_t> rows;
    Lines kept;
    for (size_t row = 0; row < all.size(); ++row) {
        if (row % 10 == 3)
            kept.push_back(all[row]);
        else
            rows.push_back(row);
    }
    // Removed in steps, so that the buffer is compacted along the way.
    for (size_t from = 0; from < rows.size(); from += 9000) {
        std::vector<size_t> step;
        for (size_t i = std::min(rows.size(), from + 9000); i-- > from;)
            step.push_back(rows[i] - from);
        list.RemoveRows(step);
    }
    EXPECT_EQ(LinesOf(list), kept);
    for (size_t row = 0; row < all.size(); ++row)
        ASSERT_EQ(list.Contains(all[row]), row % 10 == 3) << row;
    EXPECT_TRUE(list.Add(all[0]));
    EXPECT_FALSE(list.Add(kept.back()));
    kept.push_back(all[0]);
    std::string text;
    for (const std::string& line : kept)
        text += line + "\r\n";
    EXPECT_EQ(list.Text(), text);
}

// A line's length is kept beside its place up to 16 MiB; longer lines' lengths are kept apart,
// also through the copy of what is left once most of the buffer was removed.
TEST(TrackList, LinesOfSixteenMebibytesAndMore) {
    const std::string longLine = "/m/" + std::string((size_t(1) << 24) + 5, 'x');
    const std::string exact = "/n/" + std::string((size_t(1) << 24) - 4, 'y');
    TrackList list;
    EXPECT_EQ(list.Assign("/m/a\r\n" + longLine + "\n" + exact + "\r/m/b"), 0u);
    ASSERT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.Line(1), longLine);
    EXPECT_EQ(list.Line(2), exact);
    EXPECT_EQ(list.Line(3), "/m/b");
    EXPECT_TRUE(list.Contains(longLine));
    EXPECT_FALSE(list.Add(exact));
    const std::string added = longLine + "z";
    EXPECT_TRUE(list.Insert(1, added));
    EXPECT_EQ(list.Line(1), added);
    list.Remove(2);
    EXPECT_FALSE(list.Contains(longLine));
    EXPECT_EQ(list.Text(), "/m/a\r\n" + added + "\r\n" + exact + "\r\n/m/b\r\n");
    list.Remove(2);
    list.Remove(0);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Line(0), added);
    EXPECT_EQ(list.Line(1), "/m/b");
    EXPECT_TRUE(list.Contains(added));
    EXPECT_EQ(list.Text(), added + "\r\n/m/b\r\n");
}

// Additions and removals in any mix agree with a plain list and set kept beside them.
TEST(TrackList, AgreesWithAPlainListThroughAnyEdits) {
    std::mt19937 random(19);
    TrackList list;
    Lines plain;
    std::set<std::string> held;
    // Few distinct paths, so that the same one comes back often and probe runs get long.
    auto somePath = [&random] { return "/m/" + std::to_string(random() % 400); };
    for (int step = 0; step < 20000; ++step) {
        const unsigned what = random() % 10;
        if (what < 5) {
            const std::string path = somePath();
            const size_t row = plain.empty() ? 0 : random() % (plain.size() + 1);
            const bool fresh = !held.count(path);
            ASSERT_EQ(list.Insert(row, path), fresh) << step;
            if (fresh) {
                plain.insert(plain.begin() + std::ptrdiff_t(row), path);
                held.insert(path);
            }
        } else if (what == 8 && plain.size() > 3) {
            // Several rows at once, named in any order.
            std::vector<size_t> rows = {random() % plain.size(), random() % plain.size(),
                                        random() % plain.size()};
            list.RemoveRows(rows);
            std::sort(rows.begin(), rows.end());
            rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
            for (size_t i = rows.size(); i-- > 0;) {
                held.erase(plain[rows[i]]);
                plain.erase(plain.begin() + std::ptrdiff_t(rows[i]));
            }
        } else if (what < 9 && !plain.empty()) {
            const size_t row = random() % plain.size();
            list.Remove(row);
            held.erase(plain[row]);
            plain.erase(plain.begin() + std::ptrdiff_t(row));
        } else {
            const std::string path = somePath();
            ASSERT_EQ(list.Contains(path), held.count(path) == 1) << step;
        }
        ASSERT_EQ(list.Count(), plain.size()) << step;
    }
    EXPECT_EQ(LinesOf(list), plain);
    for (int i = 0; i < 400; ++i) {
        const std::string path = "/m/" + std::to_string(i);
        EXPECT_EQ(list.Contains(path), held.count(path) == 1) << path;
    }
}

}  // namespace
