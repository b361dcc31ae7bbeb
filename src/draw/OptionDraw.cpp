#include "draw/OptionDraw.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <unordered_set>
#include <utility>

#include "draw/FitChoice.h"
#include "draw/SpreadOrder.h"
#include "files/Ascii.h"
#include "files/FileIo.h"
#include "tracklist/TrackListFile.h"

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
    : builder_(builder), strings_(std::move(entries)) {
    std::vector<Entry> all(strings_.size());
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = Entry(i);
    SplitPools(std::move(all), strings_.size());
}

OptionDraw::OptionDraw(PlayListBuilder& builder, const TrackListFile& list,
                       std::vector<uint32_t> rows)
    : builder_(builder), list_(&list) {
    SplitPools(std::move(rows), list.Count());
}

// The entries into the pools: the recent ones apart. count: how many entries there can be.
void OptionDraw::SplitPools(std::vector<Entry> entries, size_t count) {
    helperCores_ = LookHelpersFor(SIZE_MAX, 1);
    const auto& recent = builder_.Options.Recent;
    if (recent.empty()) {
        pools_[0].Entries = std::move(entries);
    } else {
        for (Entry entry : entries)
            pools_[recent.count(PathString(entry)) ? 1 : 0].Entries.push_back(entry);
    }
    // In order, the next entry is kept last, where taking it moves nothing.
    if (builder_.Options.InOrder)
        for (Pool& pool : pools_)
            std::reverse(pool.Entries.begin(), pool.Entries.end());
    if (builder_.Options.SpreadBy != Spread::None)
        keyOf_.assign(count, kUnknownKey);
    keyCounts_.assign(1, 0);
}

std::string_view OptionDraw::PathOf(Entry entry) const {
    return list_ ? list_->Line(entry) : std::string_view(strings_[entry]);
}

// The path as the builder's functions take it; a row's is valid until the next call.
const std::string& OptionDraw::PathString(Entry entry) {
    if (!list_)
        return strings_[entry];
    const std::string_view line = list_->Line(entry);
    path_.assign(line.data(), line.size());
    return path_;
}

int64_t OptionDraw::Pool::Length(size_t index) const {
    if (Lengths.empty())
        return kNotMeasured;
    const uint32_t length = Lengths[index];
    if (length == kNotMeasured32)
        return kNotMeasured;
    return length == kLong32 ? LongLengths.at(Entries[index]) : int64_t(length);
}

void OptionDraw::Pool::SetLength(size_t index, int64_t length) {
    if (Lengths.empty())
        Lengths.assign(Entries.size(), kNotMeasured32);
    if (length >= 0 && length < int64_t(kLong32)) {
        Lengths[index] = uint32_t(length);
        return;
    }
    Lengths[index] = kLong32;
    LongLengths[Entries[index]] = length;
}

void OptionDraw::Pool::Remove(size_t index) {
    RemoveKeepingLastLast(Entries, index);
    if (!Lengths.empty())
        RemoveKeepingLastLast(Lengths, index);
}

OptionDraw::Pool* OptionDraw::Current() {
    for (Pool& pool : pools_)
        if (builder_.CanDraw(pool.Entries.size(), pool.Skipped))
            return &pool;
    return nullptr;
}

OptionDraw::KeyId OptionDraw::KeyOf(Entry entry) {
    if (builder_.Options.SpreadBy == Spread::None)
        return kNoKey;
    KeyId& key = keyOf_[entry];
    if (key != kUnknownKey)
        return key;
    if (builder_.Options.SpreadBy == Spread::Folder) {
        // The folder part of the path (FolderOf), as the entry's own bytes hold it.
        const std::string_view path = PathOf(entry);
        const size_t last = path.find_last_of(kPathSeparator == '/' ? "/" : "\\/");
        key = KeyNamed(last == std::string_view::npos ? std::string_view()
                                                      : path.substr(0, last + 1));
    } else if (ForeseenNext(entry)) {
        key = ArtistNamed(foreseen_->At(foreseenNext_).Artist);
    } else {
        const std::string& path = PathString(entry);
        key = ArtistNamed(builder_.Artist ? builder_.Artist(path) : "");
    }
    return key;
}

OptionDraw::KeyId OptionDraw::ArtistNamed(const std::string& artist) {
    std::string name = ToLowerAscii(artist);
    if (const auto found = keys_.find(name); found != keys_.end())
        return found->second;
    return name.empty() ? kNoKey : KeyNamed(artistNames_.emplace_back(std::move(name)));
}

// What the next draws will take when each takes the first entry it draws: the draws made on a
// copy of the random source over the pool as they leave it (the entries moved noted apart).
// Looked at on other threads; as long as they are met, twice as many are foreseen each time.
void OptionDraw::Foresee(const Pool& pool, int64_t wanted) {
    constexpr size_t kFirst = 64, kMost = 4096;
    constexpr size_t kExistsWorthAThread = 256, kArtistsWorthAThread = 16;
    if (foreseen_ && (foreseenPool_ != &pool || foreseenNext_ >= foreseenEntries_.size()))
        foreseen_.reset();
    // Only a draw over rows looks from several threads (see BuildRowsByCount), and only the
    // program's own random source can be copied.
    if (foreseen_ || wanted <= 0 || !canForesee_)
        return;
    if (!list_ || helperCores_ == 0 || !builder_.RandomAhead()) {
        canForesee_ = false;
        return;
    }
    const bool artists = builder_.Options.SpreadBy == Spread::Artist && builder_.Artist;
    foreseeing_ = std::clamp<size_t>(foreseeing_, kFirst, kMost);
    const size_t count = std::min(foreseeing_, size_t(wanted));
    const unsigned helpers = unsigned(std::min<size_t>(
        helperCores_, count / (artists ? kArtistsWorthAThread : kExistsWorthAThread)));
    if (helpers == 0)
        return;
    std::optional<PlayListBuilder::RandomFunction> random = builder_.RandomAhead();
    foreseenEntries_.clear();
    std::unordered_map<size_t, Entry> moved;
    auto at = [&](size_t i) {
        const auto found = moved.find(i);
        return found == moved.end() ? pool.Entries[i] : found->second;
    };
    for (size_t size = pool.Entries.size(); foreseenEntries_.size() < count && size > 1; --size) {
        const size_t r = builder_.DrawWith(*random, size);
        foreseenEntries_.push_back(at(r));
        if (r < size - 1) {  // as RemoveKeepingLastLast moves them
            if (r < size - 2)
                moved[r] = at(size - 2);
            moved[size - 2] = at(size - 1);
        }
        moved.erase(size - 1);
    }
    foreseenPool_ = &pool;
    foreseenNext_ = 0;
    foreseen_ = std::make_unique<LooksAhead<Foreseen>>(
        foreseenEntries_.size(),
        [this, artists](size_t first, size_t n, Foreseen* looks) {
            std::string path;
            for (size_t i = 0; i < n; ++i) {
                const std::string_view line = PathOf(foreseenEntries_[first + i]);
                path.assign(line.data(), line.size());
                looks[i].Exists = builder_.FileExists(path) ? 1 : 0;
                if (artists)
                    looks[i].Artist = builder_.Artist(path);
            }
        },
        helpers);
}

bool OptionDraw::ForeseenNext(Entry entry) const {
    return foreseen_ && foreseenNext_ < foreseenEntries_.size() &&
           foreseenEntries_[foreseenNext_] == entry;
}

bool OptionDraw::Exists(Entry entry) {
    if (ForeseenNext(entry))
        return foreseen_->At(foreseenNext_).Exists != 0;
    return builder_.FileExists(PathString(entry));
}

// The draw took entry: the next one foreseen, or another, which ends what was foreseen.
void OptionDraw::Met(Entry entry) {
    if (!foreseen_)
        return;
    if (ForeseenNext(entry)) {
        if (++foreseenNext_ == foreseenEntries_.size())
            foreseeing_ *= 2;
        return;
    }
    foreseen_.reset();
    foreseeing_ = 0;
}

// The number of a folder or of an artist; an empty name is kNoKey.
OptionDraw::KeyId OptionDraw::KeyNamed(std::string_view name) {
    if (name.empty())
        return kNoKey;
    const auto [found, added] = keys_.try_emplace(name, KeyId(keys_.size() + 1));
    if (added)
        keyCounts_.push_back(0);
    return found->second;
}

// How far the tracks taken, with one more track of key, are from allowing an order with no
// two of one key within the spread's distance: 0 while they allow one. With distance 1 it is
// the fewest neighbours of one key that any order of them has.
size_t OptionDraw::Excess(KeyId key) const {
    size_t most = mostOfOneKey_, withMost = keysWithMost_;
    if (key != kNoKey) {
        const size_t count = keyCounts_[key] + 1;
        withMost = count > most ? 1 : withMost + (count == most);
        most = std::max(most, count);
    }
    if (most <= 1)
        return 0;
    const size_t needed =
        (most - 1) * (size_t(std::max(1, builder_.Options.SpreadDistance)) + 1) + withMost;
    const size_t tracks = taken_.size() + 1;
    return needed > tracks ? needed - tracks : 0;
}

// A random entry the draw can reach whose key keeps the tracks taken as easy to spread as the
// pool allows (a track of a key that already has the most tracks taken comes only when no
// other key is left): a few random draws, then a search from a random place.
size_t OptionDraw::Pick(Pool& pool) {
    const size_t size = pool.Entries.size();
    if (builder_.Options.SpreadBy == Spread::None || taken_.empty())
        return builder_.Draw(size);
    const size_t now = Excess(kNoKey);
    auto keeps = [&](KeyId key) { return Excess(key) <= now; };
    for (int i = 0; i < kSpreadTries; ++i) {
        size_t r = builder_.Draw(size);
        if (keeps(KeyOf(pool.Entries[r])))
            return r;
    }
    if (pool.OnlyKeys && std::none_of(pool.OnlyKeys->begin(), pool.OnlyKeys->end(), keeps))
        return builder_.Draw(size);
    const size_t drawable = builder_.Drawable(size);
    const size_t limit = builder_.Options.SpreadBy == Spread::Artist
                             ? std::min(drawable, kArtistSearchLimit)
                             : drawable;
    // In order, the search goes down the order from the next entry.
    const bool inOrder = builder_.Options.InOrder;
    const size_t start = inOrder ? 0 : size_t(builder_.Random(drawable) % drawable);
    std::unordered_set<KeyId> found;
    for (size_t i = 0; i < limit; ++i) {
        if (StopAsked())
            return builder_.Draw(size);
        size_t r = inOrder ? drawable - 1 - i : (start + i) % drawable;
        const KeyId key = KeyOf(pool.Entries[r]);
        if (keeps(key))
            return r;
        found.insert(key);
    }
    if (limit == drawable)
        pool.OnlyKeys.emplace(found.begin(), found.end());
    return builder_.Draw(size);
}

int64_t OptionDraw::LengthOf(Pool& pool, size_t index) {
    int64_t length = pool.Length(index);
    if (length != kNotMeasured)
        return length;
    length = Measure(PathString(pool.Entries[index]));
    NoteLength(pool, index, length);
    return length;
}

int64_t OptionDraw::Measure(const std::string& path) {
    return builder_.FileExists(path) ? std::max<int64_t>(0, builder_.TrackLength(path)) : 0;
}

void OptionDraw::NoteLength(Pool& pool, size_t index, int64_t length) {
    pool.SetLength(index, length);
    if (length > 0) {
        measuredSum_ += length;
        ++measuredCount_;
    }
}

double OptionDraw::MeanLength() const {
    return measuredCount_ ? double(measuredSum_) / double(measuredCount_) : kAssumedMeanMs;
}

// Notes the key of a track taken, for the draw's spread and the choice of the last tracks.
void OptionDraw::Written(KeyId key) {
    if (builder_.Options.SpreadBy == Spread::None || key == kNoKey)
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
    taken_.push_back(pool.Entries[index]);
    if (byTime_)
        takenLengths_.push_back(length);
    pool.Remove(index);
    result_.TotalMs = length > INT64_MAX - result_.TotalMs ? INT64_MAX : result_.TotalMs + length;
}

void OptionDraw::Skip(Pool& pool, size_t index) {
    ++pool.Skipped;
    if (builder_.Skipped)
        builder_.Skipped(PathOf(pool.Entries[index]));
    pool.Remove(index);
}

BuildResult OptionDraw::ByCount(int64_t count) {
    while (int64_t(taken_.size()) < count) {
        Pool* pool = Current();
        if (!pool)
            break;
        Foresee(*pool, count - int64_t(taken_.size()));
        size_t r = Pick(*pool);
        const Entry entry = pool->Entries[r];
        const bool exists = Exists(entry);
        Met(entry);
        if (!exists) {
            Skip(*pool, r);
        } else {
            Take(*pool, r, 0);
            int64_t written = int64_t(taken_.size());
            if (builder_.Progress)
                builder_.Progress(written, (written - 1) % 10 == 0);
        }
        if (!GoOn())
            break;
    }
    result_.TargetReached = int64_t(taken_.size()) >= count;
    PutInSpreadOrder();
    return Result();
}

BuildResult OptionDraw::ByTime(int64_t targetMs) {
    byTime_ = true;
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
        int64_t length = LengthOf(*pool, r);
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
    return Result();
}

// The tracks drawn, put in an order with no two of one key within the spread's distance
// wherever they allow it, else with as few such pairs as can be; at random among such orders.
void OptionDraw::PutInSpreadOrder() {
    if (builder_.Options.SpreadBy == Spread::None || stopped_ || taken_.size() < 2)
        return;
    std::vector<KeyId> keys;
    keys.reserve(taken_.size());
    for (Entry entry : taken_)
        keys.push_back(KeyOf(entry));
    const std::vector<size_t> order = SpreadOrder(keys, builder_.Options.SpreadDistance,
                                                  builder_.Random, [this] { return StopAsked(); });
    if (stopped_)
        return;
    std::vector<Entry> ordered;
    ordered.reserve(order.size());
    for (size_t index : order)
        ordered.push_back(taken_[index]);
    taken_ = std::move(ordered);
    if (!takenLengths_.empty()) {
        std::vector<int64_t> lengths;
        lengths.reserve(order.size());
        for (size_t index : order)
            lengths.push_back(takenLengths_[index]);
        takenLengths_ = std::move(lengths);
    }
}

// The tracks taken, as the draw over strings or over rows gives them.
BuildResult OptionDraw::Result() {
    foreseen_.reset();
    if (list_) {
        result_.Rows = std::move(taken_);
    } else {
        result_.Tracks.reserve(taken_.size());
        for (Entry entry : taken_)
            result_.Tracks.push_back(std::move(strings_[entry]));
    }
    result_.LengthsMs = std::move(takenLengths_);
    return std::move(result_);
}

bool OptionDraw::StopAsked() {
    stopped_ = stopped_ || (builder_.Checked && !builder_.Checked(checked_));
    return stopped_;
}

bool OptionDraw::GoOn() {
    stopped_ = !builder_.GoOn(checked_);
    return !stopped_;
}

// Never over: the total may not pass the target, neither to fit nor as the closest total when
// nothing fits. The one place that says which fit keeps to it; every check of a fit, of the
// closest total and of the searches asks here.
bool OptionDraw::NeverOver() const {
    return builder_.Options.Fit == TimeFit::Under;
}

// How far over the target a total that fits may end.
int64_t OptionDraw::MostOver() const {
    return NeverOver() ? 0 : kFitToleranceMs;
}

bool OptionDraw::FitsIn(int64_t leftMs) const {
    return leftMs >= -MostOver() && leftMs <= kFitToleranceMs;
}

// How far from the target the total ends when sumMs more is taken; INT64_MAX when that is not
// allowed (over the target, never over).
int64_t OptionDraw::Deviation(int64_t leftMs, int64_t sumMs) const {
    int64_t after = leftMs - sumMs;
    if (after < 0 && NeverOver())
        return INT64_MAX;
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
        if (stopped_)
            return false;
        if (wholePool && sample.empty())
            return SkipReachable(pool);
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
        ByLength usable;
        std::optional<Choice> fit = SearchWholePool(pool, leftMs, usable);
        if (stopped_)
            return false;
        if (!fit && usable.empty())
            return SkipReachable(pool);
        if (!fit && !closest && Deviation(leftMs, usable.front().Length) < closestDeviation)
            fit = ChoiceAmong(pool, usable, leftMs);
        if (fit)
            closest = std::move(fit);
    }
    if (!closest)
        return false;
    TakeChoice(pool, *closest);
    return true;
}

// Nothing the draw can reach is usable: the pool is done with. Always true.
bool OptionDraw::SkipReachable(Pool& pool) {
    for (size_t r = builder_.Drawable(pool.Entries.size()); r-- > 0;)
        Skip(pool, r);
    return true;
}

// When the samples gave nothing to take although the shortest usable track (usable is sorted
// by length) comes closer than taking nothing, as in a list of mostly missing files, the last
// tracks come from a sample of the usable ones: a fitting choice, else the closest total, and
// at least that shortest track.
OptionDraw::Choice OptionDraw::ChoiceAmong(const Pool& pool, const ByLength& usable,
                                           int64_t leftMs) {
    SearchResult found = Search(SampleOf(pool, usable), leftMs);
    if (found.Fit)
        return std::move(*found.Fit);
    if (found.Closest && found.ClosestDeviation <= Deviation(leftMs, usable.front().Length))
        return std::move(*found.Closest);
    return {CandidateOf(pool, usable.front())};
}

// Measured tracks the draw can reach: all of them in a small pool, else a random sample.
// Unusable entries stay in the pool (known as such) until the draw meets them.
std::vector<OptionDraw::Candidate> OptionDraw::Sample(Pool& pool, bool& wholePool) {
    const size_t size = pool.Entries.size();
    const size_t drawable = builder_.Drawable(size);
    std::vector<Candidate> sample;
    auto add = [&](size_t r) {
        int64_t length = LengthOf(pool, r);
        if (length > 0)
            sample.push_back({r, length, KeyOf(pool.Entries[r])});
    };
    wholePool = drawable <= 2 * kSampleSize;
    if (wholePool) {
        for (size_t r = 0; r < drawable && !StopAsked(); ++r)
            add(r);
        return sample;
    }
    if (builder_.Options.InOrder) {  // the entries next in order
        for (size_t i = 0; i < std::min(size, 4 * kSampleSize) && sample.size() < kSampleSize; ++i)
            add(size - 1 - i);
        return sample;
    }
    std::unordered_set<size_t> seen;
    for (size_t tries = 0; tries < 4 * kSampleSize && sample.size() < kSampleSize; ++tries) {
        if (StopAsked())
            break;
        size_t r = builder_.Draw(size);
        if (seen.insert(r).second)
            add(r);
    }
    return sample;
}

OptionDraw::Candidate OptionDraw::CandidateOf(const Pool& pool, const Measured& track) {
    return {track.Index, track.Length, KeyOf(pool.Entries[track.Index])};
}

// Up to kSampleSize of the usable tracks, at random: the first steps of a shuffle of them,
// the places it swapped noted apart.
std::vector<OptionDraw::Candidate> OptionDraw::SampleOf(const Pool& pool, const ByLength& usable) {
    const size_t size = std::min(usable.size(), kSampleSize);
    std::unordered_map<size_t, size_t> swapped;
    auto at = [&](size_t i) {
        const auto found = swapped.find(i);
        return found == swapped.end() ? i : found->second;
    };
    std::vector<Candidate> sample;
    for (size_t i = 0; i < size; ++i) {
        const size_t j = i + size_t(builder_.Random(usable.size() - i));
        const size_t taken = at(j);
        swapped[j] = at(i);
        swapped[i] = taken;
        sample.push_back(CandidateOf(pool, usable[taken]));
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
        const KeyId key = choice[i].Key;
        if (key == kNoKey)
            continue;
        size_t same = 0;  // of this key in the choice up to here
        for (size_t j = 0; j <= i; ++j)
            same += choice[j].Key == key;
        const size_t count = keyCounts_[key] + same;
        if (count > most) {
            most = count;
            withMost = 1;
        } else if (count == most) {
            ++withMost;
        }
    }
    return SpreadPossible(taken_.size() + choice.size(), most, withMost,
                          builder_.Options.SpreadDistance);
}

// Every track the draw can reach, searched for a fitting choice of one to three tracks: the
// tracks are measured in a random order, a few hundred first and twice as many each time after,
// and searched after each batch, so that a common fit costs few measurements and a rare one is
// found all the same. Nothing when no choice fits or the build was stopped meanwhile; usable
// then gets every usable track measured.
std::optional<OptionDraw::Choice> OptionDraw::SearchWholePool(Pool& pool, int64_t leftMs,
                                                              ByLength& usable) {
    const size_t drawable = builder_.Drawable(pool.Entries.size());
    std::vector<uint32_t> order(drawable);
    for (size_t i = 0; i < drawable; ++i) {
        size_t j = size_t(builder_.Random(i + 1));
        order[i] = order[j];
        order[j] = uint32_t(i);
    }
    ByLength& byLength = usable;
    byLength = {};
    SearchSteps steps;
    std::vector<uint32_t> batchIndices;
    for (size_t measured = 0, batch = 4 * kSampleSize; measured < drawable; batch *= 2) {
        const size_t last = std::min(drawable, measured + batch);
        // Which tracks a batch holds is drawn; they are measured in the order of the list,
        // as a drive (and the memory) reads them fastest.
        std::sort(order.begin() + std::ptrdiff_t(measured), order.begin() + std::ptrdiff_t(last));
        batchIndices.assign(order.begin() + std::ptrdiff_t(measured),
                            order.begin() + std::ptrdiff_t(last));
        measured = last;
        MeasureBatch(pool, batchIndices, byLength);
        if (StopAsked())
            return std::nullopt;
        if (std::optional<Choice> fit = FitAmong(pool, byLength, leftMs, steps))
            return fit;
        if (stopped_)
            return std::nullopt;
    }
    return std::nullopt;
}

// Measures the entries of a batch in turn (over rows, those not measured yet ahead on other
// threads) and merges the usable ones into byLength; ends early when a stop is asked.
void OptionDraw::MeasureBatch(Pool& pool, const std::vector<uint32_t>& indices,
                              ByLength& byLength) {
    constexpr size_t kLengthsWorthAThread = 16;
    std::vector<uint32_t> unknown;
    for (uint32_t r : indices)
        if (pool.Length(r) == kNotMeasured)
            unknown.push_back(r);
    std::optional<LooksAhead<int64_t>> ahead;
    if (const size_t helpers =
            std::min<size_t>(helperCores_, unknown.size() / kLengthsWorthAThread);
        list_ && helpers > 0)
        ahead.emplace(
            unknown.size(),
            [&](size_t first, size_t count, int64_t* lengths) {
                std::string path;
                for (size_t i = 0; i < count; ++i) {
                    const std::string_view line = PathOf(pool.Entries[unknown[first + i]]);
                    path.assign(line.data(), line.size());
                    lengths[i] = Measure(path);
                }
            },
            unsigned(helpers));
    std::vector<uint32_t> found;
    size_t next = 0;
    for (uint32_t r : indices) {
        if (StopAsked())
            return;
        int64_t length = pool.Length(r);
        if (length == kNotMeasured && ahead) {
            length = ahead->At(next++);
            NoteLength(pool, r, length);
        } else if (length == kNotMeasured) {
            length = LengthOf(pool, r);
        }
        if (length > 0)
            found.push_back(r);
    }
    byLength.Merge(pool, found);
}

void OptionDraw::ByLength::Merge(const Pool& pool, std::vector<uint32_t>& tracks) {
    std::sort(tracks.begin(), tracks.end(), [&pool](uint32_t a, uint32_t b) {
        const int64_t la = pool.Length(a), lb = pool.Length(b);
        return la < lb || (la == lb && a < b);
    });
    size_t old = Lengths.size(), added = tracks.size();
    Lengths.resize(old + added);
    Indices.resize(old + added);
    for (size_t at = old + added; added > 0;) {
        --at;
        const uint32_t index = tracks[added - 1];
        const int64_t length = pool.Length(index);
        if (old > 0 && (Lengths[old - 1] > length ||
                        (Lengths[old - 1] == length && Indices[old - 1] > index))) {
            --old;
            Lengths[at] = Lengths[old];
            Indices[at] = Indices[old];
        } else {
            --added;
            Lengths[at] = length;
            Indices[at] = index;
        }
    }
}

// A fitting choice among the tracks (sorted by length): first one that keeps the spread
// possible, each number of tracks in the order Search prefers them, each at random (see
// FitChoice).
std::optional<OptionDraw::Choice> OptionDraw::FitAmong(const Pool& pool, const ByLength& byLength,
                                                       int64_t leftMs, SearchSteps& steps) {
    const int64_t lowest = leftMs - kFitToleranceMs;
    const int64_t highest = leftMs + MostOver();
    const double mean = MeanLength();
    std::array<size_t, kMaxTailTracks> sizes{1, 2, 3};
    std::stable_sort(sizes.begin(), sizes.end(), [&](size_t a, size_t b) {
        return std::abs(double(leftMs) / double(a) - mean) <
               std::abs(double(leftMs) / double(b) - mean);
    });
    const FitChoice::StopFunction stopAsked = [this] { return StopAsked(); };
    FitChoice search(byLength.Lengths, builder_.Random, stopAsked);
    Choice choice;
    const FitChoice::AcceptFunction keepsSpread = [&](const std::vector<size_t>& tracks) {
        choice.clear();
        for (size_t i : tracks)
            choice.push_back(CandidateOf(pool, byLength[i]));
        return KeepsSpreadPossible(choice);
    };
    for (bool spreadOnly : {true, false}) {
        if (spreadOnly && builder_.Options.SpreadBy == Spread::None)
            continue;
        for (size_t count : sizes) {
            std::optional<std::vector<size_t>> found =
                search.Find(count, lowest, highest, spreadOnly ? keepsSpread : nullptr,
                            spreadOnly ? steps.KeepingSpread : steps.Any);
            if (found) {
                choice.clear();
                for (size_t i : *found)
                    choice.push_back(CandidateOf(pool, byLength[i]));
                return choice;
            }
        }
    }
    return std::nullopt;
}

// Writes the chosen tracks in their order, then takes them out of the pool from the highest
// index down, so that no removal moves an entry still to be removed.
void OptionDraw::TakeChoice(Pool& pool, const Choice& choice) {
    for (const Candidate& candidate : choice) {
        taken_.push_back(pool.Entries[candidate.Index]);
        if (byTime_)
            takenLengths_.push_back(candidate.Length);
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
        pool.Remove(index);
}
