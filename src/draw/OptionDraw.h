#pragma once

#include <cstdint>
#include <optional>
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
        // Set once a full look through the pool found no entry that Pick could take at once:
        // the keys it found (entries only leave, so no others come).
        std::optional<std::vector<std::string>> OnlyKeys;
    };
    // A measured entry of the pool that the last tracks may be chosen from.
    struct Candidate {
        size_t Index = 0;
        int64_t Length = 0;
        std::string Key;
    };
    using Choice = std::vector<Candidate>;  // in playing order

    Pool* Current();
    size_t Pick(Pool& pool);
    size_t Excess(const std::string& key) const;
    std::string KeyOf(const std::string& entry);
    int64_t LengthOf(const std::string& entry);
    double MeanLength() const;
    void Take(Pool& pool, size_t index, int64_t length);
    void Skip(Pool& pool, size_t index);
    void TakeChoice(Pool& pool, const Choice& choice);
    void Written(const std::string& key);
    void PutInSpreadOrder();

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
    std::optional<Choice> SearchWholePool(Pool& pool, int64_t leftMs);
    std::optional<Choice> FitAmong(const std::vector<Candidate>& byLength, int64_t leftMs);
    std::optional<Choice> RandomFit(const std::vector<Candidate>& byLength, size_t count,
                                    int64_t lowest, int64_t highest, bool spreadOnly);
    bool KeepsSpreadPossible(const Choice& choice) const;
    // Tells the builder's Checked about one more entry checked; false once the build is to end.
    bool GoOn();
    // Asks the builder's Checked, without a new entry, whether the build is to end.
    bool StopAsked();

    PlayListBuilder& builder_;
    Pool pools_[2];  // tracks not played lately, then the recent ones
    std::unordered_map<std::string, int64_t> lengths_;
    std::unordered_map<std::string, std::string> artists_;
    // How many tracks taken have each key, and the most of one key and how many keys have it.
    std::unordered_map<std::string, size_t> keyCounts_;
    size_t mostOfOneKey_ = 0;
    size_t keysWithMost_ = 0;
    int64_t measuredSum_ = 0;
    int64_t measuredCount_ = 0;
    int64_t checked_ = 0;
    bool stopped_ = false;
    BuildResult result_;
};
