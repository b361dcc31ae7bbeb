// The track index: how fast it is filled from tagged MP3 and FLAC files on four cores, how
// long a filtered draw of 100 tracks from an indexed list of a million takes and what memory it
// needs (korvalen-cli build --where, a fresh process, as a script runs it), and how long the
// count of a query takes, as the builder's Options show it while it is typed.
// Goals: at least 5,000 files/s on 4 cores; the draw within 1 s and 1.5 x the list file in
// memory; a count within 200 ms.
// bench_track_index [--quick] (KORVALEN_BENCH_QUICK too: 400 files and 20,000 lines, for CI)
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "files/TextLines.h"
#include "index/IndexFill.h"
#include "index/TrackIndex.h"
#include "tracklist/TrackListFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds its own test data in a temporary folder and prints three Markdown tables: filling an
// index, drawing through korvalen-cli and counting matches. FillTable works on real encoded files
// in one subfolder, with a forked child for each thread count. DrawTable has MakeIndexedList write
// a large list and its index into another subfolder, then times the command line program on it
// through TimeCli. CountTable reads that same list and index inside this process, so it has to run
// after DrawTable and with the same folder. Repeated timings are reduced to their median.
double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

bool Run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Tagged files as encoders write them, copied into folders of 100: a tenth FLAC.
std::vector<std::string> MakeTaggedFiles(const std::string& dir, int count) {
    // Joined by &&, so a missing or failing encoder fails the whole command and the caller gets an
    // empty list. The cd holds only in the shell started for it, so this program's own directory,
    // and with it a relative path to korvalen-cli, stays valid.
    const std::string make =
        "cd '" + dir +
        "' && sox -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 2>/dev/null && "
        "lame --silent --ta 'Antonín Dvořák' --tt Largo --tl 'Symphony No. 9' --ty 1893 "
        "--tn 2/4 --tg Classical --tv TPE2=Orchestra --tv TXXX=FMPS_Rating=0.8 tone.wav t.mp3 && "
        "flac -s --tag=ARTIST='Miles Davis' --tag=TITLE='So What' --tag=ALBUM='Kind of Blue' "
        "--tag=GENRE=Jazz --tag=DATE=1959 --tag=TRACKNUMBER=1 --tag=RATING=80 -o t.flac tone.wav";
    if (!Run(make))
        return {};
    std::vector<std::string> files;
    // Only two files were encoded; the rest are copies. File 250, for example, becomes
    // music/2/250.flac, being divisible by ten. copy_file throws if the target exists, so the
    // folder has to be new.
    for (int i = 0; i < count; ++i) {
        const std::string folder = dir + "music/" + std::to_string(i / 100) + "/";
        std::filesystem::create_directories(folder);
        const bool flac = i % 10 == 0;
        files.push_back(folder + std::to_string(i) + (flac ? ".flac" : ".mp3"));
        std::filesystem::copy_file(dir + (flac ? "t.flac" : "t.mp3"), files.back());
    }
    return files;
}

// The fill on four cores (a process kept to them), with the files in the system's cache.
void FillTable(const std::string& dir, int count) {
    const std::vector<std::string> files = MakeTaggedFiles(dir, count);
    if (files.empty()) {
        std::printf("no encoders: the fill is not measured\n");
        return;
    }
    SaveLinesToFile(dir + "FileList.dat", files);
    std::printf(
        "| fill of %d tagged files (9 in 10 MP3, 1 FLAC), warm cache | threads | "
        "wall s | files/s |\n|---|---|---|---|\n",
        count);
    for (unsigned threads : {1u, 4u}) {
        // Without this the run on four threads would start from the index that the run on one
        // thread left.
        std::filesystem::remove(dir + kTrackIndexFileName);
        // The child flushes its own copy of the output buffer, so text still pending at the fork
        // would be printed twice.
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            cpu_set_t cores;
            CPU_ZERO(&cores);
            for (unsigned core = 0; core < threads; ++core)
                CPU_SET(core, &cores);
            // Set before FillIndex is called, because threads inherit the mask of the thread that
            // starts them. It is done in the child, so the limit ends with it and the later tables
            // run without it.
            sched_setaffinity(0, sizeof cores, &cores);
            TrackListFile list;
            list.Load(dir + "FileList.dat");
            TrackIndex index(dir + kTrackIndexFileName);
            IndexProgress progress;
            std::atomic<bool> stop{false};
            // The clock starts after the list is loaded and the index object made, so the files
            // per second are those of FillIndex alone.
            const Clock::time_point start = Clock::now();
            const IndexSummary summary = FillIndex(index, list, FillScope::Whole, progress, stop,
                                                   dir + "FileList.dat", threads);
            const double ms = MsSince(start);
            std::printf("| %s | %u | %.2f | %.0f |\n", threads == 1 ? "one core" : "four cores",
                        threads, ms / 1000, double(summary.Read) / ms * 1000);
            std::fflush(stdout);
            _exit(summary.Read == count ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
    }
}

// A list of lines of paths about 90 bytes long, indexed with tags made up for them (one in ten
// jazz, years spread over 1950 to 2019); the matching files of the draw's query exist.
void MakeIndexedList(const std::string& dir, int lines) {
    std::vector<std::string> paths;
    std::map<std::string, TrackFacts> facts;
    for (int i = 0; i < lines; ++i) {
        const int artist = i / 120, album = i / 12;
        paths.push_back(dir + "library/Artist " + std::to_string(artist) + "/Album " +
                        std::to_string(album) + " (" + std::to_string(1950 + album % 70) + ")/" +
                        std::to_string(i % 12 + 1) + " Some Title " + std::to_string(i) + ".mp3");
    }
    SaveLinesToFile(dir + "FileList.dat", paths);
    TrackListFile list;
    list.Load(dir + "FileList.dat");
    TrackIndex index(dir + kTrackIndexFileName);
    IndexProgress progress;
    std::atomic<bool> stop{false};
    FillIndex(index, list, FillScope::Missing, progress, stop, dir + "FileList.dat", 4,
              [&](const std::string& path) {
                  // The line number is recovered from the path: after the last space stands
                  // "4242.mp3", and stoul stops at the dot. No file is opened, and only local
                  // values are touched, so the order of the calls and the thread they come on do
                  // not matter.
                  const size_t number = std::stoul(path.substr(path.rfind(' ') + 1));
                  const int album = int(number / 12);
                  TrackFacts f;
                  f.Stamp = {1, 1};
                  // Lengths run from 3:00 to 4:36 in steps of a second, so a limit of 4:00 splits
                  // the tracks.
                  f.LengthMs = 180'000 + int64_t(number % 97) * 1000;
                  f.Tags.Artist = "Artist " + std::to_string(number / 120);
                  f.Tags.Album = "Album " + std::to_string(album);
                  f.Tags.Title = "Some Title " + std::to_string(number);
                  // Jazz albums have numbers divisible by ten, so their years are only 1950, 1960
                  // and so on up to 2010. In a million lines, jazz from 1990 to 1999 is therefore
                  // the 1,190 albums where album % 70 is 40, or 14,280 tracks.
                  f.Tags.Genre = album % 10 == 0 ? "Jazz" : album % 10 == 1 ? "Rock" : "Pop";
                  f.Tags.Year = 1950 + album % 70;
                  f.Tags.Track = int(number % 12 + 1);
                  // Every sixth track stays without a rating; the others get 20 to 100 in steps of
                  // 20.
                  if (number % 6)
                      f.Tags.Rating = int(number % 6) * 20;
                  f.Kind = "mpeg";
                  return std::optional(f);
              });
    // The files a draw of the query may take.
    for (int album = 0; album * 12 < lines; ++album)
        if (album % 10 == 0 && 1950 + album % 70 >= 1990)
            for (int track = album * 12; track < std::min(lines, album * 12 + 12); ++track) {
                // Only jazz albums from 1990 on get here, which covers both --where queries in
                // DrawTable. A query that reaches other albums needs this condition widened. The
                // inner loop's limit keeps a last album of fewer than twelve tracks within the
                // list.
                std::filesystem::create_directories(
                    std::filesystem::path(paths[size_t(track)]).parent_path());
                // Opening for writing is enough to create the file, which stays empty.
                std::FILE* file = std::fopen(paths[size_t(track)].c_str(), "wb");
                if (file)
                    std::fclose(file);
            }
}

// korvalen-cli in a process of its own, started by /usr/bin/time (a small process, so that the
// peak is korvalen-cli's own): wall ms and peak resident MB.
std::pair<double, double> TimeCli(const std::string& dir, const std::string& cli,
                                  const std::vector<std::string>& args) {
    // The peak in KB goes to a file of its own, apart from the program's error output, which is
    // thrown away. Each argument is put in single quotes for the shell, so none may contain one.
    std::string command = "/usr/bin/time -f %M -o '" + dir + "peak.txt' '" + cli + "'";
    for (const std::string& arg : args)
        ((command += " '") += arg) += "'";
    command += " 2>/dev/null";
    const Clock::time_point start = Clock::now();
    // A failed run gives -1 for both values, which then enter the median like any other.
    if (!Run(command))
        return {-1, -1};
    const double ms = MsSince(start);
    std::FILE* peak = std::fopen((dir + "peak.txt").c_str(), "r");
    long kb = -1;
    if (peak) {
        if (std::fscanf(peak, "%ld", &kb) != 1)
            kb = -1;
        std::fclose(peak);
    }
    return {ms, double(kb) / 1024};
}

// Sorts its own copy, so the caller's order is kept. The list must not be empty; of five values it
// takes the third, and of an even number the upper of the middle two.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void DrawTable(const std::string& dir, const std::string& cli, int lines) {
    MakeIndexedList(dir, lines);
    const double listMb = double(std::filesystem::file_size(dir + "FileList.dat")) / 1048576;
    std::printf(
        "\n| %d lines (%.1f MB), korvalen-cli build -n 100, fresh processes, median of "
        "5 | wall ms | peak MB | peak / list file |\n|---|---|---|---|\n",
        lines, listMb);
    const std::vector<std::pair<const char*, std::vector<std::string>>> runs = {
        {"plain draw (no index)", {}},
        {"--where 'genre:jazz year:1990..1999'", {"--where", "genre:jazz year:1990..1999"}},
        {"--where 'genre:jazz year:1990..'  --per artist",
         {"--where", "genre:jazz year:1990..", "--per", "artist"}},
    };
    for (const auto& [name, extra] : runs) {
        std::vector<double> walls, peaks;
        // The round is also the seed, so the five draws use different seeds while each query is
        // measured with the same five.
        for (int round = 0; round < 5; ++round) {
            std::vector<std::string> args = {"build",
                                             "-n",
                                             "100",
                                             "--seed",
                                             std::to_string(round),
                                             "-l",
                                             dir + "FileList.dat",
                                             "-o",
                                             dir + "out.m3u"};
            args.insert(args.end(), extra.begin(), extra.end());
            const auto [wall, peak] = TimeCli(dir, cli, args);
            walls.push_back(wall);
            peaks.push_back(peak);
        }
        std::printf("| %s | %.0f | %.1f | %.2f |\n", name, Median(walls), Median(peaks),
                    Median(peaks) / listMb);
    }
}

void CountTable(const std::string& dir, int lines) {
    const double indexMb = double(std::filesystem::file_size(dir + kTrackIndexFileName)) / 1048576;
    std::printf(
        "\n| the Options' count over %d indexed tracks (index %.0f MB), median of 5 | "
        "matching | ms |\n|---|---|---|\n",
        lines, indexMb);
    // The queries reach from a single letter found in every title to a path with an open bracket,
    // which tells "Album 7 (" from "Album 70 (".
    for (const char* query :
         {"genre:jazz", "artist:\"artist 42\"", "year:1990..1999 rating:4..",
          "-genre:pop length:..4:00", "path:live", "path:\"album 7 (\"", "title 4242", "s",
          "some title 42", "genre:jazz title 42", "-genre:pop 4242"}) {
        std::vector<double> times;
        int64_t matching = 0;
        for (int round = 0; round < 5; ++round) {
            const Clock::time_point start = Clock::now();
            // The call gets only the list's path, so any loading it does counts in the time. The
            // number of matches kept is that of the last round.
            matching = CountMatching(dir + "FileList.dat", query).Matching;
            times.push_back(MsSince(start));
        }
        std::printf("| `%s` | %lld | %.0f |\n", query, static_cast<long long>(matching),
                    Median(times));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = std::getenv("KORVALEN_BENCH_QUICK") != nullptr ||
                       (argc > 1 && std::strcmp(argv[1], "--quick") == 0);
    // mkdtemp writes the name it chose over the X's, so this has to be an array and not a pointer
    // to a literal.
    char folder[] = "/tmp/korvalen-bench-index-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    // The functions above append file names directly, so every folder passed to them has to end in
    // a slash.
    const std::string dir = std::string(folder) + "/";
    const std::string cli = std::filesystem::path(argv[0]).parent_path() / "korvalen-cli";
    std::filesystem::create_directories(dir + "fill");
    FillTable(dir + "fill/", quick ? 400 : 20'000);
    // A folder apart from the fill's, because both parts use the same names for their list and
    // index.
    std::filesystem::create_directories(dir + "draw");
    const int lines = quick ? 20'000 : 1'000'000;
    DrawTable(dir + "draw/", cli, lines);
    CountTable(dir + "draw/", lines);
    std::filesystem::remove_all(dir);
    return 0;
}
