#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "draw/LooksAhead.h"
#include "draw/PlayListBuilder.h"

class TrackListFile;

// One build of a PlayListBuilder whose DrawOptions are set; see DrawOptions for the rules.
// It draws over a string per entry, or over rows of a track list read once, where an entry is
// four bytes (its row) and a string is made only for an entry that is looked at.
class OptionDraw {
public:
    OptionDraw(PlayListBuilder& builder, std::vector<std::string> entries);
    OptionDraw(PlayListBuilder& builder, const TrackListFile& list, std::vector<uint32_t> rows);

    BuildResult ByCount(int64_t count);
    BuildResult ByTime(int64_t targetMs);

private:
    // What one search of the whole pool may spend on each of its passes (see FitChoice), a
    // tenth of a second or so: a fit is found wherever the list holds one unless the list has
    // thousands of lengths and the few fits among them hide from every shortcut.
    static constexpr int64_t kMostSearchSteps = int64_t(1) << 24;

    // An entry: an index of strings_, or a row of list_.
    using Entry = uint32_t;
    // A folder or an artist, numbered as met; kNoKey (an artist the tags do not name) matches
    // nobody.
    using KeyId = uint32_t;
    static constexpr KeyId kNoKey = 0;
    static constexpr KeyId kUnknownKey = UINT32_MAX;

    static constexpr int64_t kNotMeasured = -1;
    struct Pool {
        static constexpr uint32_t kNotMeasured32 = UINT32_MAX, kLong32 = UINT32_MAX - 1;
        std::vector<Entry> Entries;
        // The length of each entry once measured (0: unusable), by time: four bytes an entry,
        // a length past them kept apart by its entry.
        std::vector<uint32_t> Lengths;
        std::unordered_map<Entry, int64_t> LongLengths;
        size_t Skipped = 0;
        // Set once a full look through the pool found no entry that Pick could take at once:
        // the keys it found (entries only leave, so no others come).
        std::optional<std::vector<KeyId>> OnlyKeys;

        int64_t Length(size_t index) const;
        void SetLength(size_t index, int64_t length);
        // Takes an entry out as the draw does (RemoveKeepingLastLast).
        void Remove(size_t index);
    };
    // A measured entry of the pool that the last tracks may be chosen from.
    struct Candidate {
        size_t Index = 0;
        int64_t Length = 0;
        KeyId Key = kNoKey;
    };
    using Choice = std::vector<Candidate>;  // in playing order
    // A usable entry of the pool as the search of the whole pool keeps it: its key is looked
    // up only for the tracks a choice is made of.
    struct Measured {
        uint32_t Index = 0;
        int64_t Length = 0;
    };
    Candidate CandidateOf(const Pool& pool, const Measured& track);
    // The usable entries a search of the whole pool measured, by length (among equals by
    // index): their lengths, as FitChoice takes them, and their indices apart.
    struct ByLength {
        std::vector<int64_t> Lengths;
        std::vector<uint32_t> Indices;

        size_t size() const { return Lengths.size(); }
        bool empty() const { return Lengths.empty(); }
        Measured operator[](size_t i) const { return {Indices[i], Lengths[i]}; }
        Measured front() const { return (*this)[0]; }
        // Sorts the tracks (indices of the pool, measured) and merges them in, from the
        // end: no more memory than theirs.
        void Merge(const Pool& pool, std::vector<uint32_t>& tracks);
    };

    void SplitPools(std::vector<Entry> entries, size_t count);
    std::string_view PathOf(Entry entry) const;
    const std::string& PathString(Entry entry);
    Pool* Current();
    size_t Pick(Pool& pool);
    size_t Excess(KeyId key) const;
    KeyId KeyOf(Entry entry);
    KeyId KeyNamed(std::string_view name);
    KeyId ArtistNamed(const std::string& artist);
    int64_t LengthOf(Pool& pool, size_t index);
    int64_t Measure(const std::string& path);
    void NoteLength(Pool& pool, size_t index, int64_t length);
    double MeanLength() const;
    void Take(Pool& pool, size_t index, int64_t length);
    void Skip(Pool& pool, size_t index);
    void TakeChoice(Pool& pool, const Choice& choice);
    void Written(KeyId key);
    void PutInSpreadOrder();
    BuildResult Result();

    bool NeverOver() const;
    int64_t MostOver() const;
    bool FitsIn(int64_t leftMs) const;
    int64_t Deviation(int64_t leftMs, int64_t sumMs) const;
    bool TailStep(Pool& pool, int64_t leftMs);
    std::vector<Candidate> Sample(Pool& pool, bool& wholePool);
    bool SkipReachable(Pool& pool);
    std::vector<Candidate> SampleOf(const Pool& pool, const ByLength& usable);
    Choice ChoiceAmong(const Pool& pool, const ByLength& usable, int64_t leftMs);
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
    std::optional<Choice> SearchWholePool(Pool& pool, int64_t leftMs, ByLength& usable);
    void MeasureBatch(Pool& pool, const std::vector<uint32_t>& indices, ByLength& byLength);
    std::optional<Choice> FitAmong(const Pool& pool, const ByLength& byLength, int64_t leftMs,
                                   SearchSteps& steps);
    bool KeepsSpreadPossible(const Choice& choice) const;
    // Tells the builder's Checked about one more entry checked; false once the build is to end.
    bool GoOn();
    // Asks the builder's Checked, without a new entry, whether the build is to end.
    bool StopAsked();

    // By count, the entries the next draws take when each takes the first entry it draws (as
    // most do: a spread seldom has to look further), found on a copy of the random source and
    // looked at ahead on other threads: whether the file exists and, spreading by artist, the
    // artist. A draw that takes another entry drops what was foreseen.
    struct Foreseen {
        int Exists = 0;
        std::string Artist;
    };
    void Foresee(const Pool& pool, int64_t wanted);
    void Met(Entry entry);
    bool Exists(Entry entry);
    bool ForeseenNext(Entry entry) const;

    PlayListBuilder& builder_;
    std::vector<std::string> strings_;  // the entries of a draw over strings
    const TrackListFile* list_ = nullptr;
    std::string path_;  // the path of a row, for the builder's functions
    Pool pools_[2];     // tracks not played lately, then the recent ones
    // The key of each entry once looked up (kUnknownKey before); the keys by name.
    std::vector<KeyId> keyOf_;
    // A folder's name is its entry's bytes; an artist's is kept here.
    std::unordered_map<std::string_view, KeyId> keys_;
    std::deque<std::string> artistNames_;
    // How many tracks taken have each key, and the most of one key and how many keys have it.
    std::vector<uint32_t> keyCounts_;
    size_t mostOfOneKey_ = 0;
    size_t keysWithMost_ = 0;
    int64_t measuredSum_ = 0;
    int64_t measuredCount_ = 0;
    int64_t checked_ = 0;
    bool stopped_ = false;
    bool byTime_ = false;
    // The entries taken, in the order drawn, and by time their lengths.
    std::vector<Entry> taken_;
    std::vector<int64_t> takenLengths_;
    BuildResult result_;
    std::vector<Entry> foreseenEntries_;
    std::unique_ptr<LooksAhead<Foreseen>> foreseen_;  // after what its helpers read
    size_t foreseenNext_ = 0;
    const Pool* foreseenPool_ = nullptr;
    size_t foreseeing_ = 0;  // how many entries to foresee next
    bool canForesee_ = true;
    unsigned helperCores_ = 0;  // helper threads there are cores for
};
