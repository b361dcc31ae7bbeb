#include "playlist/DrawWorker.h"

#include <utility>

DrawWorker::DrawWorker(BuildRequest request, QObject* parent)
    : QThread(parent), request_(std::move(request)), writing_(false) {}

DrawWorker::DrawWorker(BuildRequest request, DrawnPlayList drawn, QObject* parent)
    : QThread(parent), request_(std::move(request)), writing_(true), drawn_(std::move(drawn)) {}

DrawWorker::~DrawWorker() {
    RequestStop();
    wait();
}

void DrawWorker::run() {
    if (writing_) {
        outcome_ = WriteDrawnPlayList(request_, drawn_, &progress_);
        return;
    }
    drawn_ = DrawPlayList(request_, &progress_);
    if (drawn_.Ready() && !drawn_.Measure(progress_.StopRequested))
        drawn_.Outcome.Ended = BuildOutcome::End::Stopped;
    outcome_ = drawn_.Outcome;
}
