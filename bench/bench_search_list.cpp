// A track list of 1,000,000 lines in the search window: loading it from the track list file,
// the first paint, scrolling (to the end, and page by page), and appending found files in
// batches as a search does.
#include <unistd.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TrackListMaker.h"
#include "app/ProgramState.h"
#include "files/TextLines.h"
#include "platform/ScriptedPlatform.h"
#include "search/TrackListModel.h"
#include "search/USearchFile.h"

namespace {

constexpr int kLines = 1000000;

double Ms(const QElapsedTimer& timer) {
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    (void)argc;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder =
        std::string(tmp ? tmp : "/tmp") + "/korvalen-bench-list-" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    ScriptedPlatform desktop;
    App().Desktop = &desktop;
    App().SetProgramFolderFrom(folder + "korvalen");
    SaveLinesToFile(App().TrackListFileName(), MakeTrackList(kLines));
    {
        TFrmSearchFile window(nullptr);
        window.resize(800, 520);
        window.show();
        QCoreApplication::processEvents();
        auto* view = window.findChild<QListView*>(QStringLiteral("lb_FileList"));

        QElapsedTimer timer;
        timer.start();
        window.findChild<QPushButton*>(QStringLiteral("btn_LoadList"))->click();
        const double load = Ms(timer);
        timer.restart();
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        const double paint = Ms(timer);
        std::printf("load %d lines through the window: %.0f ms, then first paint %.1f ms\n",
                    window.FileList()->Count(), load, paint);

        QScrollBar* bar = view->verticalScrollBar();
        timer.restart();
        bar->setValue(bar->maximum());
        view->viewport()->repaint();
        std::printf("scroll to the end and paint: %.1f ms\n", Ms(timer));
        double worst = 0;
        timer.restart();
        for (int step = 0; step < 200; ++step) {
            QElapsedTimer one;
            one.start();
            bar->setValue(bar->value() - bar->pageStep() * 50);
            view->viewport()->repaint();
            worst = std::max(worst, Ms(one));
        }
        std::printf("200 jumps of 50 pages, each painted: %.1f ms in all, worst %.2f ms\n",
                    Ms(timer), worst);

        // Appending found files in batches of 500 to the full list, as a search does.
        worst = 0;
        timer.restart();
        for (int batch = 0; batch < 100; ++batch) {
            QElapsedTimer one;
            one.start();
            std::vector<std::string> found = MakeTrackList(500);
            window.FileList()->Append(std::move(found));
            window.UpdateListCount();
            QCoreApplication::processEvents();
            worst = std::max(worst, Ms(one));
        }
        std::printf(
            "100 batches of 500 appended to the million and shown: %.0f ms, worst %.1f "
            "ms\n",
            Ms(timer), worst);
        window.ListModified = false;
    }
    std::filesystem::remove_all(folder);
    App().Desktop = nullptr;
    return 0;
}
