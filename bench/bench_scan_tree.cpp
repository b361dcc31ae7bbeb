// Walking a tree of about 200,000 files in 20,000 folders: find, fd, a bare readdir loop (the
// limit of this machine), the core scanner (in a Czech collation and with no language) and a
// whole search through the search window, all on the same tree in the same run, plus the
// longest time the window's thread was blocked.
//
//   bench_scan_tree [TREE_FOLDER]   (default: $TMPDIR/korvalen-bench-tree, made on first use)
#include <dirent.h>
#include <time.h>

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

#include "ui/ProgramState.h"
#include "platform/ScriptedPlatform.h"
#include "scan/FolderScanner.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"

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
void MakeTree(const std::string& root) {
    static const char* kMusic[] = {".mp3", ".MP3", ".Mp2", ".mp1", ".wav", ".WMA", ".mid", ".cda"};
    static const char* kOther[] = {".mp3.txt", ".jpg", ".nfo", ".m3u", ".MPEG",
                                   ".ogg",     ".txt", ".mp4", ".flac"};
    int serial = 0;
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 10; ++b) {
            for (int c = 0; c < 100; ++c) {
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

// Runs work kRuns times after one warm-up run; the median in seconds and the last count.
std::pair<double, long> Measure(const std::function<long()>& work) {
    long count = work();
    std::vector<double> seconds;
    for (int i = 0; i < kRuns; ++i) {
        auto start = std::chrono::steady_clock::now();
        count = work();
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return {Median(seconds), count};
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

// Runs walks in turn, 2 * kRuns + 1 times each after a warm-up of each, so that a change in the
// machine's load falls on all alike.
std::vector<TurnRun> MeasureInTurn(const std::vector<std::function<long()>>& walks) {
    std::vector<TurnRun> runs(walks.size());
    std::vector<std::vector<double>> wall(walks.size()), cpu(walks.size());
    for (size_t which = 0; which < walks.size(); ++which)
        runs[which].wall.second = walks[which]();
    for (int i = 0; i < 2 * kRuns + 1; ++i) {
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

long CountOutputLines(const std::string& command) {
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    long lines = 0;
    char buffer[1 << 16];
    size_t read;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        lines += std::count(buffer, buffer + read, '\n');
    return pclose(pipe) == 0 ? lines : -1;
}

// Every entry visited, dot names passed over, nothing compared.
long BareLoop(std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return 0;
    long entries = 0;
    const size_t base = path.size();
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        ++entries;
        if (entry->d_type == DT_DIR) {
            path.append(entry->d_name);
            path.push_back('/');
            entries += BareLoop(path);
            path.resize(base);
        }
    }
    closedir(dir);
    return entries;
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char*> qtArgs = {argv[0]};
    std::string root;
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark", 0) != 0)
            root = argv[i];
    if (root.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        root = std::string(tmp ? tmp : "/tmp") + "/korvalen-bench-tree/";
    }
    if (root.back() != '/')
        root += '/';
    if (!std::filesystem::exists(root + ".complete")) {
        std::printf("making the tree in %s ...\n", root.c_str());
        std::filesystem::remove_all(root);
        MakeTree(root);
    }

    std::printf("%-44s %10s %10s\n", "walk (median of 5 warm runs)", "seconds", "found");
    auto report = [](const char* name, std::pair<double, long> result) {
        std::printf("%-44s %10.3f %10ld\n", name, result.first, result.second);
        return result.first;
    };
    const std::string patterns =
        "\\( -iname '*.mp3' -o -iname '*.mp2' -o -iname '*.mp1' -o -iname '*.wav' -o -iname "
        "'*.wma' -o -iname '*.mid' -o -iname '*.cda' \\)";
    report("find (seven extensions, hidden pruned)", Measure([&] {
               return CountOutputLines("find '" + root + "' -name '.*' -prune -o -type f " +
                                       patterns + " -print");
           }));
    if (std::system("command -v fdfind >/dev/null 2>&1") == 0) {
        report("fdfind (seven extensions)", Measure([&] {
                   return CountOutputLines(
                       "fdfind -t f -e mp3 -e mp2 -e mp1 -e wav -e wma -e mid -e cda . '" + root +
                       "'");
               }));
    } else {
        std::printf("%-44s %10s\n", "fdfind", "missing");
    }
    // The walks the target compares run in turn, so that a change in the machine's load falls
    // on all alike; their processor time is given too, which load disturbs less. The target
    // holds for the scanner in a language's collation (ICU sort keys); the order of no
    // language (the C locale) is given beside it.
    const std::vector<TurnRun> turns = MeasureInTurn({
        [&] {
            std::string path = root;
            return BareLoop(path);
        },
        [&] { return CoreScan(root, "cs_CZ.UTF-8"); },
        [&] { return CoreScan(root, "C"); },
        [&] { return CoreScan(root, "cs_CZ.UTF-8", false); },
    });
    const double bare = report("bare opendir/readdir loop (entries)", turns[0].wall);
    const double core = report("core FolderScanner, Czech collation", turns[1].wall);
    report("core FolderScanner, no language (C)", turns[2].wall);
    report("core FolderScanner, Czech, every key by ICU", turns[3].wall);
    std::printf(
        "processor time: bare loop %.3f s; scanner in Czech %.3f s (ratio %.2f), "
        "with no language %.3f s (%.2f), every key by ICU %.3f s (%.2f)\n",
        turns[0].cpu, turns[1].cpu, turns[1].cpu / turns[0].cpu, turns[2].cpu,
        turns[2].cpu / turns[0].cpu, turns[3].cpu, turns[3].cpu / turns[0].cpu);

    int qtArgc = 1;
    QApplication application(qtArgc, qtArgs.data());
    ScriptedPlatform desktop;
    App().Desktop = &desktop;
    App().SetProgramFolderFrom(root + "no-program/korvalen");
    double windowSeconds = 0;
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
        for (int i = 0; i < kRuns; ++i) {
            WindowRun run = WindowSearch(window, root);
            seconds.push_back(run.seconds);
            longest = std::max(longest, run.longestBlockMs);
            found = run.found;
        }
        window.ListModified = false;
        windowSeconds = Median(seconds);
        std::printf("%-44s %10.3f %10ld\n", "search window (offscreen, to its end)", windowSeconds,
                    found);
        std::printf("longest time the window's thread was blocked: %.1f ms\n", longest);
    }
    std::printf("core scanner / bare loop: %.2f   window / core scanner: %.2f\n", core / bare,
                windowSeconds / core);
    App().Desktop = nullptr;
    return 0;
}
