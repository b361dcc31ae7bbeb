#pragma once

#include <QThread>

#include "draw/BuildJob.h"

// The thread of a build in two steps, for a look at the tracks before they are written: the
// draw (DrawPlayList, with every track measured) or the write of what was drawn
// (WriteDrawnPlayList), away from the window's thread. It gets its request and its tracks by
// value; the window reads the progress while it runs and the rest once finished() has come.
class DrawWorker : public QThread {
    Q_OBJECT
public:
    // Draws the tracks of the request.
    explicit DrawWorker(BuildRequest request, QObject* parent = nullptr);
    // Writes the tracks drawn.
    DrawWorker(BuildRequest request, DrawnPlayList drawn, QObject* parent = nullptr);
    // Asks the work to stop and waits for the thread.
    ~DrawWorker() override;

    void RequestStop() { progress_.StopRequested = true; }
    const BuildProgress& Progress() const { return progress_; }
    bool Writing() const { return writing_; }

    // Once the thread has finished: the tracks drawn (still held after a write), and how the
    // work ended (a draw ready to be written ends as Written).
    DrawnPlayList TakeDrawn() { return std::move(drawn_); }
    const BuildOutcome& Outcome() const { return outcome_; }

protected:
    void run() override;

private:
    const BuildRequest request_;
    const bool writing_;
    DrawnPlayList drawn_;
    BuildProgress progress_;
    BuildOutcome outcome_;
};
