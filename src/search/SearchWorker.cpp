#include "search/SearchWorker.h"

#include "scan/FolderScanner.h"

namespace {

// Gathers what a search finds and hands it over about every kBatchInterval.
class Batches {
public:
    Batches(Worker& worker, const TMyThread::BatchHandler& onBatch)
        : worker_(worker), onBatch_(onBatch), last_(std::chrono::steady_clock::now()) {}

    SearchBatch& Pending() { return *pending_; }

    void HandOverIfDue() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < TMyThread::kBatchInterval)
            return;
        last_ = now;
        HandOver();
    }

    void HandOver() {
        if (pending_->Files.empty() && !pending_->LastFolder && pending_->Unreadable.empty())
            return;
        worker_.Post([onBatch = onBatch_, batch = std::move(pending_)] { onBatch(batch); });
        pending_ = std::make_shared<SearchBatch>();
    }

private:
    Worker& worker_;
    const TMyThread::BatchHandler& onBatch_;
    std::shared_ptr<SearchBatch> pending_ = std::make_shared<SearchBatch>();
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

TMyThread::TMyThread(std::string startFolder, std::optional<std::vector<std::string>> roots,
                     SearchKinds kinds)
    : request_(std::make_shared<Request>(
          Request{std::move(startFolder), std::move(roots), kinds, std::nullopt})),
      isUpdate_(false) {}

TMyThread::TMyThread(TrackList list, std::vector<std::string> roots, SearchKinds kinds)
    : request_(std::make_shared<Request>(
          Request{std::string(), std::move(roots), kinds, std::move(list)})),
      isUpdate_(true) {}

void TMyThread::Start(QObject* context, BatchHandler onBatch,
                      std::function<void(std::exception_ptr error)> onEnd) {
    Worker::Start(
        context,
        [request = std::move(request_), onBatch](Worker& worker) {
            return Search(*request, worker, onBatch);
        },
        [this, onEnd = std::move(onEnd)](WorkResult<Outcome> result) {
            if (result.Value)
                outcome_ = std::move(*result.Value);
            onEnd(result.Error);
        });
}

TMyThread::Outcome TMyThread::Search(Request& request, Worker& worker,
                                     const BatchHandler& onBatch) {
    LowerCurrentThreadPriority();
    Batches batches(worker, onBatch);
    FolderScanner::Events events;
    events.FolderEntered = [&batches](const std::string& folder) {
        batches.Pending().LastFolder = folder;
        batches.HandOverIfDue();
    };
    events.FileFound = [&batches](const std::string& file) {
        batches.Pending().Files.push_back(file);
        batches.HandOverIfDue();
    };
    events.Progress = [&batches] { batches.HandOverIfDue(); };
    events.FolderUnreadable = [&batches](const std::string& place) {
        batches.Pending().Unreadable.push_back(place);
        batches.HandOverIfDue();
    };

    Outcome outcome;
    const std::atomic<bool>* stop = worker.Stop().Flag();
    if (request.Update) {
        // The files found are merged at the end, not handed over one by one.
        events.FileFound = nullptr;
        outcome.Update = UpdateTrackList(*request.Update, *request.Roots, request.Kinds,
                                         std::move(events), stop);
        batches.HandOver();
        outcome.Updated = std::move(request.Update);
        return outcome;
    }
    FolderScanner scanner(request.Kinds, std::move(events), stop);
    if (request.Roots)
        scanner.ScanRoots(*request.Roots);
    else
        scanner.ScanRoot(request.StartFolder);
    batches.HandOver();
    outcome.Found = scanner.FoundCount();
    return outcome;
}
