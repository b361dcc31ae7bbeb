// The play list builder window during a long build: a time build over a track list of 320,000
// entries whose length cannot be read (1,000 empty files named .mp3, each listed 320 times).
// Every entry is checked and skipped, so the build runs to the end of the list. Measured: the
// longest time the window's thread went without handling its events (a 5 ms heartbeat), how
// often the bar moved, the whole build, and how soon a stop request ends a build.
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

#include "ui/ProgramState.h"
#include "files/FileIo.h"
#include "files/TextLines.h"
#include "platform/ScriptedPlatform.h"
#include "playlist/UCreatePlayList.h"

namespace {

constexpr int kFiles = 1000;
constexpr int kEntries = 320000;
constexpr int kHeartbeatMs = 5;

struct Run {
    double buildMs = 0;
    double longestGapMs = 0;
    int barMoves = 0;
    double stopMs = 0;  // from the stop request to the build's end
};

// Builds by time (10 hours) and watches the window's thread; with stopAfterMs > 0 the Close
// button is clicked then.
Run Measure(ScriptedPlatform& desktop, const std::string& folder, int stopAfterMs) {
    Run run;
    TFrmCreatePlayList window(nullptr);
    window.resize(608, 433);
    window.show();
    QCoreApplication::processEvents();
    window.findChild<QRadioButton*>(QStringLiteral("rb_Time"))->click();
    auto* bar = window.findChild<QProgressBar*>(QStringLiteral("pb_Prubeh"));
    desktop.PathAnswers = {folder + "bench.m3u"};

    QElapsedTimer sinceBeat;
    QTimer heartbeat;
    heartbeat.setInterval(kHeartbeatMs);
    int lastValue = -1;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, sinceBeat.nsecsElapsed() / 1e6);
        sinceBeat.restart();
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
    heartbeat.start();
    window.findChild<QPushButton*>(QStringLiteral("btn_Random"))->click();
    ended.wait(600000);
    heartbeat.stop();
    run.buildMs = build.nsecsElapsed() / 1e6;
    if (stopAfterMs > 0)
        run.stopMs = stop.nsecsElapsed() / 1e6;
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
    std::vector<std::string> files;
    for (int i = 0; i < kFiles; ++i) {
        files.push_back(folder + "music/noise " + std::to_string(i) + ".mp3");
        std::ofstream(files.back(), std::ios::binary);  // empty: no length to read
    }
    std::vector<std::string> entries;
    entries.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        entries.push_back(files[size_t(i) % files.size()]);
    ScriptedPlatform desktop;
    App().Desktop = &desktop;
    App().SetProgramFolderFrom(folder + "korvalen");
    SaveLinesToFile(App().TrackListFileName(), entries);

    const Run whole = Measure(desktop, folder, 0);
    std::printf(
        "time build over %d unreadable entries: %.1f s; window thread's longest block "
        "%.1f ms (heartbeat %d ms); bar moved %d times\n",
        kEntries, whole.buildMs / 1000, whole.longestGapMs, kHeartbeatMs, whole.barMoves);
    std::filesystem::remove(folder + "bench.m3u");
    const Run stopped = Measure(desktop, folder, 2000);
    std::printf(
        "stopped after 2 s: build ended %.1f ms after the stop request; longest block "
        "%.1f ms; play list written: %s\n",
        stopped.stopMs, stopped.longestGapMs, FileExists(folder + "bench.m3u") ? "yes" : "no");
    App() = ProgramState();
    std::filesystem::remove_all(folder);
    return 0;
}
