// What the worst files cost: music files built to make tag and length readers recurse, walk or
// allocate without end (frames and boxes nested 100,000 deep, tens of megabytes of empty boxes,
// blocks, frames, fields, pages and records, a tag unsynchronised as a whole, a cover of 64 MB).
// Each file's tags (ReadTrackTags) and its length (GetTrackLength) are read once, each in a
// process of its own started for it (this program again, with --one), as a build meets them:
// wall and processor time, and the peak resident memory above what the process held before.
// Goal: at most about 1 s and 64 MB beyond the file's own size for any file.
// bench_tag_bounds [--quick] (KORVALEN_BENCH_QUICK too: files of a tenth the size, for CI)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/AudioBytes.h"
#include "support/TagBytes.h"
#include "tracks/TrackLength.h"
#include "tracks/TrackTags.h"

namespace {

// Makes one music file after another, has each read in child processes and prints a Markdown table
// row of what the reads cost. main takes the makers from Files, writes each result to a temporary
// folder and calls Run on it for the tags and again for the length. Run starts this same program
// with --one, which leads straight to MeasureOne, and the line printed there comes back through a
// pipe. MeasureOne and the cell lambda in main share that line's layout, so they must change
// together.
double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The field counts only at the start of a line, and its colon belongs in the name passed. atol
// skips the blanks after it and stops before the unit: "VmRSS: 5120 kB" gives 5120. A field that
// is not found gives 0.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

// In the process started for one file: reads it and prints wall ms, CPU ms and peak MB above
// the start, and what it read.
int MeasureOne(const std::string& what, const std::string& path) {
    const long before = StatusKb("VmRSS:");
    const double wall = Seconds(CLOCK_MONOTONIC), cpu = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    std::string read;
    if (what == "tags") {
        std::optional<TrackTags> tags = ReadTrackTags(path);
        read = tags ? "\"" + tags->Artist + " - " + tags->Title + "\"" : "none";
    } else {
        read = std::to_string(GetTrackLength(path)) + " ms";
    }
    std::printf("%.1f %.1f %.1f %s\n", (Seconds(CLOCK_MONOTONIC) - wall) * 1e3,
                (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) * 1e3,
                double(StatusKb("VmHWM:") - before) / 1024.0, read.c_str());
    return 0;
}

// Returns the child's output without its trailing newlines, or a text beginning with IMPOSSIBLE
// when the fork failed or the child did not exit with 0. Such a text has no leading numbers, so
// main shows it in the table as it stands.
std::string Run(const std::string& self, const std::string& what, const std::string& path) {
    int ends[2];
    if (pipe(ends) != 0)
        return "";
    const pid_t child = fork();
    if (child < 0) {
        close(ends[0]);
        close(ends[1]);
        return "IMPOSSIBLE: no process could be started";
    }
    if (child == 0) {
        dup2(ends[1], 1);
        close(ends[0]);
        // The started program gets a fresh address space, so the file content main still holds
        // does not count in the child's peak.
        execl(self.c_str(), self.c_str(), "--one", what.c_str(), path.c_str(), nullptr);
        _exit(127);
    }
    // While the parent keeps a write end open, read never reports the end of the output and the
    // loop below would hang.
    close(ends[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "IMPOSSIBLE: the reader did not end by itself";
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// The size counts the frames alone, without the ten bytes of header. The braces make a string of
// exactly three characters, so the zero between version and flags is kept.
std::string Tag(int version, const std::string& frames, char flags = 0) {
    return "ID3" + std::string{char(version), '\0', flags} + SyncSafe(uint32_t(frames.size())) +
           frames;
}
std::string Titled() {
    return Id3TextFrame("TIT2", "Title") + Id3TextFrame("TPE1", "Artist");
}
std::string Audio() {
    return SilentMpegFrames(1, 3, 44100, false, std::vector<int>(40, 128));
}
// Adds whole units, so the result may pass the size by less than one unit, which the reserve
// allows for. An empty unit would keep the loop from ending.
std::string Repeated(const std::string& unit, size_t bytes) {
    std::string out;
    out.reserve(bytes + unit.size());
    while (out.size() < bytes)
        out += unit;
    return out;
}
std::string Mp4Items() {
    return Mp4TextItem(kMp4Title, "Title") + Mp4TextItem(kMp4Artist, "Artist");
}

std::string Comment(const std::string& fields, uint32_t count) {
    return Le32(0) + Le32(count) + fields;
}
std::string Field(const std::string& text) {
    return Le32(uint32_t(text.size())) + text;
}

// An Ogg page of one segment (no checksum: the tag reader does not check it).
std::string OggPage(uint8_t flags, const std::string& segment) {
    // The segment's length goes into one byte, so a segment may have at most 255 bytes.
    return "OggS" + std::string(1, '\0') + char(flags) + std::string(8, '\0') + Le32(7) + Le32(0) +
           Le32(0) + char(1) + char(segment.size()) + segment;
}

struct Hostile {
    // Has to begin with MP3, M4A, FLAC or Ogg for main to choose that extension; any other start
    // gives .wma.
    const char* name;
    std::function<std::string(size_t)> make;  // the file, about the size given
};

const std::vector<Hostile>& Files() {
    static const std::vector<Hostile> files = {
        {"MP3, ID3v2 chapter frames nested 100,000 deep",
         [](size_t) { return Tag(4, Titled() + NestedChapterFrames(100'000)) + Audio(); }},
        {"MP3, an ID3v2 tag of frames of one byte",
         [](size_t bytes) {
             return Tag(4, Repeated(Id3v2Frame(4, "TXXX", "x"), bytes) + Titled()) + Audio();
         }},
        {"MP3, an ID3v2.3 tag unsynchronised as a whole",
         [](size_t bytes) {
             // Frames of bytes 0xFF, each of which the writer followed by a 0x00.
             const std::string frame =
                 "TXXX" + Be32(0xFFFF) + std::string(2, '\0') + std::string(0xFFFF, '\xFF');
             // Half the size is enough, as almost every byte gets a zero beside it below. The
             // title's size of 6 is an encoding byte and five letters; the three zeros are two
             // flag bytes and that encoding byte.
             std::string tag =
                 Repeated(frame, bytes / 2) + "TIT2" + Be32(6) + std::string(3, '\0') + "Title";
             std::string unsynchronised;
             unsynchronised.reserve(tag.size() * 2);
             for (size_t i = 0; i < tag.size(); ++i) {
                 unsynchronised += tag[i];
                 // A zero goes in after 0xFF where the tag ends or the next byte is 0 or at least
                 // 0xE0: FF FF 54 becomes FF 00 FF 54.
                 if (uint8_t(tag[i]) == 0xFF &&
                     (i + 1 == tag.size() || tag[i + 1] == 0 || uint8_t(tag[i + 1]) >= 0xE0))
                     unsynchronised += '\0';
             }
             return Tag(3, unsynchronised, '\x80') + Audio();
         }},
        {"MP3, a cover of the size given",
         [](size_t bytes) { return Tag(4, Titled() + CoverPicture(4, bytes)) + Audio(); }},
        {"M4A, 100,000 nested boxes",
         [](size_t) { return Mp4WithItems(Mp4Items(), NestedBoxes("trak", 100'000)); }},
        {"M4A, empty boxes after the movie",
         [](size_t bytes) {
             return Mp4WithItems(Mp4Items(), "", "", Repeated(Be32(8) + "free", bytes));
         }},
        {"M4A, an item list of empty items",
         [](size_t bytes) { return Mp4WithItems(Repeated(Be32(8) + "free", bytes) + Mp4Items()); }},
        {"FLAC, empty padding blocks",
         [](size_t bytes) {
             // Four bytes make a block of type 1 and length 0, so 80 MB holds 20,971,520 of them
             // before the comment. The explicit 4 keeps the zero bytes, at which a plain literal
             // would end.
             return FlacWith(Repeated(std::string("\x01\0\0\0", 4), bytes) +
                             FlacBlock(4, Comment(Field("TITLE=Title"), 1), true));
         }},
        {"FLAC, empty seek tables after the comment",
         [](size_t bytes) {
             return FlacWith(FlacBlock(4, Comment(Field("TITLE=Title"), 1)) +
                             Repeated(std::string("\x03\0\0\0", 4), bytes) +
                             FlacBlock(1, "", true));
         }},
        {"FLAC, a Vorbis comment of 16 MB of empty fields",
         [](size_t bytes) {
             // A FLAC block's length has 24 bits, at most 16,777,215. The cap gives 4,194,288
             // fields of four bytes, and with the 8 bytes Comment puts in front the block comes to
             // 16,777,160.
             const size_t fields = std::min<size_t>(bytes, (16 << 20) - 64) / 4;
             return FlacWith(
                 FlacBlock(4, Comment(std::string(fields * 4, '\0'), uint32_t(fields)), true));
         }},
        {"Ogg, a comment packet continued over every page",
         [](size_t bytes) {
             const std::string head = "\x01vorbis" + std::string(23, '\0');
             // A segment of 255 bytes means that the packet goes on, so it ends on none of these
             // pages. At 283 bytes a page, 80 MB holds about 296,000.
             return OggPage(2, head) + Repeated(OggPage(1, std::string(255, 'x')), bytes);
         }},
        {"WMA, a header of empty attributes (63 MB at most: a larger one is not read)",
         [](size_t bytes) {
             bytes = std::min<size_t>(bytes, 63 << 20);
             const std::string attributes = EmptyAsfAttributes();
             // Of the five lengths only the title's is not 0: five letters and a closing zero, at
             // two bytes each, make 12.
             std::string objects = AsfObject(kAsfContentDescription,
                                             Le16(12) + Le16(0) + Le16(0) + Le16(0) + Le16(0) +
                                                 std::string("T\0i\0t\0l\0e\0\0\0", 12));
             // Starts at 1 for the content description, so that it equals the number of objects
             // when the loop ends.
             uint32_t count = 1;
             for (; objects.size() < bytes; ++count)
                 objects += attributes;
             return AsfHeaderOf(objects, count);
         }},
    };
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--one")
        return MeasureOne(argv[2], argv[3]);
    const bool quick = std::getenv("KORVALEN_BENCH_QUICK") != nullptr ||
                       (argc > 1 && std::string(argv[1]) == "--quick");
    const size_t bytes = size_t(quick ? 8 : 80) << 20;
    // The system's absolute path, not argv[0], which may be a bare name that execl would not look
    // up in PATH.
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const char* temp = std::getenv("TMPDIR");
    const std::string folder = std::string(temp && *temp ? temp : "/tmp") +
                               "/korvalen-bench-tags-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    std::printf(
        "| file (%zu MB where a size is given), each read in a fresh process | size | tags: wall / "
        "CPU / peak | what the tags give | length: wall / CPU / peak | the length |\n",
        bytes >> 20);
    std::printf("|---|---|---|---|---|---|\n");
    int index = 0;
    for (const Hostile& file : Files()) {
        std::string name = folder + "/" + std::to_string(index++);
        const std::string what = file.name;
        name += what.rfind("MP3", 0) == 0    ? ".mp3"
                : what.rfind("M4A", 0) == 0  ? ".m4a"
                : what.rfind("FLAC", 0) == 0 ? ".flac"
                : what.rfind("Ogg", 0) == 0  ? ".ogg"
                                             : ".wma";
        const std::string content = file.make(bytes);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a child opens it.
        std::ofstream(name, std::ios::binary) << content;
        // Turns a line from MeasureOne into the text of a table cell and puts what follows the
        // three numbers into read. A line with fewer than three numbers is returned unchanged and
        // read stays empty.
        auto cell = [](const std::string& out, std::string& read) {
            double wall = 0, cpu = 0, peak = 0;
            char rest[512] = {};
            if (std::sscanf(out.c_str(), "%lf %lf %lf %511[^\n]", &wall, &cpu, &peak, rest) < 3)
                return out;
            read = rest;
            char text[128];
            std::snprintf(text, sizeof text, "%.1f ms / %.1f ms / %.1f MB", wall, cpu, peak);
            return std::string(text);
        };
        std::string tagsRead, lengthRead;
        const std::string tags = cell(Run(self, "tags", name), tagsRead);
        const std::string length = cell(Run(self, "length", name), lengthRead);
        std::printf("| %s | %.1f MB | %s | %s | %s | %s |\n", file.name,
                    double(content.size()) / (1 << 20), tags.c_str(), tagsRead.c_str(),
                    length.c_str(), lengthRead.c_str());
        std::fflush(stdout);
        std::filesystem::remove(name);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
