// Walking a tree of about 200,000 files in 20,000 folders: find, fd, a bare readdir loop (the
// limit of this machine), the core scanner (in a Czech collation and with no language) and a
// whole search through the search window, all on the same tree in the same run, plus the
// longest time the window's thread was blocked.
//
// The commands a user would run (korvalen-cli scan, find, fd, and the bare loop as a program)
// are measured as processes of their own: time, processor time and peak memory, warm, and cold
// (the caches dropped before each run) when the benchmark may drop them (root). Cold, they walk
// this tree and one of 2,000,000 files, kept to two, to four and to all of the cores this
// benchmark may use; fd and the bare loop then run a thread a core, as the scanner reads ahead.
//
//   bench_scan_tree [TREE_FOLDER]   (default: $TMPDIR/korvalen-bench-tree, made on first use;
//                                    with KORVALEN_BENCH_QUICK set, a tree of 4,000 files; the
//                                    big tree is $TMPDIR/korvalen-bench-tree-2m)
// With KORVALEN_BENCH_TWO_CORES set (bench/run.sh's run on two cores) the cold walks, which
// choose their cores themselves, are left out.
#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BareWalk.h"
#include "platform/ScriptedPlatform.h"
#include "scan/FolderScanner.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"
#include "ui/ProgramState.h"

namespace {

constexpr int kRuns = 5;
const SearchKinds kAllKinds{SearchKind::Mpeg, SearchKind::Wav, SearchKind::Wma, SearchKind::Mid,
                            SearchKind::Cda};

void Touch(const std::string& path) {
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
        std::fclose(file);
}

// 20 x 10 x 100 leaf folders of 10 entries each: one music file in mixed case (10 %), decoys
// such as x.mp3.txt, pictures, and now and then a hidden file or a hidden folder of music.
void MakeTree(const std::string& root, int artists, int discs) {
    static const char* kMusic[] = {".mp3", ".MP3", ".Mp2", ".mp1", ".wav", ".WMA", ".mid", ".cda"};
    static const char* kOther[] = {".mp3.txt", ".jpg", ".nfo", ".m3u", ".MPEG",
                                   ".ogg",     ".txt", ".mp4", ".flac"};
    int serial = 0;
    for (int a = 0; a < artists; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < discs; ++c) {
                std::string dir = root + "Artist " + std::to_string(a) + "/Album " +
                                  std::to_string(b) + "/Disc " + std::to_string(c) + "/";
                std::filesystem::create_directories(dir);
                ++serial;
                Touch(dir + "01 Track" + kMusic[serial % 8]);
                for (int i = 0; i < 9; ++i) {
                    std::string name = std::to_string(i + 2) + " Other" + kOther[(serial + i) % 9];
                    if (i == 8 && serial % 7 == 0)
                        name = ".hidden.mp3";
                    Touch(dir + name);
                }
                if (serial % 500 == 0) {
                    std::filesystem::create_directories(dir + ".cache");
                    Touch(dir + ".cache/skipped.mp3");
                }
            }
        }
    }
    Touch(root + ".complete");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ProcessorSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct TurnRun {
    std::pair<double, long> wall;  // median wall seconds and the last count
    double cpu;                    // median processor seconds
};

// Runs walks in turn, 2 * rounds + 1 times each after a warm-up of each, so that a change in the
// machine's load falls on all alike.
std::vector<TurnRun> MeasureInTurn(const std::vector<std::function<long()>>& walks, int rounds) {
    std::vector<TurnRun> runs(walks.size());
    std::vector<std::vector<double>> wall(walks.size()), cpu(walks.size());
    for (size_t which = 0; which < walks.size(); ++which)
        runs[which].wall.second = walks[which]();
    for (int i = 0; i < 2 * rounds + 1; ++i) {
        for (size_t which = 0; which < walks.size(); ++which) {
            const double cpuStart = ProcessorSeconds();
            const auto start = std::chrono::steady_clock::now();
            runs[which].wall.second = walks[which]();
            wall[which].push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cpu[which].push_back(ProcessorSeconds() - cpuStart);
        }
    }
    for (size_t which = 0; which < walks.size(); ++which) {
        runs[which].wall.first = Median(wall[which]);
        runs[which].cpu = Median(cpu[which]);
    }
    return runs;
}

// The scanner in the collation of locale; quick keys off as for names outside ASCII, whose keys
// all come from ICU.
long CoreScan(const std::string& root, const char* locale, bool quickKeys = true) {
    FolderScanner::Events events;
    std::vector<std::string> found;
    events.FileFound = [&found](const std::string& file) { found.push_back(file); };
    NameOrder order = NameOrder::ForLocale(locale);
    if (!quickKeys)
        order.DisableQuickKeys();
    FolderScanner scanner(kAllKinds, std::move(events), nullptr, std::move(order));
    scanner.ScanRoot(root);
    return static_cast<long>(scanner.FoundCount());
}

struct WindowRun {
    double seconds;
    long found;
    double longestBlockMs;
};

WindowRun WindowSearch(TFrmSearchFile& window, const std::string& root) {
    window.FileList()->Clear();
    window.findChild<QLineEdit*>(QStringLiteral("ed_PathSearch"))
        ->setText(QString::fromStdString(root));
    // A timer that should tick every millisecond: the longest gap between two ticks is the
    // longest time the thread could not handle events.
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QElapsedTimer clock;
    clock.start();
    window.findChild<QPushButton*>(QStringLiteral("btn_Search"))->click();
    sinceTick.start();
    ticker.start();
    while (window.SearchThread)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    double seconds = clock.nsecsElapsed() / 1e9;
    ticker.stop();
    return {seconds, window.FileList()->Count(), longest};
}

// A walk in a process of its own: what a user's command costs, measured from outside.
struct ChildRun {
    double wall = 0;
    double cpu = 0;     // the child's user and system time
    double peakMb = 0;  // its peak resident size
    long lines = 0;     // lines it wrote (read from its output as it came)
};

// The small program beside this one that starts a command and reports its peak memory.
std::string g_launcher;

// The cores a command is kept to; empty: those of this benchmark.
using Cores = std::vector<int>;

ChildRun RunChild(const std::vector<std::string>& walk, const Cores& cores = {}) {
    const std::string report = std::filesystem::temp_directory_path().string() +
                               "/korvalen-bench-peak-" + std::to_string(getpid());
    std::vector<std::string> command = {g_launcher, "--run", report};
    command.insert(command.end(), walk.begin(), walk.end());
    int out[2];
    if (pipe(out) != 0)
        return {};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (!cores.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int core : cores)
                CPU_SET(core, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> arguments;
        for (const std::string& argument : command)
            arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(out[1]);
    ChildRun run;
    char buffer[1 << 16];
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0)
        run.lines += std::count(buffer, buffer + got, '\n');
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
              usage.ru_stime.tv_usec / 1e6;
    if (std::FILE* peak = std::fopen(report.c_str(), "r")) {
        long kib = 0;
        if (std::fscanf(peak, "%ld", &kib) == 1)
            run.peakMb = kib / 1024.0;
        std::fclose(peak);
    }
    std::remove(report.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("IMPOSSIBLE: %s failed\n", walk[0].c_str());
        run.lines = -1;
    }
    return run;
}

bool CanDropCaches() {
    return geteuid() == 0 && access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

void DropCaches() {
    sync();
    std::FILE* drop = std::fopen("/proc/sys/vm/drop_caches", "w");
    if (drop) {
        std::fputs("3\n", drop);
        std::fclose(drop);
    }
}

struct Side {
    std::string name;
    std::vector<std::string> command;
    Cores cores = {};
};

// Each side in turn, rounds times (caches dropped before each run when cold); medians.
std::vector<ChildRun> InTurn(const std::vector<Side>& sides, int rounds, bool cold) {
    std::vector<std::vector<ChildRun>> runs(sides.size());
    for (int round = 0; round < rounds + (cold ? 0 : 1); ++round) {
        for (size_t which = 0; which < sides.size(); ++which) {
            if (cold)
                DropCaches();
            ChildRun run = RunChild(sides[which].command, sides[which].cores);
            if (cold || round > 0)  // warm: the first round only warms the cache
                runs[which].push_back(run);
        }
    }
    std::vector<ChildRun> medians;
    for (std::vector<ChildRun>& sideRuns : runs) {
        ChildRun median;
        auto pick = [&](double ChildRun::*field) {
            std::vector<double> values;
            for (const ChildRun& run : sideRuns)
                values.push_back(run.*field);
            median.*field = Median(values);
        };
        pick(&ChildRun::wall);
        pick(&ChildRun::cpu);
        pick(&ChildRun::peakMb);
        median.lines = sideRuns.back().lines;
        medians.push_back(median);
    }
    return medians;
}

// A program on the search path.
bool Installed(const char* program) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        if (access((folders.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

void Row(const char* name, double wall, double cpu, long count, const char* rest = "") {
    std::printf("| %s | %.3f | %.3f | %ld |%s\n", name, wall, cpu, count, rest);
}

const char* const kColdKinds = "mpeg,wav,wma,mid,cda";

std::vector<std::string> FdCommand(const std::string& root, size_t threads) {
    std::vector<std::string> command = {"fdfind", "-j", std::to_string(threads), "-t", "f"};
    for (const char* extension : {"mp3", "mp2", "mp1", "wav", "wma", "mid", "cda"})
        command.insert(command.end(), {"-e", extension});
    command.insert(command.end(), {".", root});
    return command;
}

// The tree of 2,000,000 files (the 200,000-file tree's artists and albums with ten times the
// discs), made on first use.
std::string BigTree(const std::string& temp) {
    const std::string root = temp + "korvalen-bench-tree-2m/";
    if (!std::filesystem::exists(root + ".complete")) {
        std::fprintf(stderr, "making the tree in %s ...\n", root.c_str());
        std::filesystem::remove_all(root);
        MakeTree(root, 20, 1000);
    }
    return root;
}

// The cores cold walks are kept to: the first two, the first four and all of those this
// benchmark may use, each size once.
std::vector<Cores> CoreSets() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    Cores all;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            all.push_back(cpu);
    std::vector<Cores> sets;
    for (size_t count : {size_t(2), size_t(4), all.size()})
        if (count <= all.size() && (sets.empty() || sets.back().size() < count))
            sets.emplace_back(all.begin(), all.begin() + std::ptrdiff_t(count));
    return sets;
}

// Each tree walked cold (the caches dropped before each run) by the bare loop on one thread,
// then kept to each set of cores by the bare loop, korvalen-cli scan and fd, the loop and fd
// with a thread a core; in turn, three times, medians. fd's figure on the same cores is the
// goal.
void ColdWalks(const std::vector<std::string>& roots, const std::string& bare,
               const std::string& cli, bool haveFd) {
    const std::vector<Cores> sets = CoreSets();
    std::vector<std::vector<ChildRun>> cold;
    std::vector<Side> sides;
    for (const std::string& root : roots) {
        sides = {{"bare readdir loop, one thread", {bare, root}, sets.back()}};
        for (const Cores& cores : sets) {
            const std::string threads = std::to_string(cores.size());
            sides.push_back(
                {"bare readdir loop, a thread a core", {bare, "--threads", threads, root}, cores});
            sides.push_back(
                {"korvalen-cli scan", {cli, "scan", "--kinds", kColdKinds, root}, cores});
            if (haveFd)
                sides.push_back({"fdfind, seven extensions, a thread a core",
                                 FdCommand(root, cores.size()), cores});
        }
        cold.push_back(InTurn(sides, 3, true));
    }
    std::printf(
        "\n| command, caches dropped before each run, median of 3 in turn | cores | 200,000 "
        "files: wall s | CPU s | wall / fd's | 2,000,000 files: wall s | CPU s | wall / fd's "
        "|\n|---|---|---|---|---|---|---|---|\n");
    const size_t perSet = haveFd ? 3 : 2;
    for (size_t which = 0; which < sides.size(); ++which) {
        std::printf("| %s | %zu |", sides[which].name.c_str(), sides[which].cores.size());
        // The one-thread loop stands alone; the others beside fd on the same cores.
        const size_t fd = which == 0 || !haveFd ? 0 : 1 + (which - 1) / perSet * perSet + 2;
        for (const std::vector<ChildRun>& tree : cold) {
            std::printf(" %.3f | %.3f |", tree[which].wall, tree[which].cpu);
            if (fd != 0)
                std::printf(" %.2f |", tree[which].wall / tree[fd].wall);
            else
                std::printf(" |");
            if (fd != 0 && which == fd - 1 && tree[which].lines != tree[fd].lines)
                std::printf(" IMPOSSIBLE: korvalen-cli listed %ld files, fd %ld |",
                            tree[which].lines, tree[fd].lines);
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool quick = std::getenv("KORVALEN_BENCH_QUICK") != nullptr;
    const int runs = quick ? 1 : kRuns;
    std::vector<char*> qtArgs = {argv[0]};
    std::string root;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--", 0) != 0)
            root = argv[i];
    const char* tmp = std::getenv("TMPDIR");
    const std::string temp = std::string(tmp ? tmp : "/tmp") + "/";
    const std::string pid = std::to_string(getpid());
    // The quick tree is small and made anew for each run, so that runs side by side (CI of
    // several branches) do not share it.
    const bool ownTree = root.empty() && quick;
    if (root.empty())
        root = temp + (quick ? "korvalen-bench-tree-quick-" + pid : "korvalen-bench-tree") + "/";
    if (root.back() != '/')
        root += '/';
    if (!std::filesystem::exists(root + ".complete")) {
        std::fprintf(stderr, "making the tree in %s ...\n", root.c_str());
        std::filesystem::remove_all(root);
        MakeTree(root, quick ? 2 : 20, quick ? 20 : 100);
    }
    const std::filesystem::path bin = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string cli = (bin / "korvalen-cli").string();
    const std::string bare = (bin / "bare_walk").string();
    g_launcher = bare;
    const std::string emptyFolder = temp + "korvalen-bench-empty-" + pid + "/";
    std::filesystem::create_directories(emptyFolder);
    const bool haveFd = Installed("fdfind");
    const std::vector<std::string> fdCommand = {"fdfind", "-t",  "f",   "-e",  "mp3", "-e",  "mp2",
                                                "-e",     "mp1", "-e",  "wav", "-e",  "wma", "-e",
                                                "mid",    "-e",  "cda", ".",   root};
    const std::vector<std::string> findCommand = {
        "find",   root,     "-name",  ".*",     "-prune", "-o",     "-type", "f",
        "(",      "-iname", "*.mp3",  "-o",     "-iname", "*.mp2",  "-o",    "-iname",
        "*.mp1",  "-o",     "-iname", "*.wav",  "-o",     "-iname", "*.wma", "-o",
        "-iname", "*.mid",  "-o",     "-iname", "*.cda",  ")",      "-print"};
    const std::vector<std::string> cliCommand = {cli, "scan", "--kinds", "mpeg,wav,wma,mid,cda",
                                                 root};

    // In the benchmark's own process: the walks in turn, so that a change in the machine's
    // load falls on all alike; their processor time too, which load disturbs less. The
    // target holds for the scanner in a language's collation (ICU sort keys); the order of
    // no language (the C locale) is given beside it.
    const std::vector<TurnRun> turns =
        MeasureInTurn({
                          [&] {
                              std::string path = root;
                              return BareWalk(path);
                          },
                          [&] { return CoreScan(root, "cs_CZ.UTF-8"); },
                          [&] { return CoreScan(root, "C"); },
                          [&] { return CoreScan(root, "cs_CZ.UTF-8", false); },
                      },
                      runs);
    std::printf(
        "| walk in the benchmark's process, warm cache, median of %d in turn | wall s | "
        "CPU s | found | CPU / bare loop |\n|---|---|---|---|---|\n",
        2 * runs + 1);
    const char* names[] = {
        "bare opendir/readdir loop (entries)", "core FolderScanner, Czech collation",
        "core FolderScanner, no language (C)", "core FolderScanner, Czech, every key by ICU"};
    for (size_t which = 0; which < turns.size(); ++which) {
        char ratio[32];
        std::snprintf(ratio, sizeof ratio, " %.2f |", turns[which].cpu / turns[0].cpu);
        Row(names[which], turns[which].wall.first, turns[which].cpu, turns[which].wall.second,
            ratio);
    }

    // As commands, each a process of its own, output read through a pipe as it comes.
    std::vector<Side> sides = {{"bare readdir loop, as a program", {bare, root}},
                               {"korvalen-cli scan (output streamed)", cliCommand},
                               {"find, seven extensions, hidden pruned", findCommand}};
    if (haveFd)
        sides.push_back({"fdfind, seven extensions, a thread a core", fdCommand});
    const std::vector<ChildRun> warm = InTurn(sides, runs, false);
    const std::vector<ChildRun> empty = InTurn(
        {{"", {bare, emptyFolder}}, {"", {cli, "scan", "--kinds", "mpeg", emptyFolder}}}, 1, false);
    std::printf(
        "\n| command, warm cache, median of %d in turn | wall s | CPU s | lines | CPU / "
        "bare loop | peak memory above an empty folder's |\n|---|---|---|---|---|---|\n",
        runs);
    for (size_t which = 0; which < sides.size(); ++which) {
        char rest[96] = " |";
        if (which < 2)
            std::snprintf(rest, sizeof rest, " %.2f | %.1f MB |", warm[which].cpu / warm[0].cpu,
                          std::max(0.0, warm[which].peakMb - empty[which].peakMb));
        else
            std::snprintf(rest, sizeof rest, " %.2f | |", warm[which].cpu / warm[0].cpu);
        Row(sides[which].name.c_str(), warm[which].wall, warm[which].cpu, warm[which].lines, rest);
    }
    // The scanner cannot do less than visit what the bare loop visits.
    if (turns[1].cpu < turns[0].cpu * 0.5 || warm[1].cpu < warm[0].cpu * 0.5 ||
        warm[1].lines != turns[1].wall.second)
        std::printf(
            "IMPOSSIBLE: the scanner took less than half the bare loop's time, or "
            "korvalen-cli listed %ld files where the scanner found %ld\n",
            warm[1].lines, turns[1].wall.second);

    if (!quick && std::getenv("KORVALEN_BENCH_TWO_CORES") == nullptr) {
        if (CanDropCaches())
            ColdWalks({root, BigTree(temp)}, bare, cli, haveFd);
        else
            std::printf(
                "\ncold cache not measured: dropping the caches needs root and a writable "
                "/proc/sys/vm/drop_caches\n");
    }

    int qtArgc = 1;
    QApplication application(qtArgc, qtArgs.data());
    ScriptedPlatform desktop;
    App().Desktop = &desktop;
    App().SetProgramFolderFrom(root + "no-program/korvalen");
    {
        TFrmSearchFile window(nullptr);
        window.resize(800, 520);
        window.show();
        QCoreApplication::processEvents();
        for (QString name :
             {QStringLiteral("cb_Wav"), QStringLiteral("cb_MIDI"), QStringLiteral("cb_CDA")})
            window.findChild<QCheckBox*>(name)->setChecked(true);
        WindowSearch(window, root);  // warm-up
        std::vector<double> seconds;
        double longest = 0;
        long found = 0;
        for (int i = 0; i < runs; ++i) {
            WindowRun run = WindowSearch(window, root);
            seconds.push_back(run.seconds);
            longest = std::max(longest, run.longestBlockMs);
            found = run.found;
        }
        window.ListModified = false;
        std::printf(
            "\n| the search window, offscreen, median of %d | figure |\n|---|---|\n"
            "| from the click to the worker's end | %.3f s (%ld found) |\n"
            "| longest time the window's thread was blocked | %.1f ms |\n",
            runs, Median(seconds), found, longest);
    }
    App().Desktop = nullptr;
    std::filesystem::remove_all(emptyFolder);
    if (ownTree)
        std::filesystem::remove_all(root);
    return 0;
}
