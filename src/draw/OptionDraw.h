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
    // What one search of the whole pool may spend on each of its passes (see FitChoice), a
    // tenth of a second or so: a fit is found wherever the list holds one unless the list has
    // thousands of lengths and the few fits among them hide from every shortcut.
    static constexpr int64_t kMostSearchSteps = int64_t(1) << 24;

    static constexpr int64_t kNotMeasured = -1;
    struct Pool {
        std::vector<std::string> Entries;
        std::vector<int64_t> Lengths;  // of each entry once measured (0: unusable)
        size_t Skipped = 0;
        // Set once a full look through the pool found no entry that Pick could take at once:
        // the keys it found (entries only leave, so no others come).
        std::optional<std::vector<std::string>> OnlyKeys;
        // Takes an entry out as the draw does (RemoveKeepingLastLast).
        void Remove(size_t index);
    };
    // A measured entry of the pool that the last tracks may be chosen from.
    struct Candidate {
        size_t Index = 0;
        int64_t Length = 0;
        std::string Key;
    };
    using Choice = std::vector<Candidate>;  // in playing order
    // A usable entry of the pool as the search of the whole pool keeps it: its key is looked
    // up only for the tracks a choice is made of.
    struct Measured {
        size_t Index = 0;
        int64_t Length = 0;
    };
    Candidate CandidateOf(const Pool& pool, const Measured& track);

    Pool* Current();
    size_t Pick(Pool& pool);
    size_t Excess(const std::string& key) const;
    std::string KeyOf(const std::string& entry);
    int64_t LengthOf(Pool& pool, size_t index);
    double MeanLength() const;
    void Take(Pool& pool, size_t index, int64_t length);
    void Skip(Pool& pool, size_t index);
    void TakeChoice(Pool& pool, const Choice& choice);
    void Written(const std::string& key);
    void PutInSpreadOrder();

    bool NeverOver() const;
    int64_t MostOver() const;
    bool FitsIn(int64_t leftMs) const;
    int64_t Deviation(int64_t leftMs, int64_t sumMs) const;
    bool TailStep(Pool& pool, int64_t leftMs);
    std::vector<Candidate> Sample(Pool& pool, bool& wholePool);
    bool SkipReachable(Pool& pool);
    std::vector<Candidate> SampleOf(const Pool& pool, const std::vector<Measured>& usable);
    Choice ChoiceAmong(const Pool& pool, const std::vector<Measured>& usable, int64_t leftMs);
    struct SearchResult {
        std::optional<Choice> Fit;
        std::optional<Choice> Closest;
        int64_t ClosestDeviation = INT64_MAX;
    };
    SearchResult Search(const std::vector<Candidate>& sample, int64_t leftMs);
    // What a search of the whole pool may spend (see FitChoice): for choices that keep the
    // spread, and for any choice.
    struct SearchSteps {
        int64_t KeepingSpread = kMostSearchSteps;
        int64_t Any = kMostSearchSteps;
    };
    std::optional<Choice> SearchWholePool(Pool& pool, int64_t leftMs,
                                          std::vector<Measured>& usable);
    std::optional<Choice> FitAmong(const Pool& pool, const std::vector<Measured>& byLength,
                                   int64_t leftMs, SearchSteps& steps);
    bool KeepsSpreadPossible(const Choice& choice) const;
    // Tells the builder's Checked about one more entry checked; false once the build is to end.
    bool GoOn();
    // Asks the builder's Checked, without a new entry, whether the build is to end.
    bool StopAsked();

    PlayListBuilder& builder_;
    Pool pools_[2];  // tracks not played lately, then the recent ones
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
