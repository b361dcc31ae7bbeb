#include "search/SearchWorker.h"

#include "scan/FolderScanner.h"

TMyThread::TMyThread(std::string startFolder, std::optional<std::vector<std::string>> roots,
                     SearchKinds kinds)
    : startFolder_(std::move(startFolder)), roots_(std::move(roots)), kinds_(kinds) {}

TMyThread::TMyThread(TrackList list, std::vector<std::string> roots, SearchKinds kinds)
    : roots_(std::move(roots)), kinds_(kinds), update_(std::move(list)) {}

TMyThread::~TMyThread() {
    StopRequested = true;
    wait();
}

void TMyThread::run() {
    LowerCurrentThreadPriority();
    pending_ = std::make_shared<SearchBatch>();
    lastHandOver_ = std::chrono::steady_clock::now();

    FolderScanner::Events events;
    events.FolderEntered = [this](const std::string& folder) {
        pending_->LastFolder = folder;
        HandOverIfDue();
    };
    events.FileFound = [this](const std::string& file) {
        pending_->Files.push_back(file);
        HandOverIfDue();
    };
    events.Progress = [this] { HandOverIfDue(); };
    events.FolderUnreadable = [this](const std::string& place) {
        pending_->Unreadable.push_back(place);
        HandOverIfDue();
    };

    if (update_) {
        // The files found are merged at the end, not handed over one by one.
        events.FileFound = nullptr;
        updateResult_ =
            UpdateTrackList(*update_, *roots_, kinds_, std::move(events), &StopRequested);
        HandOver();
        pending_.reset();
        return;
    }
    FolderScanner scanner(kinds_, std::move(events), &StopRequested);
    if (roots_)
        scanner.ScanRoots(*roots_);
    else
        scanner.ScanRoot(startFolder_);
    HandOver();
    foundCount_ = scanner.FoundCount();
    pending_.reset();
}

void TMyThread::HandOverIfDue() {
    auto now = std::chrono::steady_clock::now();
    if (now - lastHandOver_ < kBatchInterval)
        return;
    lastHandOver_ = now;
    HandOver();
}

void TMyThread::HandOver() {
    if (pending_->Files.empty() && !pending_->LastFolder && pending_->Unreadable.empty())
        return;
    Q_EMIT BatchReady(std::move(pending_));
    pending_ = std::make_shared<SearchBatch>();
}

ListJob::ListJob(std::function<void()> work, QObject* parent)
    : QThread(parent), work_(std::move(work)) {}
