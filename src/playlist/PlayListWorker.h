#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <string>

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

// Counts the paths of the track list file away from the window's thread. Count() is the
// number of paths once finished() has come, or -1 when the file could not be read.
class TrackListCounter : public QThread {
    Q_OBJECT
public:
    explicit TrackListCounter(std::string file, QObject* parent = nullptr);
    ~TrackListCounter() override { wait(); }

    int64_t Count() const { return count_; }

protected:
    void run() override;

private:
    const std::string file_;
    std::atomic<int64_t> count_ = -1;  // written by the thread, read by the window
};

// The number of paths in the track list file (each path once), or -1 when it cannot be read.
int64_t CountTrackList(const std::string& file);
