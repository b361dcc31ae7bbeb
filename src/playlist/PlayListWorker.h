#pragma once

#include <QThread>

#include "draw/BuildJob.h"

// The thread of one play list build: it runs the core's build job (BuildJob.h) away from the
// window's thread. It owns nothing of the window: it gets its request by value, and the window
// reads the progress while it runs and the outcome once finished() has come.
class PlayListWorker : public QThread {
    Q_OBJECT
public:
    explicit PlayListWorker(BuildRequest request, QObject* parent = nullptr);
    // Asks the build to stop and waits for the thread.
    ~PlayListWorker() override;

    // Ends the build after the entry being checked; nothing is written then.
    void RequestStop() { progress_.StopRequested = true; }
    bool StopRequested() const { return progress_.StopRequested; }

    // Read by the window while the build runs.
    const BuildProgress& Progress() const { return progress_; }

    // Valid once the thread has finished.
    const BuildOutcome& Outcome() const { return outcome_; }

protected:
    void run() override;

private:
    const BuildRequest request_;
    BuildProgress progress_;
    BuildOutcome outcome_;
};
