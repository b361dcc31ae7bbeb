/*
 * Runs one step of a build, the draw or the write, on a worker thread and brings its result back
 * to the window's side. Start() moves the request and tracks into the work, so a worker serves for
 * one start. Progress and the stop flag are the state shared while it runs; tracks and outcome are
 * stored just before the caller's callback.
 */
#include "playlist/DrawWorker.h"

#include <utility>

#include "ui/ErrorTexts.h"

StopToken BuildStopToken(const std::shared_ptr<BuildProgress>& progress) {
    // Points at the flag but shares ownership of the whole progress, so the flag lives as long as
    // any token does.
    return StopToken(std::shared_ptr<std::atomic<bool>>(progress, &progress->StopRequested));
}

BuildOutcome FailedBuild(std::exception_ptr error) {
    BuildOutcome outcome;
    outcome.Ended = BuildOutcome::End::Failed;
    outcome.ErrorMessage = ErrorMessageOf(error);
    outcome.Error = outcome.ErrorMessage.English();
    return outcome;
}

DrawWorker::DrawWorker(BuildRequest request)
    : DrawWorker(std::make_shared<BuildProgress>(), std::move(request), false, DrawnPlayList()) {}

DrawWorker::DrawWorker(BuildRequest request, DrawnPlayList drawn)
    : DrawWorker(std::make_shared<BuildProgress>(), std::move(request), true, std::move(drawn)) {}

DrawWorker::DrawWorker(std::shared_ptr<BuildProgress> progress, BuildRequest request, bool writing,
                       DrawnPlayList drawn)
    : Worker(BuildStopToken(progress)),
      progress_(std::move(progress)),
      request_(std::move(request)),
      writing_(writing),
      drawn_(std::move(drawn)) {}

void DrawWorker::Start(QObject* context, std::function<void()> finished) {
    // The work captures no this. The tracks sit behind a shared pointer because a lambda's own
    // captures are const here, and they must be moved out at the end.
    auto work = [progress = progress_, request = std::move(request_), writing = writing_,
                 drawn = std::make_shared<DrawnPlayList>(std::move(drawn_))](Worker&) {
        Result result;
        if (writing) {
            result.Outcome = WriteDrawnPlayList(request, *drawn, progress.get());
            result.Drawn = std::move(*drawn);
            return result;
        }
        result.Drawn = DrawPlayList(request, progress.get());
        // Only a draw that is ready gets measured; a measuring cut short turns it into a stopped
        // build. The outcome is copied afterwards to include that.
        if (result.Drawn.Ready() && !result.Drawn.Measure(progress->StopRequested))
            result.Drawn.Outcome.Ended = BuildOutcome::End::Stopped;
        result.Outcome = result.Drawn.Outcome;
        return result;
    };
    Worker::Start(context, std::move(work),
                  [this, finished = std::move(finished)](WorkResult<Result> result) {
                      // No value means the work threw.
                      if (result.Value) {
                          drawn_ = std::move(result.Value->Drawn);
                          outcome_ = std::move(result.Value->Outcome);
                      } else {
                          outcome_ = FailedBuild(result.Error);
                      }
                      finished();
                  });
}
