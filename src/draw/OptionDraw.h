#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "draw/PlayListBuilder.h"

// One build of a PlayListBuilder whose DrawOptions are set; see DrawOptions for the rules.
class OptionDraw {
public:
    OptionDraw(PlayListBuilder& builder, std::vector<std::string> entries);

    BuildResult ByCount(int64_t count);
    BuildResult ByTime(int64_t targetMs);

private:
    struct Pool {
        std::vector<std::string> Entries;
        size_t Skipped = 0;
        // Set once a full look through the pool found no entry of another key than this.
        std::optional<std::string> OnlyKey;
    };
    // A measured entry of the pool that the last tracks may be chosen from.
    struct Candidate {
        size_t Index = 0;
        int64_t Length = 0;
        std::string Key;
    };
    using Choice = std::vector<Candidate>;  // in playing order

    Pool* Current();
    void CountKeys(Pool& pool);
    void Uncount(const Pool& pool, const std::string& key);
    std::optional<std::string> CriticalKey(const Pool& pool);
    size_t Pick(Pool& pool);
    std::string KeyOf(const std::string& entry);
    int64_t LengthOf(const std::string& entry);
    double MeanLength() const;
    void Take(Pool& pool, size_t index, int64_t length);
    void Skip(Pool& pool, size_t index);
    void TakeChoice(Pool& pool, const Choice& choice);

    bool FitsIn(int64_t leftMs) const;
    int64_t Deviation(int64_t leftMs, int64_t sumMs) const;
    bool TailStep(Pool& pool, int64_t leftMs);
    std::vector<Candidate> Sample(Pool& pool, bool& wholePool);
    struct SearchResult {
        std::optional<Choice> Fit;
        std::optional<Choice> Closest;
        int64_t ClosestDeviation = INT64_MAX;
    };
    SearchResult Search(const std::vector<Candidate>& sample, int64_t leftMs);
    bool InSpreadOrder(Choice& choice) const;
    // Tells the builder's Checked about one more entry checked; false once the build is to end.
    bool GoOn();

    PlayListBuilder& builder_;
    Pool pools_[2];  // tracks not played lately, then the recent ones
    std::unordered_map<std::string, int64_t> lengths_;
    std::unordered_map<std::string, std::string> artists_;
    std::string lastKey_;  // of the track written last; "" matches nothing
    // When a count build takes a whole pool, how many of its entries each key holds, so that
    // a key holding more than half of what is left goes first.
    bool takeAll_ = false;
    const Pool* countedPool_ = nullptr;
    std::unordered_map<std::string, size_t> keyCount_;
    std::set<std::pair<size_t, std::string>> byCount_;
    int64_t measuredSum_ = 0;
    int64_t measuredCount_ = 0;
    int64_t checked_ = 0;
    bool stopped_ = false;
    BuildResult result_;
};
