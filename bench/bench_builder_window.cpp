// The play list builder window during a long build: a time build over a track list of 320,000
// entries whose length cannot be read (1,000 empty files named .mp3, each reached through 320
// links of their folder to itself, as a track list holds each path once). Every entry is
// checked and skipped, so the build runs to the end of the list. Measured: how long opening
// the window holds its thread, the longest time the window's thread went without handling its
// events (a 5 ms heartbeat), how often the bar moved, the whole build, and how soon a stop
// request ends a build.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/FileIo.h"
#include "files/TextLines.h"
#include "platform/ScriptedPlatform.h"
#include "playlist/UCreatePlayList.h"
#include "ui/ProgramState.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kEntries = 320000;
constexpr int kHeartbeatMs = 5;

double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Run {
    double openMs = 0;     // the window made and shown
    double countedMs = 0;  // until it shows the count of the list
    double buildMs = 0;
    double longestGapMs = 0;
    // The most processor time the window's thread spent between two beats: its own work, where
    // the longest gap on a loaded machine is mostly waiting for a core.
    double longestWorkMs = 0;
    int barMoves = 0;
    double stopMs = 0;  // from the stop request to the build's end
};

// Builds by time (10 hours) and watches the window's thread; with stopAfterMs > 0 the Close
// button is clicked then.
Run Measure(ScriptedPlatform& desktop, const std::string& folder, int stopAfterMs) {
    Run run;
    QElapsedTimer open;
    open.start();
    TFrmCreatePlayList window(nullptr);
    window.resize(608, 433);
    window.show();
    run.openMs = open.nsecsElapsed() / 1e6;
    auto* random = window.findChild<QPushButton*>(QStringLiteral("btn_Random"));
    while (!random->isEnabled() && open.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.countedMs = open.nsecsElapsed() / 1e6;
    window.findChild<QRadioButton*>(QStringLiteral("rb_Time"))->click();
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("pb_Prubeh"));
    desktop.PathAnswers = {folder + "bench.m3u"};

    QElapsedTimer sinceBeat;
    double beatCpuMs = ThreadCpuMs();
    QTimer heartbeat;
    heartbeat.setInterval(kHeartbeatMs);
    int lastValue = -1;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.restart();
        const double cpuMs = ThreadCpuMs();
        run.longestWorkMs = std::max(run.longestWorkMs, cpuMs - beatCpuMs);
        beatCpuMs = cpuMs;
        if (bar->value() != lastValue) {
            lastValue = bar->value();
            ++run.barMoves;
        }
    });
    QSignalSpy ended(&window, &TFrmCreatePlayList::BuildEnded);
    QElapsedTimer build;
    QElapsedTimer stop;
    if (stopAfterMs > 0)
        QTimer::singleShot(stopAfterMs, [&] {
            stop.start();
            window.findChild<QPushButton*>(QStringLiteral("btn_Close"))->click();
        });
    build.start();
    sinceBeat.start();
    beatCpuMs = ThreadCpuMs();
    heartbeat.start();
    window.findChild<QPushButton*>(QStringLiteral("btn_Random"))->click();
    ended.wait(600000);
    heartbeat.stop();
    run.buildMs = build.nsecsElapsed() / 1e6;
    // A build that ended before the stop request measured no stop.
    if (stopAfterMs > 0)
        run.stopMs = stop.isValid() ? stop.nsecsElapsed() / 1e6 : -1;
    return run;
}

}  // namespace

int main(int, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp ? tmp : "/tmp") + "/korvalen-bench-builder-" +
                               std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder + "music");
    for (int i = 0; i < kFiles; ++i)
        std::ofstream(folder + "music/noise " + std::to_string(i) + ".mp3", std::ios::binary);
    const int links = kEntries / kFiles;
    for (int link = 0; link < links; ++link)
        std::filesystem::create_directory_symlink(".", folder + "music/l" + std::to_string(link));
    std::vector<std::string> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(folder + "music/l" + std::to_string(i / kFiles) + "/noise " +
                          std::to_string(i % kFiles) + ".mp3");
    ScriptedPlatform desktop;
    App().Desktop = &desktop;
    App().SetProgramFolderFrom(folder + "korvalen");
    SaveLinesToFile(App().TrackListFileName(), entries);

    const Run whole = Measure(desktop, folder, 0);
    std::printf(
        "| the builder window over a list of %d entries, offscreen | figure |\n"
        "|---|---|\n",
        kEntries);
    std::printf("| opening the window | %.1f ms, the count shown after %.1f ms |\n", whole.openMs,
                whole.countedMs);
    std::printf(
        "| time build over entries that cannot be read | %.1f s, the bar moved %d times |\n",
        whole.buildMs / 1000, whole.barMoves);
    std::printf(
        "| the window thread's longest block during it (a beat every %d ms) | %.1f ms, "
        "%.1f ms of it processor time |\n",
        kHeartbeatMs, whole.longestGapMs, whole.longestWorkMs);
    std::filesystem::remove(folder + "bench.m3u");
    // Stopped at a quarter of the whole build, and early, while the list is still being read.
    int failed = 0;
    for (int stopAfterMs : {std::max(1, int(whole.buildMs / 4)), 20}) {
        const Run stopped = Measure(desktop, folder, stopAfterMs);
        if (stopped.stopMs < 0) {
            std::printf("the build ended before the stop request: no stop measured\n");
            failed = 1;
            continue;
        }
        std::printf(
            "| stopped after %d ms: from the stop request to the build's end | %.1f ms; the "
            "longest block %.1f ms (%.1f ms processor time); play list written: %s |\n",
            stopAfterMs, stopped.stopMs, stopped.longestGapMs, stopped.longestWorkMs,
            FileExists(folder + "bench.m3u") ? "yes" : "no");
    }
    App() = ProgramState();
    std::filesystem::remove_all(folder);
    return failed;
}
