#include "playlist/PlayListWorker.h"

#include <utility>

#include "playlist/DrawWorker.h"

PlayListWorker::PlayListWorker(BuildRequest request)
    : PlayListWorker(std::make_shared<BuildProgress>(), std::move(request)) {}

PlayListWorker::PlayListWorker(std::shared_ptr<BuildProgress> progress, BuildRequest request)
    : Worker(BuildStopToken(progress)),
      progress_(std::move(progress)),
      request_(std::move(request)) {}

void PlayListWorker::Start(QObject* context, std::function<void()> finished) {
    Worker::Start(
        context,
        [progress = progress_, request = std::move(request_)](Worker&) {
            return RunBuild(request, progress.get());
        },
        [this, finished = std::move(finished)](WorkResult<BuildOutcome> result) {
            outcome_ = result.Value ? std::move(*result.Value) : FailedBuild(result.Error);
            finished();
        });
}
