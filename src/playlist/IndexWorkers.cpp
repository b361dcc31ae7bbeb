#include "playlist/IndexWorkers.h"

#include <utility>

#include "ui/ErrorTexts.h"

QueryCounter::QueryCounter(std::string trackListFile, std::string query)
    : file_(std::move(trackListFile)), query_(std::move(query)) {}

void QueryCounter::Start(QObject* context, std::function<void()> finished) {
    Worker::Start(
        context,
        [file = file_, query = query_](Worker& worker) {
            return CountMatching(file, query, worker.Stop().Flag());
        },
        [this, finished = std::move(finished)](WorkResult<MatchCount> result) {
            if (result.Value)
                result_.Count = *result.Value;
            else
                result_.Error = ErrorMessageOf(result.Error);
            finished();
        });
}

IndexWorker::IndexWorker(std::string trackListFile) : file_(std::move(trackListFile)) {}

void IndexWorker::Start(QObject* context, std::function<void()> finished) {
    Worker::Start(
        context,
        [file = file_, progress = progress_](Worker& worker) {
            return IndexTrackList(file, *progress, *worker.Stop().Flag());
        },
        [this, finished = std::move(finished)](WorkResult<IndexSummary> result) {
            if (result.Value)
                summary_ = *result.Value;
            else
                error_ = ErrorMessageOf(result.Error);
            finished();
        });
}
