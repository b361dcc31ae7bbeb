#include "playlist/IndexWorkers.h"

#include <utility>

#include "files/FileError.h"
#include "tracklist/TrackListFile.h"

QueryCounter::QueryCounter(std::string trackListFile, std::string query, QObject* parent)
    : QThread(parent), file_(std::move(trackListFile)), query_(std::move(query)) {}

QueryCounter::~QueryCounter() {
    stop_ = true;
    wait();
}

void QueryCounter::run() {
    try {
        result_.Count = CountMatching(file_, query_, &stop_);
    } catch (const QueryError& error) {
        result_.Error = error.What;
    } catch (const IndexError& error) {
        result_.Error = error.what();
    }
}

IndexWorker::IndexWorker(std::string trackListFile, QObject* parent)
    : QThread(parent), file_(std::move(trackListFile)) {}

IndexWorker::~IndexWorker() {
    stop_ = true;
    wait();
}

void IndexWorker::run() {
    try {
        TrackListFile list;
        list.Load(file_, &stop_);
        TrackIndex index(TrackIndexPathFor(file_));
        summary_ = FillIndex(index, list, FillScope::Whole, progress_, stop_, file_);
        if (stop_)
            summary_.Stopped = true;
    } catch (const std::exception& error) {
        error_ = error.what();
    }
}
