#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scan/TrackListUpdate.h"
#include "tracklist/TrackList.h"
#include "tracks/FileKinds.h"
#include "ui/Worker.h"

// What a worker found since its last hand-over, in scan order: the files, the last folder it
// entered (the one the progress label shows) and the places it could not read.
struct SearchBatch {
    std::vector<std::string> Files;
    std::optional<std::string> LastFolder;
    std::vector<std::string> Unreadable;
};

// The search worker: one search, from its start to its end. It walks its own copy of the roots
// (or its one start folder) with the kinds it was given, below normal priority, and hands what
// it finds to the window in batches (about every 25 ms and at the end), then its end.
class TMyThread : public Worker {
    Q_OBJECT
public:
    // With roots, each root is scanned in order (an empty list scans nothing); without,
    // startFolder is scanned.
    TMyThread(std::string startFolder, std::optional<std::vector<std::string>> roots,
              SearchKinds kinds);
    // An update: the roots are searched again and merged into list, a copy of the window's
    // list (UpdateTrackList); no files are handed over, the merged list is taken at the end.
    TMyThread(TrackList list, std::vector<std::string> roots, SearchKinds kinds);

    using BatchHandler = std::function<void(const std::shared_ptr<SearchBatch>& batch)>;
    // Starts the search: each batch goes to onBatch, then its end (with what the search threw,
    // if it did) to onEnd, both on context's thread while it lives.
    void Start(QObject* context, BatchHandler onBatch,
               std::function<void(std::exception_ptr error)> onEnd);

    bool IsUpdate() const { return isUpdate_; }
    // The merged list and what the merge did; valid once the end has come.
    TrackList& UpdatedList() { return *outcome_.Updated; }
    const TrackListUpdate& UpdateResult() const { return outcome_.Update; }
    // Matching files found; valid once the end has come.
    std::int64_t FoundCount() const { return outcome_.Found; }

    static constexpr std::chrono::milliseconds kBatchInterval{25};

private:
    struct Request {
        std::string StartFolder;
        std::optional<std::vector<std::string>> Roots;
        SearchKinds Kinds;
        std::optional<TrackList> Update;
    };
    struct Outcome {
        std::optional<TrackList> Updated;
        TrackListUpdate Update;
        std::int64_t Found = 0;
    };
    static Outcome Search(Request& request, Worker& worker, const BatchHandler& onBatch);

    std::shared_ptr<Request> request_;  // the work's, from the start on
    const bool isUpdate_;
    Outcome outcome_;
};
