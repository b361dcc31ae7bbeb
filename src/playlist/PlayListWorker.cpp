#include "playlist/PlayListWorker.h"

#include <utility>

#include "tracklist/TrackListFile.h"

PlayListWorker::PlayListWorker(BuildRequest request, QObject* parent)
    : QThread(parent), request_(std::move(request)) {}

PlayListWorker::~PlayListWorker() {
    RequestStop();
    wait();
}

void PlayListWorker::run() {
    outcome_ = RunBuild(request_, &progress_);
}

int64_t CountTrackList(const std::string& file) {
    try {
        TrackListFile list;
        list.Load(file);
        return int64_t(list.Count());
    } catch (...) {
        return -1;
    }
}

TrackListCounter::TrackListCounter(std::string file, QObject* parent)
    : QThread(parent), file_(std::move(file)) {}

void TrackListCounter::run() {
    count_ = CountTrackList(file_);
}
