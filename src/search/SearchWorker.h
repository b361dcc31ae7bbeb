#pragma once

#include <QThread>
#include <atomic>
#include <chrono>
#include <cstdint>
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

// Reads a track list file away from the window's thread: a list of a million lines takes a
// good part of a second to read and index. It owns nothing of the window: it gets the file's
// name by value, and the window takes the list once finished() has come.
class TrackListLoader : public QThread {
    Q_OBJECT
public:
    explicit TrackListLoader(std::string file, QObject* parent = nullptr);
    ~TrackListLoader() override { wait(); }

    // Valid once the thread has finished: the list read, the repeated lines it left out, and
    // the error's text when the file could not be read (the list is then empty).
    TrackList& List() { return list_; }
    size_t Repeats() const { return repeats_; }
    const std::string& Error() const { return error_; }

protected:
    void run() override;

private:
    const std::string file_;
    TrackList list_;
    size_t repeats_ = 0;
    std::string error_;
};
