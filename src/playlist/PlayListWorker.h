#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <string>

#include "draw/DrawSettings.h"
#include "formats/PlayListFormats.h"

// One build of a play list away from the window's thread: it reads the track list file, draws
// the tracks and writes the play list. It owns nothing of the window: it gets its job by
// value, and the window reads the progress counters while it runs and the outcome once
// finished() has come. A stopped build writes nothing, not even while the tags of the chosen
// tracks are read for the play list.
class PlayListWorker : public QThread {
    Q_OBJECT
public:
    struct Job {
        std::string TrackListFile;
        std::string PlayListFile;
        bool ByCount = true;
        int64_t Target = 0;  // tracks (count mode) or milliseconds (time mode)
        uint64_t Seed = 0;
        PlayListOptions Format;  // the play list's format and whether its paths are relative
        DrawSettings Draw;       // the draw options, with their files beside the track list
    };

    struct Outcome {
        int64_t Tracks = 0;   // tracks written
        int64_t TotalMs = 0;  // time mode: their playing time
        bool TargetReached = false;
        bool Fitted = false;         // time mode with an exact or never-over fit: the total fits
        bool Written = false;        // the play list file was written
        std::string Error;           // the reason the build failed, when it did
        bool DrawFilesSaved = true;  // the history and the length cache were written
    };

    explicit PlayListWorker(Job job, QObject* parent = nullptr);
    // Asks the build to stop and waits for the thread.
    ~PlayListWorker() override;

    // Ends the build after the entry being checked; nothing is written then.
    void RequestStop() { stopRequested_ = true; }
    bool StopRequested() const { return stopRequested_; }

    // Read by the window while the build runs.
    int64_t EntriesTotal() const { return entriesTotal_; }
    int64_t EntriesChecked() const { return entriesChecked_; }
    int64_t Position() const { return position_; }  // tracks written or milliseconds gathered

    // Valid once the thread has finished.
    const Outcome& Result() const { return outcome_; }

protected:
    void run() override;

private:
    void Build();

    const Job job_;
    Outcome outcome_;
    std::atomic<bool> stopRequested_{false};
    std::atomic<int64_t> entriesTotal_{0};
    std::atomic<int64_t> entriesChecked_{0};
    std::atomic<int64_t> position_{0};
};

// Counts the lines of the track list file away from the window's thread. Count() is the
// number of entries once finished() has come, or -1 when the file could not be read.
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
    int64_t count_ = -1;
};
