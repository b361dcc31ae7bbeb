/*
 * Brings a track index in step with a track list: several helper threads read files while the
 * calling thread alone writes to the index. Fill first matches the index's tracks to the list's
 * rows, gathers the rows to look at, and starts the helpers on them. They pass facts and vanished
 * paths through Handover, under its mutex, and Write empties it in batches. Tracks are removed
 * only after the helpers have been joined. FillIndex adds a note of the list file's state, which
 * ListIndexed later compares.
 */
#include "index/IndexFill.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "files/UsableCores.h"
#include "index/ListRows.h"
#include "tracklist/TrackListFile.h"

namespace {

using Clock = std::chrono::steady_clock;

// Tracks written a transaction, and how long what was read may wait for its transaction.
constexpr size_t kBatch = 500;
// Without this limit, slow reads would keep finished tracks in memory until 500 had gathered, and
// a kill would lose them.
constexpr auto kBatchWait = std::chrono::milliseconds(250);

struct KnownRow {
    KnownTrack Track;
    bool Known = false;
};

// What the helpers hand to the writing thread.
struct Handover {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::vector<TrackIndex::Entry> Read;
    std::vector<std::string> Gone;  // known to the index, no file any more
    unsigned Running = 0;
};

class Fill {
public:
    Fill(TrackIndex& index, const TrackListFile& list, FillScope scope, IndexProgress& progress,
         const std::atomic<bool>& stop, const FactsReader& read)
        : index_(index),
          list_(list),
          scope_(scope),
          progress_(progress),
          stop_(stop),
          read_(read) {}

    IndexSummary Run(unsigned threads) {
        summary_.Entries = int64_t(list_.Count());
        LearnKnown();
        // With Missing, a list of 1000 rows of which 990 are tagged gives 10 rows of work, and 990
        // count as unchanged at once; with Whole every row is work and that count starts at 0.
        for (size_t row = 0; row < list_.Count(); ++row)
            if (scope_ == FillScope::Whole || !known_[row].Track.Tagged)
                work_.push_back(uint32_t(row));
        summary_.Unchanged = summary_.Entries - int64_t(work_.size());
        progress_.Entries = int64_t(work_.size());
        // clamp needs a high bound not below its low one, hence the inner max: 8 threads for 3
        // rows become 3, and for no rows one helper starts and ends at once.
        threads = std::clamp<unsigned>(threads ? threads : IndexThreads(), 1,
                                       unsigned(std::max<size_t>(1, work_.size())));
        {
            std::vector<std::jthread> helpers;
            // Set before any helper starts, as each lowers it on leaving and Write takes 0 to mean
            // that all are done.
            handover_.Running = threads;
            for (unsigned i = 0; i < threads; ++i)
                helpers.emplace_back([this] { Help(); });
            try {
                Write();
            } catch (...) {
                // Leaving the block joins the helpers, so without this flag the error would wait
                // until they had gone through all the work.
                failed_ = true;  // the helpers end, and then the error goes on
                throw;
            }
        }
        summary_.Stopped = stop_;
        if (scope_ == FillScope::Whole && !summary_.Stopped && !removed_.empty()) {
            index_.Remove(removed_);
            summary_.Removed += int64_t(removed_.size());
        }
        return summary_;
    }

private:
    // What the index knows of each row; with the whole list, the tracks it lacks are to go.
    void LearnKnown() {
        known_.assign(list_.Count(), {});
        ListRows rows(list_);
        index_.ForEachKnown([&](std::string_view path, const KnownTrack& track) {
            if (std::optional<uint32_t> row = rows.Find(path))
                known_[*row] = {track, true};
            else if (scope_ == FillScope::Whole)
                removed_.emplace_back(path);
        });
    }

    void Help() {
        std::string path;
        while (!stop_ && !failed_) {
            // Each index goes to one helper only; next_ may run past the end, which the test below
            // catches.
            const size_t i = next_.fetch_add(1);
            if (i >= work_.size())
                break;
            const uint32_t row = work_[i];
            const std::string_view line = list_.Line(row);
            path.assign(line.data(), line.size());
            Look(row, path);
            ++progress_.Checked;
        }
        // The count drops under the mutex, so that Write cannot miss the wake between testing its
        // condition and going to sleep.
        std::lock_guard lock(handover_.Mutex);
        --handover_.Running;
        handover_.Wake.notify_one();
    }

    void Look(uint32_t row, const std::string& path) {
        const KnownRow& known = known_[row];
        // An equal stamp spares reading the file. A file that gives no stamp goes on to read_,
        // whose empty result counts it under NoFile.
        if (scope_ == FillScope::Whole && known.Known && known.Track.Tagged) {
            std::optional<FileStamp> stamp = StampOf(path);
            if (stamp && *stamp == known.Track.Stamp) {
                ++unchanged_;
                return;
            }
        }
        // Read before the lock is taken, so that helpers wait for each other only while handing
        // over.
        std::optional<TrackFacts> facts = read_(path);
        std::lock_guard lock(handover_.Mutex);
        if (facts) {
            handover_.Read.push_back({path, std::move(*facts)});
            ++progress_.Read;
            if (handover_.Read.size() >= kBatch)
                handover_.Wake.notify_one();
        } else {
            ++noFile_;
            if (known.Known)
                handover_.Gone.push_back(path);
        }
    }

    // Writes what the helpers read until they are done.
    void Write() {
        std::unique_lock lock(handover_.Mutex);
        Clock::time_point last = Clock::now();
        while (true) {
            handover_.Wake.wait_for(lock, kBatchWait, [this] {
                return handover_.Running == 0 || handover_.Read.size() >= kBatch;
            });
            const bool done = handover_.Running == 0;
            if (done || handover_.Read.size() >= kBatch || Clock::now() - last >= kBatchWait) {
                std::vector<TrackIndex::Entry> batch = std::move(handover_.Read);
                // A moved-from vector holds an unspecified state; clear makes it surely empty.
                handover_.Read.clear();
                for (std::string& gone : handover_.Gone)
                    removed_.push_back(std::move(gone));
                handover_.Gone.clear();
                // The transaction runs unlocked, so that helpers can go on handing over meanwhile.
                lock.unlock();
                if (!batch.empty())
                    index_.Put(batch);
                summary_.Read += int64_t(batch.size());
                last = Clock::now();
                lock.lock();
            }
            if (done && handover_.Read.empty())
                break;
        }
        summary_.Unchanged += unchanged_;
        summary_.NoFile = noFile_;
    }

    TrackIndex& index_;
    const TrackListFile& list_;
    FillScope scope_;
    IndexProgress& progress_;
    const std::atomic<bool>& stop_;
    const FactsReader& read_;
    // known_ and work_ are filled before the helpers start and only read while they run, so they
    // need no lock; removed_ and summary_ are touched by the calling thread alone.
    std::vector<KnownRow> known_;
    std::vector<uint32_t> work_;
    std::vector<std::string> removed_;
    std::atomic<size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::atomic<int64_t> unchanged_{0};
    std::atomic<int64_t> noFile_{0};
    Handover handover_;
    IndexSummary summary_;
};

}  // namespace

namespace {

constexpr const char* kListNote = "list";

// The state of the list file as the index notes it.
std::string ListState(const std::string& listFile) {
    // Size 1200, time 77 and file a.txt give "1200 77 a.txt"; no name or no stamp gives an empty
    // string, which is never noted and never counts as indexed.
    std::optional<FileStamp> stamp = listFile.empty() ? std::nullopt : StampOf(listFile);
    return stamp ? std::to_string(stamp->Size) + " " + std::to_string(stamp->Modified) + " " +
                       listFile
                 : std::string();
}

}  // namespace

unsigned IndexThreads() {
    return std::clamp(UsableCores(), 1u, 16u);
}

IndexSummary FillIndex(TrackIndex& index, const TrackListFile& list, FillScope scope,
                       IndexProgress& progress, const std::atomic<bool>& stop,
                       const std::string& listFile, unsigned threads, const FactsReader& read) {
    const std::string before = ListState(listFile);
    IndexSummary summary = Fill(index, list, scope, progress, stop, read).Run(threads);
    // Noted only when the file did not change meanwhile.
    if (!summary.Stopped && !before.empty() && ListState(listFile) == before)
        index.SetNote(kListNote, before);
    return summary;
}

IndexSummary IndexTrackList(const std::string& listFile, IndexProgress& progress,
                            const std::atomic<bool>& stop) {
    TrackListFile list;
    if (!list.Load(listFile, &stop)) {
        IndexSummary stopped;
        stopped.Stopped = true;
        return stopped;
    }
    TrackIndex index(TrackIndexPathFor(listFile));
    return FillIndex(index, list, FillScope::Whole, progress, stop, listFile);
}

bool ListIndexed(TrackIndex& index, const std::string& listFile) {
    const std::string state = ListState(listFile);
    return !state.empty() && index.Note(kListNote) == state;
}
