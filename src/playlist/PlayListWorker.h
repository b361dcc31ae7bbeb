#pragma once

#include <functional>
#include <memory>

#include "draw/BuildJob.h"
#include "ui/Worker.h"

// One play list build: it runs the core's build job (BuildJob.h) away from the window's thread.
// It owns nothing of the window: it gets its request by value, and the window reads the
// progress while it runs and the outcome once its end has come.
class PlayListWorker : public Worker {
    Q_OBJECT
public:
    explicit PlayListWorker(BuildRequest request);

    // Starts the build; finished runs on context's thread once it has ended.
    void Start(QObject* context, std::function<void()> finished);

    // Read by the window while the build runs. RequestStop ends it after the entry being
    // checked; nothing is written then.
    const BuildProgress& Progress() const { return *progress_; }

    // Valid once the end has come.
    const BuildOutcome& Outcome() const { return outcome_; }

private:
    PlayListWorker(std::shared_ptr<BuildProgress> progress, BuildRequest request);

    const std::shared_ptr<BuildProgress> progress_;
    BuildRequest request_;  // the work's, from the start on
    BuildOutcome outcome_;
};
