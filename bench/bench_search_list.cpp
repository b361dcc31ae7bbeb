// The search window with big inputs:
//  - a track list of 1,000,000 lines: loading it from the track list file, the first paint,
//    scrolling (to the end, and page by page), appending found files in batches as a search
//    does, and a real search into the full list (the longest time the window was blocked);
//  - long lines: one line of 200 MB, and 1,000 lines of 100 kB: loading, scrolling and the
//    window's memory (peak resident size above what it was before the load);
//  - a deep tree (20 chains of 1,990 nested folders) searched through the window: the time and
//    the longest block, which the progress label's path shortening used to dominate.
//  - a million-line list loaded by a freshly started window, against a plain C read and split of
//    the same file, each in a process of its own, for paths of 41, 64 and 85 bytes: time, and
//    the peak memory above what the process held before the load (as a user's program meets it).
// bench_search_list [fresh|million|long|deep]... [--quick] (fresh, million, long and deep
// without arguments; --quick: fresh alone, with 50,000 lines and one round, for CI)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TrackListMaker.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "platform/ScriptedPlatform.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"
#include "ui/ProgramState.h"

namespace {

constexpr int kLines = 1000000;

double Ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// A field of /proc/self/status in kB.
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size() + 1);
    return 0;
}

void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

template <typename T>
T* Find(QWidget& window, const char* name) {
    return window.findChild<T*>(QString::fromLatin1(name));
}

// Runs the search the window's fields describe until its end; the longest gap between the
// ticks of a timer that should tick every millisecond is the longest time the window's
// thread could not handle events.
double SearchAndWatch(TFrmSearchFile& window, double& seconds) {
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
    Find<QPushButton>(window, "btn_Search")->click();
    sinceTick.start();
    ticker.start();
    while (window.SearchThread)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    seconds = clock.nsecsElapsed() / 1e9;
    return longest;
}

// The Load list button clicked, timed until the list is in (a big one is read by a thread of
// its own while the window's events go on); the peak memory is counted from the click on.
struct LoadTiming {
    double Ms = 0;
    double CpuMs = 0;
    long RssBeforeKb = 0;  // before the click
};

LoadTiming ClickLoadList(TFrmSearchFile& window, bool untilPainted = false) {
    QCoreApplication::processEvents();
    LoadTiming timing;
    timing.RssBeforeKb = StatusKb("VmRSS:");
    ResetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuMs();
    Find<QPushButton>(window, "btn_LoadList")->click();
    while (window.ListBusy())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (untilPainted)
        Find<QAbstractItemView>(window, "lb_FileList")->viewport()->repaint();
    timing.Ms = timer.nsecsElapsed() / 1e6;
    timing.CpuMs = CpuMs() - cpu;
    return timing;
}

// What loading and scrolling a list cost: the load, and of every paint timed the longest.
struct ScrollFigures {
    double LoadMs = 0;
    double LoadCpuMs = 0;
    double FirstPaintMs = 0;
    double WorstPaintMs = 0;
    double MeanJumpMs = 0;
    double PeakMb = 0;
};

ScrollFigures LoadAndScroll(TFrmSearchFile& window, const char* what, double fileMb) {
    auto* view = Find<QAbstractItemView>(window, "lb_FileList");
    {
        // The file layer's part of the load: the track list the window keeps (one buffer, each
        // path once), and for comparison the same file split into one string per line, as the
        // window kept it before, each with the memory it takes at its peak.
        long rss = StatusKb("VmRSS:");
        ResetPeakMemory();
        double cpu = CpuMs();
        {
            std::vector<std::string> strings;
            LoadLinesFromFile(App().TrackListFileName(), strings);
        }
        const double asStrings = CpuMs() - cpu;
        const double stringsMb = (StatusKb("VmHWM:") - rss) / 1024.0;
        rss = StatusKb("VmRSS:");
        ResetPeakMemory();
        cpu = CpuMs();
        TrackList lines;
        lines.Load(App().TrackListFileName());
        const double read = CpuMs() - cpu;
        const double listMb = (StatusKb("VmHWM:") - rss) / 1024.0;
        TrackListModel model;
        model.SetFont(view->font());
        const double measureStart = CpuMs();
        model.SetList(std::move(lines));
        std::printf(
            "%s: reading the file into the track list %.0f ms CPU, %.0f MB (into strings %.0f "
            "ms CPU, %.0f MB); measuring the lines %.0f ms CPU\n",
            what, read, listMb, asStrings, stringsMb, CpuMs() - measureStart);
    }
    const LoadTiming loaded = ClickLoadList(window);
    const double load = loaded.Ms;
    const double loadCpu = loaded.CpuMs;
    QElapsedTimer timer;
    timer.start();
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    const double paint = Ms(timer);
    std::printf("%s: load %d lines %.0f ms (%.0f ms CPU), first paint %.1f ms\n", what,
                window.FileList()->Count(), load, loadCpu, paint);
    ScrollFigures figures{load, loadCpu, paint, paint};

    QScrollBar* bar = view->verticalScrollBar();
    timer.restart();
    bar->setValue(bar->maximum());
    view->viewport()->repaint();
    figures.WorstPaintMs = std::max(figures.WorstPaintMs, Ms(timer));
    std::printf("  scroll to the end and paint: %.1f ms\n", Ms(timer));
    double worst = 0;
    timer.restart();
    for (int step = 0; step < 200; ++step) {
        QElapsedTimer one;
        one.start();
        bar->setValue(bar->value() - bar->pageStep() * 50);
        view->viewport()->repaint();
        worst = std::max(worst, Ms(one));
    }
    std::printf("  200 jumps of 50 pages, each painted: %.2f ms each, worst %.2f ms\n",
                Ms(timer) / 200, worst);
    figures.MeanJumpMs = Ms(timer) / 200;
    figures.WorstPaintMs = std::max(figures.WorstPaintMs, worst);
    QScrollBar* across = view->horizontalScrollBar();
    timer.restart();
    across->setValue(across->maximum());
    view->viewport()->repaint();
    figures.WorstPaintMs = std::max(figures.WorstPaintMs, Ms(timer));
    std::printf("  scroll to the end of the widest line and paint: %.1f ms\n", Ms(timer));
    figures.PeakMb = (StatusKb("VmHWM:") - loaded.RssBeforeKb) / 1024.0;
    std::printf("  memory: %.0f MB above the window's before the load, %.2f x the %.0f MB file\n",
                figures.PeakMb, figures.PeakMb / fileMb, fileMb);
    return figures;
}

void Million(const std::string& folder) {
    SaveLinesToFile(App().TrackListFileName(), MakeTrackList(kLines));
    const double fileMb = std::filesystem::file_size(App().TrackListFileName()) / 1048576.0;
    TFrmSearchFile window(nullptr);
    window.resize(800, 520);
    window.show();
    LoadAndScroll(window, "1,000,000 lines", fileMb);

    // Appending found files in batches of 500 to the full list, as a search does: paths the
    // list does not hold yet (the list keeps a path once). The first batch after the load is
    // given apart: the list's buffer, read to the file's size, grows then.
    double worst = 0;
    double total = 0;
    double cpu = 0;
    double firstCpu = 0;
    for (int batch = 0; batch <= 100; ++batch) {
        std::vector<std::string> found = MakeTrackList(500);
        for (std::string& path : found)
            path.insert(0, "/found/" + std::to_string(batch));
        const double cpuStart = CpuMs();
        QElapsedTimer one;
        one.start();
        const size_t added = window.FileList()->Append(std::move(found)).New;
        window.UpdateListCount();
        QCoreApplication::processEvents();
        if (added != 500)
            std::printf("  only %zu of a batch of 500 added\n", added);
        if (batch == 0) {
            firstCpu = CpuMs() - cpuStart;
            continue;
        }
        worst = std::max(worst, Ms(one));
        total += Ms(one);
        cpu += CpuMs() - cpuStart;
    }
    std::printf(
        "  first batch of 500 after the load: %.1f ms CPU; 100 more appended and shown: %.2f ms "
        "each (%.2f ms CPU), worst %.1f ms\n",
        firstCpu, total / 100, cpu / 100, worst);

    // A real search into the full list: 100 folders of 200 music files.
    const std::string tree = folder + "tree/";
    for (int f = 0; f < 100; ++f) {
        const std::string dir = tree + "album " + std::to_string(f) + "/";
        std::filesystem::create_directories(dir);
        for (int i = 0; i < 200; ++i)
            WriteFileAtomically(dir + std::to_string(i) + " track.mp3", "");
    }
    Find<QLineEdit>(window, "ed_PathSearch")->setText(QString::fromStdString(tree));
    double seconds = 0;
    const double longest = SearchAndWatch(window, seconds);
    std::printf("  search of 20,000 files into the list: %.2f s, window blocked at most %.1f ms\n",
                seconds, longest);
    window.ListModified = false;
}

void LongLines() {
    struct Case {
        const char* what;
        size_t lines;
        size_t bytes;
    } cases[] = {{"one line of 200 MB", 1, 200u << 20},
                 {"1,000 lines of 100 kB", 1000, 100u << 10}};
    std::string table =
        "| long lines, the search window, offscreen | load: wall / CPU | first paint | longest "
        "of every paint (first, to the end, 200 jumps, across the line) | memory above the "
        "window's before |\n|---|---|---|---|---|\n";
    for (const Case& c : cases) {
        {
            std::vector<std::string> lines;
            for (size_t i = 0; i < c.lines; ++i) {
                std::string line = "/home/listener/Music/" + std::to_string(i) + "/";
                line.resize(c.bytes, 'x');
                lines.push_back(std::move(line));
            }
            SaveLinesToFile(App().TrackListFileName(), lines);
        }
        const double fileMb = std::filesystem::file_size(App().TrackListFileName()) / 1048576.0;
        TFrmSearchFile window(nullptr);
        window.resize(800, 520);
        window.show();
        const ScrollFigures figures = LoadAndScroll(window, c.what, fileMb);
        window.ListModified = false;
        char row[256];
        std::snprintf(row, sizeof row,
                      "| %s | %.0f ms / %.0f ms | %.1f ms | %.1f ms | %.0f MB, %.2f x the file |\n",
                      c.what, figures.LoadMs, figures.LoadCpuMs, figures.FirstPaintMs,
                      figures.WorstPaintMs, figures.PeakMb, figures.PeakMb / fileMb);
        table += row;
    }
    std::printf("\n%s\n", table.c_str());
}

void Deep(const std::string& folder) {
    constexpr int kChains = 20;
    constexpr int kDepth = 1990;
    const std::string tree = folder + "deep/";
    for (int chain = 0; chain < kChains; ++chain) {
        const std::string top = tree + "chain" + std::to_string(chain);
        std::filesystem::create_directories(top);
        // Made one level at a time from the level above, as no whole path may be that long.
        int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
        for (int level = 0; level < kDepth && fd >= 0; ++level) {
            mkdirat(fd, "d", 0755);
            const int below = openat(fd, "d", O_RDONLY | O_DIRECTORY);
            close(fd);
            fd = below;
        }
        if (fd >= 0) {
            close(openat(fd, "bottom.mp3", O_WRONLY | O_CREAT, 0644));
            close(fd);
        }
    }
    TFrmSearchFile window(nullptr);
    window.resize(800, 520);
    window.show();
    QCoreApplication::processEvents();
    Find<QLineEdit>(window, "ed_PathSearch")->setText(QString::fromStdString(tree));
    double seconds = 0;
    const double longest = SearchAndWatch(window, seconds);
    std::printf(
        "deep tree (%d chains of %d folders): search through the window %.2f s, "
        "window blocked at most %.1f ms, %d found\n",
        kChains, kDepth, seconds, longest, window.FileList()->Count());
    window.ListModified = false;
    [[maybe_unused]] const int removed = std::system(("rm -rf '" + tree + "'").c_str());
}

// ---------------------------------------------------------------------------------------------
// A million lines into a freshly started window, against a C read and split, each measured in
// a process of its own: memory above what the process held before the load, as a user meets it.

// A track list file of lines paths, each exactly bytes long, lines ended by CR LF.
void MakeListFile(const std::string& file, size_t lines, size_t bytes) {
    std::string text;
    text.reserve(lines * (bytes + 2));
    for (size_t i = 0; i < lines; ++i) {
        std::string path = "/home/listener/Music/Artist " + std::to_string(i % 997) + "/" +
                           std::to_string(i) + " - ";
        path.resize(std::max(path.size(), bytes - 4), 't');
        path.resize(bytes - 4);
        path += ".mp3";
        text += path;
        text += "\r\n";
    }
    WriteFileAtomically(file, text);
}

struct Figures {
    double Ms = 0;
    double CpuMs = 0;
    double PeakMb = 0;
    double IndexedMs = 0;   // the window: until its repeats are known (each path once)
    double MeasuredMs = 0;  // the window: until every line's width is known
};

void PrintFigures(const Figures& figures) {
    std::printf("%.3f %.3f %.3f %.3f %.3f\n", figures.Ms, figures.CpuMs, figures.PeakMb,
                figures.IndexedMs, figures.MeasuredMs);
}

// The plain C way: one read into a buffer of the file's size, then each line's start noted in
// a growing array, as a program that keeps a list of lines at the least cost does.
int ChildReadSplit(const char* file) {
    const long before = StatusKb("VmRSS:");
    ResetPeakMemory();
    QElapsedTimer timer;
    timer.start();
    const double cpu = CpuMs();
    const int fd = open(file, O_RDONLY);
    struct stat info {};
    fstat(fd, &info);
    char* bytes = static_cast<char*>(std::malloc(size_t(info.st_size)));
    size_t got = 0;
    while (got < size_t(info.st_size)) {
        const ssize_t count = read(fd, bytes + got, size_t(info.st_size) - got);
        if (count <= 0)
            break;
        got += size_t(count);
    }
    close(fd);
    size_t capacity = 1024;
    size_t lines = 0;
    char** starts = static_cast<char**>(std::malloc(capacity * sizeof(char*)));
    for (char* p = bytes; p < bytes + got;) {
        if (lines == capacity) {
            capacity *= 2;
            starts = static_cast<char**>(std::realloc(starts, capacity * sizeof(char*)));
        }
        starts[lines++] = p;
        char* end = static_cast<char*>(std::memchr(p, '\n', size_t(bytes + got - p)));
        p = end ? end + 1 : bytes + got;
    }
    Figures figures{Ms(timer), CpuMs() - cpu, (StatusKb("VmHWM:") - before) / 1024.0};
    if (lines == 0 || starts[lines - 1] == nullptr)
        return 1;
    std::free(starts);
    std::free(bytes);
    PrintFigures(figures);
    return 0;
}

// A freshly started search window loads the list with its Load list button; timed until the
// list is in and painted, then until its repeats are known (from then on it holds each path
// once, and edits, saves and a search take it at once) and every line is measured; the
// memory's peak taken at the end.
int ChildWindow(const char* file) {
    const std::string folder = std::filesystem::path(file).parent_path().string() + "/";
    App().SetProgramFolderFrom(folder + "korvalen");
    TFrmSearchFile window(nullptr);
    window.resize(800, 520);
    window.show();
    QElapsedTimer sinceClick;
    sinceClick.start();
    const LoadTiming loaded = ClickLoadList(window, true);
    Figures figures{loaded.Ms, loaded.CpuMs, 0};
    while (window.FileList()->IndexPending())
        QCoreApplication::processEvents();
    figures.IndexedMs = Ms(sinceClick);
    while (window.FileList()->Measuring())
        QCoreApplication::processEvents();
    figures.MeasuredMs = Ms(sinceClick);
    Find<QAbstractItemView>(window, "lb_FileList")->viewport()->repaint();
    figures.PeakMb = (StatusKb("VmHWM:") - loaded.RssBeforeKb) / 1024.0;
    window.ListModified = false;
    if (window.FileList()->Count() == 0)
        return 1;
    PrintFigures(figures);
    return 0;
}

Figures RunChild(const std::string& self, const char* mode, const std::string& file) {
    const std::string command = "'" + self + "' " + mode + " '" + file + "'";
    Figures figures;
    std::FILE* child = popen(command.c_str(), "r");
    if (!child || std::fscanf(child, "%lf %lf %lf %lf %lf", &figures.Ms, &figures.CpuMs,
                              &figures.PeakMb, &figures.IndexedMs, &figures.MeasuredMs) != 5) {
        std::fprintf(stderr, "bench_search_list: %s failed\n", command.c_str());
        std::exit(1);
    }
    if (pclose(child) != 0) {
        std::fprintf(stderr, "bench_search_list: %s failed\n", command.c_str());
        std::exit(1);
    }
    return figures;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Each size in turn, the two sides alternating, rounds times; medians.
void Fresh(const std::string& self, const std::string& folder, bool quick) {
    const size_t lines = quick ? 50000 : size_t(kLines);
    const int rounds = quick ? 1 : 5;
    std::printf(
        "| %zu lines, fresh processes, median of %d | file | C read+split: wall / CPU / "
        "peak | window load: wall / CPU / peak | time ratio (wall, CPU) | peak / file | "
        "repeats known after | every line measured after |\n",
        lines, rounds);
    std::printf("|---|---|---|---|---|---|---|---|\n");
    for (size_t bytes : {41, 64, 85}) {
        const std::string dir = folder + "fresh" + std::to_string(bytes) + "/";
        std::filesystem::create_directories(dir);
        const std::string file = dir + "FileList.dat";
        MakeListFile(file, lines, bytes);
        const double fileMb = std::filesystem::file_size(file) / 1048576.0;
        std::vector<double> cWall, cCpu, cPeak, wWall, wCpu, wPeak, wIndexed, wMeasured;
        for (int round = 0; round < rounds; ++round) {
            const Figures c = RunChild(self, "child-readsplit", file);
            const Figures w = RunChild(self, "child-window", file);
            cWall.push_back(c.Ms);
            cCpu.push_back(c.CpuMs);
            cPeak.push_back(c.PeakMb);
            wWall.push_back(w.Ms);
            wCpu.push_back(w.CpuMs);
            wPeak.push_back(w.PeakMb);
            wIndexed.push_back(w.IndexedMs);
            wMeasured.push_back(w.MeasuredMs);
        }
        const double wallRatio = Median(wWall) / Median(cWall);
        const double cpuRatio = Median(wCpu) / Median(cCpu);
        std::printf(
            "| paths of %zu bytes | %.1f MB | %.0f ms / %.0f ms / %.1f MB | %.0f ms / "
            "%.0f ms / %.1f MB | %.2f, %.2f | %.2f | %.0f ms | %.0f ms |\n",
            bytes, fileMb, Median(cWall), Median(cCpu), Median(cPeak), Median(wWall), Median(wCpu),
            Median(wPeak), wallRatio, cpuRatio, Median(wPeak) / fileMb, Median(wIndexed),
            Median(wMeasured));
        // A figure no run can give: a time below zero, or the window's list in less memory
        // than the file's bytes, which it keeps.
        if (Median(cWall) <= 0 || Median(wWall) <= 0 || Median(wPeak) < fileMb * 0.99) {
            std::fprintf(stderr, "bench_search_list: impossible figures for %zu bytes\n", bytes);
            std::exit(1);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 3 && std::string(argv[1]) == "child-readsplit")
        return ChildReadSplit(argv[2]);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    ScriptedPlatform childDesktop;
    if (argc == 3 && std::string(argv[1]) == "child-window") {
        App().Desktop = &childDesktop;
        const int result = ChildWindow(argv[2]);
        App().Desktop = nullptr;
        return result;
    }
    std::vector<std::string> runs(argv + 1, argv + argc);
    const bool quick = std::erase(runs, std::string("--quick")) > 0 ||
                       std::getenv("KORVALEN_BENCH_QUICK") != nullptr;
    std::erase_if(runs, [](const std::string& run) { return run.rfind("--", 0) == 0; });
    if (runs.empty())
        runs = quick ? std::vector<std::string>{"fresh"}
                     : std::vector<std::string>{"fresh", "million", "long", "deep"};
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp ? tmp : "/tmp") + "/korvalen-bench-list-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    ScriptedPlatform desktop;
    App().Desktop = &desktop;
    App().SetProgramFolderFrom(folder + "korvalen");
    for (const std::string& run : runs) {
        if (run == "fresh")
            Fresh(std::filesystem::canonical("/proc/self/exe").string(), folder, quick);
        else if (run == "million")
            Million(folder);
        else if (run == "long")
            LongLines();
        else if (run == "deep")
            Deep(folder);
    }
    [[maybe_unused]] const int removed = std::system(("rm -rf '" + folder + "'").c_str());
    App().Desktop = nullptr;
    return 0;
}
