#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

#include "files/UsableCores.h"

// Looks at entries a draw will come to (a file check, a length, the tags) on helper threads and
// on the thread that takes the results, a few entries at a time: each takes the next block of
// entries nobody has taken yet. At(i) waits for entry i only when a helper holds its block and
// no other block is left to look at meanwhile. The helpers end when every entry is looked at or
// when the object goes; then a helper still looking finishes its block first.
template <typename Result>
class LooksAhead {
    static_assert(!std::is_same_v<Result, bool>, "the results are written by several threads");

public:
    // Fills results[0 .. count) for the entries first .. first + count - 1; called from
    // several threads at once, for blocks of their own.
    using BlockFunction = std::function<void(size_t first, size_t count, Result* results)>;

    LooksAhead(size_t count, BlockFunction look, unsigned helpers, size_t block = 8)
        : count_(count),
          block_(std::max<size_t>(1, block)),
          look_(std::move(look)),
          results_(count),
          ready_(std::make_unique<std::atomic<uint32_t>[]>(Blocks())) {
        for (size_t b = 0; b < Blocks(); ++b)
            ready_[b].store(0, std::memory_order_relaxed);
        helpers_.reserve(helpers);
        // A helper the system refuses is done without: the thread that takes the results
        // looks at what no helper takes.
        try {
            for (unsigned i = 0; i < helpers; ++i)
                helpers_.emplace_back([this] {
                    while (LookNext()) {
                    }
                });
        } catch (const std::system_error&) {
        }
    }
    ~LooksAhead() {
        next_.store(Blocks());  // nothing more is taken on
        for (std::thread& helper : helpers_)
            helper.join();
    }
    LooksAhead(const LooksAhead&) = delete;
    LooksAhead& operator=(const LooksAhead&) = delete;

    size_t Count() const { return count_; }

    const Result& At(size_t i) {
        std::atomic<uint32_t>& ready = ready_[i / block_];
        while (ready.load(std::memory_order_acquire) == 0) {
            if (!LookNext()) {
                // A condition of our own, not the atomic's wait: that one can miss its wake-up
                // where the system has no futex (MinGW's runtime).
                std::unique_lock lock(readyLock_);
                readyChanged_.wait(lock, [&] { return ready.load(std::memory_order_acquire); });
            }
        }
        return results_[i];
    }

private:
    size_t Blocks() const { return (count_ + block_ - 1) / block_; }

    // Looks at the next block nobody has taken; false when there is none.
    bool LookNext() {
        const size_t b = next_.fetch_add(1);
        if (b >= Blocks())
            return false;
        const size_t first = b * block_;
        look_(first, std::min(block_, count_ - first), results_.data() + first);
        {
            std::lock_guard lock(readyLock_);
            ready_[b].store(1, std::memory_order_release);
        }
        readyChanged_.notify_all();
        return true;
    }

    const size_t count_;
    const size_t block_;
    const BlockFunction look_;
    std::vector<Result> results_;
    std::unique_ptr<std::atomic<uint32_t>[]> ready_;
    std::atomic<size_t> next_{0};
    std::mutex readyLock_;
    std::condition_variable readyChanged_;
    std::vector<std::thread> helpers_;
};

// Helper threads for looking at a number of entries ahead: one for each core beside this one,
// and none for fewer entries than make a thread worth its start.
inline unsigned LookHelpersFor(size_t entries, size_t entriesWorthAThread) {
    constexpr unsigned kMostHelpers = 7;
    const unsigned helpers = std::min(UsableCores() - 1, kMostHelpers);
    return unsigned(std::min<size_t>(helpers, entries / std::max<size_t>(1, entriesWorthAThread)));
}
