#include "playlist/IndexWorkers.h"

#include <utility>

#include "files/FileError.h"
#include "tracklist/TrackListFile.h"

namespace {

// What a work threw, as the windows say it.
std::string ErrorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const QueryError& thrown) {
        return thrown.What;
    } catch (const std::exception& thrown) {
        return thrown.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace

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
                result_.Error = ErrorText(result.Error);
            finished();
        });
}

IndexWorker::IndexWorker(std::string trackListFile) : file_(std::move(trackListFile)) {}

void IndexWorker::Start(QObject* context, std::function<void()> finished) {
    Worker::Start(
        context,
        [file = file_, progress = progress_](Worker& worker) {
            const std::atomic<bool>& stop = *worker.Stop().Flag();
            TrackListFile list;
            list.Load(file, &stop);
            TrackIndex index(TrackIndexPathFor(file));
            IndexSummary summary = FillIndex(index, list, FillScope::Whole, *progress, stop, file);
            if (stop)
                summary.Stopped = true;
            return summary;
        },
        [this, finished = std::move(finished)](WorkResult<IndexSummary> result) {
            if (result.Value)
                summary_ = *result.Value;
            else
                error_ = ErrorText(result.Error);
            finished();
        });
}
