#include "draw/OptionDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "files/FileIo.h"

namespace {

// Spread: random draws before the pool is searched in order for a track of another key.
constexpr int kSpreadTries = 8;
// Tags read at most when searching the pool for another artist.
constexpr size_t kArtistSearchLimit = 1000;
// A fit draws as usual while more than this many average tracks are left to fill...
constexpr double kTailTracks = 2.5;
// ...and takes a drawn track only when at least an average track is left after it; after
// this many tracks in a row that are too long, it goes on to choosing the last tracks.
constexpr int kMaxRejects = 64;
// The last tracks: up to kMaxTailTracks out of a sample of kSampleSize measured tracks,
// drawn afresh up to kSampleRounds times.
constexpr size_t kSampleSize = 48;
constexpr int kSampleRounds = 4;
constexpr size_t kMaxTailTracks = 3;
// Before anything is measured, the mean track length is taken as four minutes.
constexpr double kAssumedMeanMs = 240'000;

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

}  // namespace

OptionDraw::OptionDraw(PlayListBuilder& builder, std::vector<std::string> entries)
    : builder_(builder) {
    const auto& recent = builder.Options.Recent;
    if (recent.empty()) {
        pools_[0].Entries = std::move(entries);
        return;
    }
    for (std::string& entry : entries)
        pools_[recent.count(entry) ? 1 : 0].Entries.push_back(std::move(entry));
}

OptionDraw::Pool* OptionDraw::Current() {
    for (Pool& pool : pools_)
        if (PlayListBuilder::CanDraw(pool.Entries, pool.Skipped))
            return &pool;
    return nullptr;
}

std::string OptionDraw::KeyOf(const std::string& entry) {
    switch (builder_.Options.SpreadBy) {
        case Spread::None:
            return {};
        case Spread::Folder:
            return FolderOf(entry);
        case Spread::Artist:
            break;
    }
    auto found = artists_.find(entry);
    if (found == artists_.end())
        found = artists_.emplace(entry, LowerAscii(builder_.Artist ? builder_.Artist(entry) : ""))
                    .first;
    return found->second;
}

// A random entry the draw can reach, of another key than the last track's wherever the pool
// holds one: a few random draws, then a search from a random place.
size_t OptionDraw::Pick(Pool& pool) {
    const size_t size = pool.Entries.size();
    if (takeAll_) {
        if (countedPool_ != &pool)
            CountKeys(pool);
        if (std::optional<std::string> critical = CriticalKey(pool)) {
            const size_t drawable = size > 1 ? size - 1 : 1;
            const size_t start = size_t(builder_.Random(drawable) % drawable);
            for (size_t i = 0; i < drawable; ++i) {
                size_t r = (start + i) % drawable;
                if (KeyOf(pool.Entries[r]) == *critical)
                    return r;
            }
        }
    }
    if (lastKey_.empty())
        return builder_.Draw(size);
    for (int i = 0; i < kSpreadTries; ++i) {
        size_t r = builder_.Draw(size);
        if (KeyOf(pool.Entries[r]) != lastKey_)
            return r;
    }
    if (pool.OnlyKey && *pool.OnlyKey == lastKey_)
        return builder_.Draw(size);
    const size_t drawable = size > 1 ? size - 1 : 1;
    const size_t limit = builder_.Options.SpreadBy == Spread::Artist
                             ? std::min(drawable, kArtistSearchLimit)
                             : drawable;
    const size_t start = size_t(builder_.Random(drawable) % drawable);
    for (size_t i = 0; i < limit; ++i) {
        size_t r = (start + i) % drawable;
        if (KeyOf(pool.Entries[r]) != lastKey_)
            return r;
    }
    if (limit == drawable)
        pool.OnlyKey = lastKey_;
    return builder_.Draw(size);
}

void OptionDraw::CountKeys(Pool& pool) {
    countedPool_ = &pool;
    keyCount_.clear();
    byCount_.clear();
    for (const std::string& entry : pool.Entries) {
        std::string key = KeyOf(entry);
        if (!key.empty())
            ++keyCount_[key];
    }
    for (const auto& [key, count] : keyCount_)
        byCount_.emplace(count, key);
}

void OptionDraw::Uncount(const Pool& pool, const std::string& key) {
    if (countedPool_ != &pool || key.empty())
        return;
    auto found = keyCount_.find(key);
    if (found == keyCount_.end())
        return;
    byCount_.erase({found->second, key});
    if (--found->second > 0)
        byCount_.emplace(found->second, key);
}

// The key, other than the last track's, whose tracks must come now or meet later: one
// holding more than half of the entries before the pool's last entry (which stays last and
// so cannot part two others), or, for the last entry's own key, more than half of all.
std::optional<std::string> OptionDraw::CriticalKey(const Pool& pool) {
    const size_t size = pool.Entries.size();
    if (size < 2)
        return std::nullopt;
    const std::string lastEntryKey = KeyOf(pool.Entries.back());
    for (auto it = byCount_.rbegin(); it != byCount_.rend() && 2 * it->first >= size; ++it) {
        if (it->second == lastKey_)
            continue;
        if (2 * it->first > (it->second == lastEntryKey ? size : size - 1))
            return it->second;
    }
    return std::nullopt;
}

int64_t OptionDraw::LengthOf(const std::string& entry) {
    auto found = lengths_.find(entry);
    if (found != lengths_.end())
        return found->second;
    int64_t length =
        builder_.FileExists(entry) ? std::max<int64_t>(0, builder_.TrackLength(entry)) : 0;
    lengths_.emplace(entry, length);
    if (length > 0) {
        measuredSum_ += length;
        ++measuredCount_;
    }
    return length;
}

double OptionDraw::MeanLength() const {
    return measuredCount_ ? double(measuredSum_) / double(measuredCount_) : kAssumedMeanMs;
}

void OptionDraw::Take(Pool& pool, size_t index, int64_t length) {
    lastKey_ = KeyOf(pool.Entries[index]);
    Uncount(pool, lastKey_);
    result_.Tracks.push_back(std::move(pool.Entries[index]));
    RemoveKeepingLastLast(pool.Entries, index);
    result_.TotalMs = length > INT64_MAX - result_.TotalMs ? INT64_MAX : result_.TotalMs + length;
}

void OptionDraw::Skip(Pool& pool, size_t index) {
    if (takeAll_)
        Uncount(pool, KeyOf(pool.Entries[index]));
    ++pool.Skipped;
    RemoveKeepingLastLast(pool.Entries, index);
}

BuildResult OptionDraw::ByCount(int64_t count) {
    takeAll_ = builder_.Options.SpreadBy != Spread::None && count > 0 &&
               uint64_t(count) >= pools_[0].Entries.size() + pools_[1].Entries.size();
    while (int64_t(result_.Tracks.size()) < count) {
        Pool* pool = Current();
        if (!pool)
            break;
        size_t r = Pick(*pool);
        if (!builder_.FileExists(pool->Entries[r])) {
            Skip(*pool, r);
        } else {
            Take(*pool, r, 0);
            int64_t written = int64_t(result_.Tracks.size());
            if (builder_.Progress)
                builder_.Progress(written, (written - 1) % 10 == 0);
        }
        if (!GoOn())
            break;
    }
    result_.TargetReached = int64_t(result_.Tracks.size()) >= count;
    return std::move(result_);
}

BuildResult OptionDraw::ByTime(int64_t targetMs) {
    const bool fit = builder_.Options.Fit != TimeFit::Reach;
    bool ranOut = false;
    int rejects = 0;
    while (true) {
        const int64_t left = targetMs - result_.TotalMs;
        if (fit ? FitsIn(left) : left <= 0) {
            result_.Fitted = fit;
            break;
        }
        Pool* pool = Current();
        if (!pool) {
            ranOut = true;
            break;
        }
        const double mean = MeanLength();
        if (fit && (double(left) <= kTailTracks * mean || rejects >= kMaxRejects)) {
            if (!TailStep(*pool, left) || !GoOn())
                break;
            rejects = 0;
            continue;
        }
        size_t r = Pick(*pool);
        int64_t length = LengthOf(pool->Entries[r]);
        if (length == 0) {
            Skip(*pool, r);
        } else if (fit && double(left - length) < mean) {
            ++rejects;  // too long to leave room for the last tracks: it stays in the pool
        } else {
            Take(*pool, r, length);
            rejects = 0;
            if (builder_.Progress)
                builder_.Progress(result_.TotalMs, true);
        }
        if (!GoOn())
            break;
    }
    result_.TargetReached =
        fit ? (result_.Fitted || !(ranOut || stopped_)) : result_.TotalMs >= targetMs;
    return std::move(result_);
}

bool OptionDraw::GoOn() {
    stopped_ = !builder_.GoOn(checked_);
    return !stopped_;
}

bool OptionDraw::FitsIn(int64_t leftMs) const {
    if (builder_.Options.Fit == TimeFit::Under)
        return leftMs >= 0 && leftMs <= kFitToleranceMs;
    return leftMs >= -kFitToleranceMs && leftMs <= kFitToleranceMs;
}

// How far from the target the total ends when sumMs more is taken; INT64_MAX when that is not
// allowed (over the target, never over).
int64_t OptionDraw::Deviation(int64_t leftMs, int64_t sumMs) const {
    int64_t after = leftMs - sumMs;
    if (builder_.Options.Fit == TimeFit::Under)
        return after >= 0 ? after : INT64_MAX;
    return after >= 0 ? after : -after;
}

// Chooses the last tracks. Takes a fitting choice if a sample holds one, else the closest
// total found when it comes closer than taking nothing; false when it takes nothing.
bool OptionDraw::TailStep(Pool& pool, int64_t leftMs) {
    std::optional<Choice> closest;
    int64_t closestDeviation = Deviation(leftMs, 0);
    for (int round = 0; round < kSampleRounds; ++round) {
        bool wholePool = false;
        std::vector<Candidate> sample = Sample(pool, wholePool);
        if (wholePool && sample.empty()) {
            // Nothing the draw can reach is usable: the pool is done with.
            for (size_t r = pool.Entries.size() > 1 ? pool.Entries.size() - 1 : 1; r-- > 0;)
                Skip(pool, r);
            return true;
        }
        SearchResult found = Search(sample, leftMs);
        if (found.Fit) {
            TakeChoice(pool, *found.Fit);
            return true;
        }
        if (found.Closest && found.ClosestDeviation < closestDeviation) {
            closest = std::move(found.Closest);
            closestDeviation = found.ClosestDeviation;
        }
        if (wholePool)
            break;
    }
    if (!closest)
        return false;
    InSpreadOrder(*closest);
    TakeChoice(pool, *closest);
    return true;
}

// Measured tracks the draw can reach: all of them in a small pool, else a random sample.
// Unusable entries stay in the pool (known as such) until the draw meets them.
std::vector<OptionDraw::Candidate> OptionDraw::Sample(Pool& pool, bool& wholePool) {
    const size_t size = pool.Entries.size();
    const size_t drawable = size > 1 ? size - 1 : 1;
    std::vector<Candidate> sample;
    auto add = [&](size_t r) {
        int64_t length = LengthOf(pool.Entries[r]);
        if (length > 0)
            sample.push_back({r, length, KeyOf(pool.Entries[r])});
    };
    wholePool = drawable <= 2 * kSampleSize;
    if (wholePool) {
        for (size_t r = 0; r < drawable; ++r)
            add(r);
        return sample;
    }
    std::unordered_set<size_t> seen;
    for (size_t tries = 0; tries < 4 * kSampleSize && sample.size() < kSampleSize; ++tries) {
        size_t r = builder_.Draw(size);
        if (seen.insert(r).second)
            add(r);
    }
    return sample;
}

// Every choice of one to three sample tracks. A fitting choice is picked at random among the
// fitting ones, preferring those that keep the spread, then the number of tracks whose mean
// comes nearest the list's mean track (so that the fit favours neither short nor long
// tracks). Also gives the closest choice.
OptionDraw::SearchResult OptionDraw::Search(const std::vector<Candidate>& sample, int64_t leftMs) {
    SearchResult result;
    const size_t n = sample.size();
    const double mean = MeanLength();
    // Rank of each number of tracks by how near left / k comes to the mean.
    std::array<size_t, kMaxTailTracks + 1> sizeRank{};
    std::array<size_t, kMaxTailTracks> sizes{1, 2, 3};
    std::sort(sizes.begin(), sizes.end(), [&](size_t a, size_t b) {
        return std::abs(double(leftMs) / double(a) - mean) <
               std::abs(double(leftMs) / double(b) - mean);
    });
    for (size_t i = 0; i < sizes.size(); ++i)
        sizeRank[sizes[i]] = i;

    constexpr size_t kClasses = 2 * kMaxTailTracks;
    std::array<Choice, kClasses> picked;
    std::array<uint64_t, kClasses> seen{};
    std::array<size_t, kMaxTailTracks> items{};
    auto consider = [&](size_t count) {
        int64_t sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += sample[items[i]].Length;
        int64_t deviation = Deviation(leftMs, sum);
        bool fits = FitsIn(leftMs - sum);
        if (!fits && deviation >= result.ClosestDeviation)
            return;
        Choice choice;
        for (size_t i = 0; i < count; ++i)
            choice.push_back(sample[items[i]]);
        if (!fits) {
            result.Closest = std::move(choice);
            result.ClosestDeviation = deviation;
            return;
        }
        size_t cls = (InSpreadOrder(choice) ? 0 : kMaxTailTracks) + sizeRank[count];
        // One uniform pick among all fitting choices of the class.
        if (builder_.Random(++seen[cls]) == 0)
            picked[cls] = std::move(choice);
    };
    for (items[0] = 0; items[0] < n; ++items[0]) {
        consider(1);
        for (items[1] = items[0] + 1; items[1] < n; ++items[1]) {
            consider(2);
            for (items[2] = items[1] + 1; items[2] < n; ++items[2])
                consider(3);
        }
    }
    for (size_t cls = 0; cls < kClasses; ++cls) {
        if (seen[cls]) {
            result.Fit = std::move(picked[cls]);
            break;
        }
    }
    return result;
}

// Puts the choice into an order where no track shares the key of the one before it (the
// last track written included); false, leaving it as it was, when there is none.
bool OptionDraw::InSpreadOrder(Choice& choice) const {
    if (builder_.Options.SpreadBy == Spread::None)
        return true;
    auto byIndex = [](const Candidate& a, const Candidate& b) { return a.Index < b.Index; };
    Choice order = choice;
    std::sort(order.begin(), order.end(), byIndex);
    do {
        const std::string* previous = &lastKey_;
        bool clean = true;
        for (const Candidate& candidate : order) {
            if (!candidate.Key.empty() && candidate.Key == *previous)
                clean = false;
            previous = &candidate.Key;
        }
        if (clean) {
            choice = std::move(order);
            return true;
        }
    } while (std::next_permutation(order.begin(), order.end(), byIndex));
    return false;
}

// Writes the chosen tracks in their order, then takes them out of the pool from the highest
// index down, so that no removal moves an entry still to be removed.
void OptionDraw::TakeChoice(Pool& pool, const Choice& choice) {
    for (const Candidate& candidate : choice) {
        result_.Tracks.push_back(pool.Entries[candidate.Index]);
        result_.TotalMs += candidate.Length;
        lastKey_ = candidate.Key;
        if (builder_.Progress)
            builder_.Progress(result_.TotalMs, true);
    }
    std::vector<size_t> indices;
    for (const Candidate& candidate : choice)
        indices.push_back(candidate.Index);
    std::sort(indices.rbegin(), indices.rend());
    for (size_t index : indices)
        RemoveKeepingLastLast(pool.Entries, index);
}
