#include "playlist/PlayListWorker.h"

#include <exception>
#include <utility>
#include <vector>

#include "files/TextLines.h"
#include "playlist/PlayListBuilder.h"

PlayListWorker::PlayListWorker(Job job, QObject* parent) : QThread(parent), job_(std::move(job)) {}

PlayListWorker::~PlayListWorker() {
    RequestStop();
    wait();
}

void PlayListWorker::run() {
    try {
        Build();
    } catch (const std::exception& error) {
        outcome_.Error = error.what();
    } catch (...) {
        outcome_.Error = "Unknown error";
    }
}

void PlayListWorker::Build() {
    std::vector<std::string> entries;
    LoadLinesFromFile(job_.TrackListFile, entries);
    entriesTotal_ = int64_t(entries.size());
    PlayListBuilder builder(job_.Seed);
    builder.Progress = [this](int64_t position, bool) { position_ = position; };
    builder.Checked = [this](int64_t checked) {
        entriesChecked_ = checked;
        return !stopRequested_;
    };
    BuildResult result = job_.ByCount ? builder.BuildByCount(std::move(entries), job_.Target)
                                      : builder.BuildByTime(std::move(entries), job_.Target);
    outcome_.Tracks = int64_t(result.Tracks.size());
    outcome_.TotalMs = result.TotalMs;
    outcome_.TargetReached = result.TargetReached;
    if (stopRequested_)
        return;
    // Replaced atomically: a play list is written whole or not at all.
    SavePlayList(job_.PlayListFile, result.Tracks);
    outcome_.Written = true;
}

TrackListCounter::TrackListCounter(std::string file, QObject* parent)
    : QThread(parent), file_(std::move(file)) {}

void TrackListCounter::run() {
    try {
        std::vector<std::string> lines;
        LoadLinesFromFile(file_, lines);
        count_ = int64_t(lines.size());
    } catch (...) {
        count_ = -1;
    }
}
