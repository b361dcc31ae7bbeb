#pragma once

#include <QThread>
#include <atomic>
#include <cstdint>
#include <string>

#include "index/IndexFill.h"
#include "index/TrackIndex.h"

// The threads of the builder's track index work, away from the window's thread; each owns
// nothing of the window and gets its inputs by value.

// Counts the tracks of the index that match a query. Result() once finished() has come.
class QueryCounter : public QThread {
    Q_OBJECT
public:
    QueryCounter(std::string trackListFile, std::string query, QObject* parent = nullptr);
    ~QueryCounter() override;

    struct Result {
        MatchCount Count;
        std::string Error;  // why the query or the index cannot be read; "" when counted
    };
    const Result& Outcome() const { return result_; }
    const std::string& Query() const { return query_; }

protected:
    void run() override;

private:
    const std::string file_;
    const std::string query_;
    std::atomic<bool> stop_{false};
    Result result_;
};

// Fills the index from the whole track list (FillIndex, FillScope::Whole).
class IndexWorker : public QThread {
    Q_OBJECT
public:
    explicit IndexWorker(std::string trackListFile, QObject* parent = nullptr);
    // Asks the fill to stop and waits for it.
    ~IndexWorker() override;

    void RequestStop() { stop_ = true; }
    const IndexProgress& Progress() const { return progress_; }
    // Once finished() has come.
    const IndexSummary& Summary() const { return summary_; }
    const std::string& Error() const { return error_; }

protected:
    void run() override;

private:
    const std::string file_;
    std::atomic<bool> stop_{false};
    IndexProgress progress_;
    IndexSummary summary_;
    std::string error_;
};
