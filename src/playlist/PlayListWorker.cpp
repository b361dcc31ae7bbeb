#include "playlist/PlayListWorker.h"

#include <utility>

PlayListWorker::PlayListWorker(BuildRequest request, QObject* parent)
    : QThread(parent), request_(std::move(request)) {}

PlayListWorker::~PlayListWorker() {
    RequestStop();
    wait();
}

void PlayListWorker::run() {
    outcome_ = RunBuild(request_, &progress_);
}
