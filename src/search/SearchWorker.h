#pragma once

#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/TrackListUpdate.h"
#include "tracklist/TrackList.h"
#include "tracks/FileKinds.h"

// What a worker found since its last hand-over, in scan order: the files, the last folder it
// entered (the one the progress label shows) and the places it could not read.
struct SearchBatch {
    std::vector<std::string> Files;
    std::optional<std::string> LastFolder;
    std::vector<std::string> Unreadable;
};

// The search worker thread: one search, from its start to its end. It walks its own copy of
// the roots (or its one start folder) with the kinds it was given, below normal priority, and
// hands what it finds to the window in batches (about every 25 ms and at the end) through
// queued signals. It never waits on the window, so the window may wait for it.
class TMyThread : public QThread {
    Q_OBJECT
public:
    // With roots, each root is scanned in order (an empty list scans nothing); without,
    // startFolder is scanned.
    TMyThread(std::string startFolder, std::optional<std::vector<std::string>> roots,
              SearchKinds kinds);
    // An update: the roots are searched again and merged into list, a copy of the window's
    // list (UpdateTrackList); no files are handed over, the merged list is taken at the end.
    TMyThread(TrackList list, std::vector<std::string> roots, SearchKinds kinds);
    ~TMyThread() override;

    bool IsUpdate() const { return update_.has_value(); }
    // The merged list and what the merge did; valid once the thread has finished.
    TrackList& UpdatedList() { return *update_; }
    const TrackListUpdate& UpdateResult() const { return updateResult_; }

    // Set by the window to end the walk; read by the walk before each entry.
    std::atomic<bool> StopRequested{false};

    // Matching files found; valid once the thread has finished.
    std::int64_t FoundCount() const { return foundCount_; }

    static constexpr std::chrono::milliseconds kBatchInterval{25};

Q_SIGNALS:
    void BatchReady(std::shared_ptr<SearchBatch> batch);

protected:
    void run() override;

private:
    void HandOverIfDue();
    void HandOver();

    const std::string startFolder_;
    const std::optional<std::vector<std::string>> roots_;
    const SearchKinds kinds_;
    std::optional<TrackList> update_;
    TrackListUpdate updateResult_;
    std::int64_t foundCount_ = 0;
    std::shared_ptr<SearchBatch> pending_;
    std::chrono::steady_clock::time_point lastHandOver_;
};

// One piece of long work on the search window's list away from the window's thread: reading
// a big track list file, looking for the files of a million lines. It owns nothing of the
// window: the work gets what it needs by value, or reads the window's list while the window
// takes no input; the window takes the outcome once finished() has come.
class ListJob : public QThread {
    Q_OBJECT
public:
    explicit ListJob(std::function<void()> work, QObject* parent = nullptr);
    ~ListJob() override { wait(); }

protected:
    void run() override { work_(); }

private:
    const std::function<void()> work_;
};
