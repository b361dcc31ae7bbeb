#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/FileError.h"
#include "index/IndexFill.h"
#include "index/TrackIndex.h"
#include "ui/Worker.h"

// The builder's track index work, away from the window's thread; each owns nothing of the
// window and gets its inputs by value.

// Counts the tracks of the index that match a query.
class QueryCounter : public Worker {
    Q_OBJECT
public:
    QueryCounter(std::string trackListFile, std::string query);

    // Starts the count; finished runs on context's thread once it has ended.
    void Start(QObject* context, std::function<void()> finished);

    struct Result {
        MatchCount Count;
        std::optional<FileMessage> Error;  // why the query or the index cannot be read
    };
    // Once the end has come.
    const Result& Outcome() const { return result_; }
    const std::string& Query() const { return query_; }

private:
    const std::string file_;
    const std::string query_;
    Result result_;
};

// Fills the index from the whole track list (IndexTrackList).
class IndexWorker : public Worker {
    Q_OBJECT
public:
    explicit IndexWorker(std::string trackListFile);

    // Starts the fill; finished runs on context's thread once it has ended.
    void Start(QObject* context, std::function<void()> finished);

    // Read by the window while the fill runs.
    const IndexProgress& Progress() const { return *progress_; }
    // Once the end has come.
    const IndexSummary& Summary() const { return summary_; }
    // Why the list or the index could not be read or written; nothing when filled.
    const std::optional<FileMessage>& Error() const { return error_; }

private:
    const std::string file_;
    const std::shared_ptr<IndexProgress> progress_ = std::make_shared<IndexProgress>();
    IndexSummary summary_;
    std::optional<FileMessage> error_;
};
