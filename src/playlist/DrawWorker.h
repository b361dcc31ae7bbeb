#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "draw/BuildJob.h"
#include "ui/Worker.h"

// The stop token of a build: the progress's own stop flag, which the core's build job reads.
StopToken BuildStopToken(const std::shared_ptr<BuildProgress>& progress);
// The outcome of a build whose work threw what the core's job does not catch (out of memory):
// it failed, and nothing was written.
BuildOutcome FailedBuild(std::exception_ptr error);

// A build in two steps, for a look at the tracks before they are written: the draw
// (DrawPlayList, with every track measured) or the write of what was drawn
// (WriteDrawnPlayList), away from the window's thread. It gets its request and its tracks by
// value; the window reads the progress while it runs and the rest once its end has come.
class DrawWorker : public Worker {
    Q_OBJECT
public:
    // Draws the tracks of the request.
    explicit DrawWorker(BuildRequest request);
    // Writes the tracks drawn.
    DrawWorker(BuildRequest request, DrawnPlayList drawn);

    // Starts the work; finished runs on context's thread once it has ended.
    void Start(QObject* context, std::function<void()> finished);

    const BuildProgress& Progress() const { return *progress_; }
    bool Writing() const { return writing_; }

    // Once the work has ended: the tracks drawn (still held after a write), and how the work
    // ended (a draw ready to be written ends as Written).
    DrawnPlayList TakeDrawn() { return std::move(drawn_); }
    const BuildOutcome& Outcome() const { return outcome_; }

private:
    DrawWorker(std::shared_ptr<BuildProgress> progress, BuildRequest request, bool writing,
               DrawnPlayList drawn);

    struct Result {
        DrawnPlayList Drawn;
        BuildOutcome Outcome;
    };

    const std::shared_ptr<BuildProgress> progress_;
    BuildRequest request_;  // the work's, from the start on
    const bool writing_;
    DrawnPlayList drawn_;
    BuildOutcome outcome_;
};
