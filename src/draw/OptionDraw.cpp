#include "draw/OptionDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>
#include <utility>

#include "draw/SpreadOrder.h"
#include "files/Ascii.h"
#include "files/FileIo.h"

namespace {

// Spread: random draws before the pool is searched in order for a track that Pick takes.
constexpr int kSpreadTries = 8;
// Tags read at most in that search when spreading by artist.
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
        found = artists_.emplace(entry, ToLowerAscii(builder_.Artist ? builder_.Artist(entry) : ""))
                    .first;
    return found->second;
}

// How far the tracks taken, with one more track of key, are from allowing an order with no
// two of one key within the spread's distance: 0 while they allow one. With distance 1 it is
// the fewest neighbours of one key that any order of them has.
size_t OptionDraw::Excess(const std::string& key) const {
    size_t most = mostOfOneKey_, withMost = keysWithMost_;
    if (!key.empty()) {
        auto found = keyCounts_.find(key);
        const size_t count = (found == keyCounts_.end() ? 0 : found->second) + 1;
        withMost = count > most ? 1 : withMost + (count == most);
        most = std::max(most, count);
    }
    if (most <= 1)
        return 0;
    const size_t needed =
        (most - 1) * (size_t(std::max(1, builder_.Options.SpreadDistance)) + 1) + withMost;
    const size_t tracks = result_.Tracks.size() + 1;
    return needed > tracks ? needed - tracks : 0;
}

// A random entry the draw can reach whose key keeps the tracks taken as easy to spread as the
// pool allows (a track of a key that already has the most tracks taken comes only when no
// other key is left): a few random draws, then a search from a random place.
size_t OptionDraw::Pick(Pool& pool) {
    const size_t size = pool.Entries.size();
    if (builder_.Options.SpreadBy == Spread::None || result_.Tracks.empty())
        return builder_.Draw(size);
    const size_t now = Excess("");
    auto keeps = [&](const std::string& key) { return Excess(key) <= now; };
    for (int i = 0; i < kSpreadTries; ++i) {
        size_t r = builder_.Draw(size);
        if (keeps(KeyOf(pool.Entries[r])))
            return r;
    }
    if (pool.OnlyKeys && std::none_of(pool.OnlyKeys->begin(), pool.OnlyKeys->end(), keeps))
        return builder_.Draw(size);
    const size_t drawable = size > 1 ? size - 1 : 1;
    const size_t limit = builder_.Options.SpreadBy == Spread::Artist
                             ? std::min(drawable, kArtistSearchLimit)
                             : drawable;
    const size_t start = size_t(builder_.Random(drawable) % drawable);
    std::vector<std::string> found;
    for (size_t i = 0; i < limit; ++i) {
        size_t r = (start + i) % drawable;
        std::string key = KeyOf(pool.Entries[r]);
        if (keeps(key))
            return r;
        if (std::find(found.begin(), found.end(), key) == found.end())
            found.push_back(std::move(key));
    }
    if (limit == drawable)
        pool.OnlyKeys = std::move(found);
    return builder_.Draw(size);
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

// Notes the key of a track taken, for the draw's spread and the choice of the last tracks.
void OptionDraw::Written(const std::string& key) {
    if (builder_.Options.SpreadBy == Spread::None || key.empty())
        return;
    const size_t count = ++keyCounts_[key];
    if (count > mostOfOneKey_) {
        mostOfOneKey_ = count;
        keysWithMost_ = 1;
    } else if (count == mostOfOneKey_) {
        ++keysWithMost_;
    }
}

void OptionDraw::Take(Pool& pool, size_t index, int64_t length) {
    Written(KeyOf(pool.Entries[index]));
    result_.Tracks.push_back(std::move(pool.Entries[index]));
    RemoveKeepingLastLast(pool.Entries, index);
    result_.TotalMs = length > INT64_MAX - result_.TotalMs ? INT64_MAX : result_.TotalMs + length;
}

void OptionDraw::Skip(Pool& pool, size_t index) {
    ++pool.Skipped;
    if (builder_.Skipped)
        builder_.Skipped(pool.Entries[index]);
    RemoveKeepingLastLast(pool.Entries, index);
}

BuildResult OptionDraw::ByCount(int64_t count) {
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
    PutInSpreadOrder();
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
    PutInSpreadOrder();
    return std::move(result_);
}

// The tracks drawn, put in an order with no two of one key within the spread's distance
// wherever they allow it, else with as few such pairs as can be; at random among such orders.
void OptionDraw::PutInSpreadOrder() {
    if (builder_.Options.SpreadBy == Spread::None || stopped_ || result_.Tracks.size() < 2)
        return;
    std::vector<std::string> keys;
    keys.reserve(result_.Tracks.size());
    for (const std::string& track : result_.Tracks)
        keys.push_back(KeyOf(track));
    std::vector<std::string> ordered;
    ordered.reserve(keys.size());
    for (size_t index : SpreadOrder(keys, builder_.Options.SpreadDistance, builder_.Random))
        ordered.push_back(std::move(result_.Tracks[index]));
    result_.Tracks = std::move(ordered);
}

bool OptionDraw::StopAsked() {
    stopped_ = stopped_ || (builder_.Checked && !builder_.Checked(checked_));
    return stopped_;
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

// Chooses the last tracks. Takes a fitting choice if a sample holds one, else one from every
// track the draw can reach where they hold one, else the closest total the samples gave when
// it comes closer than taking nothing; false when it takes nothing.
bool OptionDraw::TailStep(Pool& pool, int64_t leftMs) {
    std::optional<Choice> closest;
    int64_t closestDeviation = Deviation(leftMs, 0);
    bool wholePool = false;
    for (int round = 0; round < kSampleRounds; ++round) {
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
    if (!wholePool) {
        if (std::optional<Choice> fit = SearchWholePool(pool, leftMs)) {
            TakeChoice(pool, *fit);
            return true;
        }
        if (stopped_)
            return false;
    }
    if (!closest)
        return false;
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
        size_t cls = (KeepsSpreadPossible(choice) ? 0 : kMaxTailTracks) + sizeRank[count];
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

// Whether the tracks taken and the choice can still be ordered with no two of one key within
// the spread's distance (the order itself is made at the end).
bool OptionDraw::KeepsSpreadPossible(const Choice& choice) const {
    if (builder_.Options.SpreadBy == Spread::None)
        return true;
    size_t most = mostOfOneKey_;
    size_t withMost = keysWithMost_;
    for (size_t i = 0; i < choice.size(); ++i) {
        const std::string& key = choice[i].Key;
        if (key.empty())
            continue;
        size_t same = 0;  // of this key in the choice up to here
        for (size_t j = 0; j <= i; ++j)
            same += choice[j].Key == key;
        auto found = keyCounts_.find(key);
        const size_t count = (found == keyCounts_.end() ? 0 : found->second) + same;
        if (count > most) {
            most = count;
            withMost = 1;
        } else if (count == most) {
            ++withMost;
        }
    }
    return SpreadPossible(result_.Tracks.size() + choice.size(), most, withMost,
                          builder_.Options.SpreadDistance);
}

// Every track the draw can reach, searched for a fitting choice of one to three tracks: the
// tracks are measured in a random order, a few hundred first and twice as many each time after,
// and searched after each batch, so that a common fit costs few measurements and a rare one is
// found all the same. Nothing when no choice fits or the build was stopped meanwhile.
std::optional<OptionDraw::Choice> OptionDraw::SearchWholePool(Pool& pool, int64_t leftMs) {
    const size_t drawable = pool.Entries.size() > 1 ? pool.Entries.size() - 1 : 1;
    std::vector<size_t> order(drawable);
    for (size_t i = 0; i < drawable; ++i) {
        size_t j = size_t(builder_.Random(i + 1));
        order[i] = order[j];
        order[j] = i;
    }
    std::vector<Candidate> byLength;
    size_t measured = 0;
    for (size_t batch = 4 * kSampleSize; measured < drawable; batch *= 2) {
        for (const size_t last = std::min(drawable, measured + batch); measured < last;) {
            if (StopAsked())
                return std::nullopt;
            const size_t r = order[measured++];
            if (int64_t length = LengthOf(pool.Entries[r]); length > 0)
                byLength.push_back({r, length, KeyOf(pool.Entries[r])});
        }
        std::sort(byLength.begin(), byLength.end(), [](const Candidate& a, const Candidate& b) {
            return a.Length < b.Length || (a.Length == b.Length && a.Index < b.Index);
        });
        if (std::optional<Choice> fit = FitAmong(byLength, leftMs))
            return fit;
    }
    return std::nullopt;
}

// A fitting choice among the tracks (sorted by length): first one that keeps the spread
// possible, each number of tracks in the order Search prefers them, each at random.
std::optional<OptionDraw::Choice> OptionDraw::FitAmong(const std::vector<Candidate>& byLength,
                                                       int64_t leftMs) {
    const int64_t lowest = leftMs - kFitToleranceMs;
    const int64_t highest =
        builder_.Options.Fit == TimeFit::Under ? leftMs : leftMs + kFitToleranceMs;
    const double mean = MeanLength();
    std::array<size_t, kMaxTailTracks> sizes{1, 2, 3};
    std::stable_sort(sizes.begin(), sizes.end(), [&](size_t a, size_t b) {
        return std::abs(double(leftMs) / double(a) - mean) <
               std::abs(double(leftMs) / double(b) - mean);
    });
    for (bool spreadOnly : {true, false}) {
        if (spreadOnly && builder_.Options.SpreadBy == Spread::None)
            continue;
        for (size_t count : sizes)
            if (std::optional<Choice> fit = RandomFit(byLength, count, lowest, highest, spreadOnly))
                return fit;
    }
    return std::nullopt;
}

// A choice of count tracks of byLength (sorted by length) whose lengths add up to between
// lowest and highest, in a random order, or nothing when there is none. The shortest track of
// the choice is tried in a random order, each of the others from a random place among those
// that can still fit; with spreadOnly, only a choice that keeps the spread possible.
std::optional<OptionDraw::Choice> OptionDraw::RandomFit(const std::vector<Candidate>& byLength,
                                                        size_t count, int64_t lowest,
                                                        int64_t highest, bool spreadOnly) {
    const size_t n = byLength.size();
    if (n < count)
        return std::nullopt;
    auto from = [&](int64_t length) {  // the first track at least this long
        return size_t(std::partition_point(byLength.begin(), byLength.end(),
                                           [&](const Candidate& c) { return c.Length < length; }) -
                      byLength.begin());
    };
    auto to = [&](int64_t length) {  // after the last track at most this long
        return size_t(std::partition_point(byLength.begin(), byLength.end(),
                                           [&](const Candidate& c) { return c.Length <= length; }) -
                      byLength.begin());
    };
    // Offers the tracks of [first, last) from a random place among them until accept takes one.
    auto offer = [this](size_t first, size_t last, auto&& accept) {
        const size_t span = last > first ? last - first : 0;
        const size_t start = span ? size_t(builder_.Random(span)) : 0;
        for (size_t i = 0; i < span; ++i)
            if (accept(first + (start + i) % span))
                return true;
        return false;
    };
    Choice choice;
    auto take = [&](std::initializer_list<size_t> indices) {
        choice.clear();
        for (size_t i : indices)
            choice.push_back(byLength[i]);
        return !spreadOnly || KeepsSpreadPossible(choice);
    };
    bool found = false;
    if (count == 1) {
        found = offer(from(lowest), to(highest), [&](size_t a) { return take({a}); });
    } else {
        std::vector<size_t> shortest(n);
        for (size_t i = 0; i < n; ++i) {
            size_t j = size_t(builder_.Random(i + 1));
            shortest[i] = shortest[j];
            shortest[j] = i;
        }
        const int64_t longest = byLength.back().Length;
        for (size_t i = 0; !found && i < n; ++i) {
            const size_t a = shortest[i];
            const int64_t la = byLength[a].Length;
            if (la * int64_t(count) > highest || la + int64_t(count - 1) * longest < lowest)
                continue;
            if (count == 2) {
                found = offer(std::max(a + 1, from(lowest - la)), to(highest - la), [&](size_t b) {
                    return take({a, b});
                });
                continue;
            }
            found = offer(a + 1, to((highest - la) / 2), [&](size_t b) {
                const int64_t lb = byLength[b].Length;
                return la + lb + longest >= lowest && offer(std::max(b + 1, from(lowest - la - lb)),
                                                            to(highest - la - lb), [&](size_t c) {
                                                                return take({a, b, c});
                                                            });
            });
        }
    }
    if (!found)
        return std::nullopt;
    for (size_t i = choice.size(); i > 1; --i)
        std::swap(choice[i - 1], choice[size_t(builder_.Random(i))]);
    return choice;
}

// Writes the chosen tracks in their order, then takes them out of the pool from the highest
// index down, so that no removal moves an entry still to be removed.
void OptionDraw::TakeChoice(Pool& pool, const Choice& choice) {
    for (const Candidate& candidate : choice) {
        result_.Tracks.push_back(pool.Entries[candidate.Index]);
        result_.TotalMs += candidate.Length;
        Written(candidate.Key);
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
