#include "draw/SpreadOrder.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

// The order is built place by place. At each place it takes a random track (so a key comes up
// as often as it has tracks) of a key that is not among the last distance places, provided a
// clean finish (no clash from here on) stays possible; where no random draw keeps it
// possible, the first key among those with the most tracks left that does. Whether a clean
// finish is possible is told by the last track of every key: the k keys whose last tracks can
// come latest need k places at the end, so the key whose last track can come j-th latest must
// be able to have it at the j-th place from the end. When no clean finish is possible, see
// FallbackKey. Checked against every order of small sets of keys (DrawOptionsTest): with
// distance 1 the clashes are always the fewest there can be, and with any distance there are
// none wherever an order without any exists.

namespace {

constexpr int kRandomTries = 8;
constexpr int64_t kNever = INT64_MIN / 4;

class Arranger {
public:
    Arranger(const std::vector<uint32_t>& keys, int distance,
             const std::function<uint64_t(uint64_t)>& random);
    std::vector<size_t> Arrange(const std::function<bool()>& stopAsked);

private:
    struct Key {
        uint32_t Start = 0;  // its tracks in keyTracks_: those left to place, in random order,
        uint32_t Left = 0;   // from Start on
        int64_t LastPlace = kNever;
        double Credit = 0;    // see Credit()
        int64_t Settled = 0;  // the place from which Credit has not been earned yet
    };
    // A place taken, as much as undoing it needs.
    struct Step {
        size_t Key;
        int64_t LastPlace;
        double Credit;
        int64_t Settled;
        bool FreedOne;  // whether a key came out of the window at the next place
    };

    bool InWindow(size_t key) const { return place_ - keys_[key].LastPlace <= distance_; }
    void Insert(size_t key);
    void Erase(size_t key);
    void Place(size_t key);
    void Unplace();
    bool CleanFinishPossible() const;
    bool PlaceKeepingItClean(size_t key);
    bool PlaceCleanly();
    double Credit(size_t key) const;
    size_t FallbackKey() const;

    int64_t distance_;
    const std::function<uint64_t(uint64_t)>& random_;
    std::vector<Key> keys_;
    // Four bytes a track for each of these: a million tracks are put in order so.
    std::vector<uint32_t> trackKey_;
    int64_t tracks_ = 0;
    int64_t place_ = 0;
    size_t keysLeft_ = 0;
    std::vector<uint32_t> placedTracks_;  // the track at each place so far
    std::vector<uint32_t> pool_;          // the tracks left, for uniform draws
    std::vector<uint32_t> poolIndex_;     // where each track left is in pool_
    std::vector<Step> steps_;
    std::vector<uint32_t> keyTracks_;  // the tracks of each key in turn
    // The keys outside the window with tracks left, by tracks left; and how many keys have
    // each count.
    // Tracks left and key in one number, so that the set orders them by tracks left, then key.
    static uint64_t Free(size_t left, size_t key) { return uint64_t(left) << 32 | key; }
    static size_t KeyOf(uint64_t free) { return size_t(uint32_t(free)); }
    std::set<uint64_t> free_;
    std::vector<std::set<uint64_t>::iterator> freeAt_;  // each key's, in free_
    std::map<size_t, size_t> freeCounts_;
    std::vector<double> harmonic_;  // 1 + 1/2 + ... + 1/n at n
};

Arranger::Arranger(const std::vector<uint32_t>& keys, int distance,
                   const std::function<uint64_t(uint64_t)>& random)
    : distance_(std::max(1, distance)),
      random_(random),
      trackKey_(keys.size()),
      pool_(keys.size()),
      poolIndex_(keys.size()) {
    tracks_ = int64_t(keys.size());
    for (size_t track = 0; track < keys.size(); ++track)
        pool_[track] = poolIndex_[track] = uint32_t(track);
    harmonic_.resize(keys.size() + 1);
    for (size_t n = 1; n <= keys.size(); ++n)
        harmonic_[n] = harmonic_[n - 1] + 1.0 / double(n);
    // Keys numbered in a random order, so that ties among them fall at random.
    std::vector<uint32_t> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i) {
        size_t j = size_t(random_(i + 1));
        order[i] = order[j];
        order[j] = uint32_t(i);
    }
    // The numbers given are at most one a track, or else few: a table for each of them.
    const uint32_t highest = keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end());
    constexpr size_t kNone = SIZE_MAX;
    std::vector<size_t> idOf;
    std::unordered_map<uint32_t, size_t> ids;
    if (highest <= 2 * keys.size() + 16)
        idOf.assign(size_t(highest) + 1, kNone);
    for (uint32_t track : order) {
        const uint32_t name = keys[track];
        size_t id = keys_.size();
        if (name != 0 && !idOf.empty()) {
            if (idOf[name] == kNone)
                idOf[name] = keys_.size();
            id = idOf[name];
        } else if (name != 0) {
            id = ids.emplace(name, keys_.size()).first->second;
        }
        if (id == keys_.size())
            keys_.emplace_back();
        ++keys_[id].Left;
        trackKey_[track] = uint32_t(id);
    }
    // The tracks of each key together, in the order met.
    keyTracks_.resize(keys.size());
    for (size_t key = 0, start = 0; key < keys_.size(); start += keys_[key++].Left)
        keys_[key].Start = uint32_t(start);
    std::vector<uint32_t> filled(keys_.size(), 0);
    for (uint32_t track : order) {
        const size_t key = trackKey_[track];
        keyTracks_[keys_[key].Start + filled[key]++] = track;
    }
    keysLeft_ = keys_.size();
    freeAt_.resize(keys_.size());
    for (size_t key = 0; key < keys_.size(); ++key)
        Insert(key);
}

void Arranger::Insert(size_t key) {
    freeAt_[key] = free_.insert(Free(keys_[key].Left, key)).first;
    ++freeCounts_[keys_[key].Left];
}

void Arranger::Erase(size_t key) {
    const size_t left = keys_[key].Left;
    free_.erase(freeAt_[key]);
    if (--freeCounts_[left] == 0)
        freeCounts_.erase(left);
}

// Puts a track of key at the next place; the key that leaves the window comes free.
void Arranger::Place(size_t key) {
    if (!InWindow(key))
        Erase(key);
    steps_.push_back({key, keys_[key].LastPlace, keys_[key].Credit, keys_[key].Settled, false});
    keys_[key].Credit = Credit(key) - 1;
    keys_[key].Settled = place_ + 1;
    keys_[key].LastPlace = place_;
    const uint32_t track = keyTracks_[keys_[key].Start + --keys_[key].Left];
    placedTracks_.push_back(track);
    pool_[poolIndex_[track]] = pool_.back();
    poolIndex_[pool_.back()] = poolIndex_[track];
    pool_.pop_back();
    keysLeft_ -= keys_[key].Left == 0;
    ++place_;
    const int64_t leaving = place_ - distance_ - 1;
    if (leaving >= 0) {
        size_t out = trackKey_[placedTracks_[size_t(leaving)]];
        if (keys_[out].LastPlace == leaving && keys_[out].Left > 0) {
            Insert(out);
            steps_.back().FreedOne = true;
        }
    }
}

void Arranger::Unplace() {
    const Step step = steps_.back();
    steps_.pop_back();
    if (step.FreedOne)
        Erase(trackKey_[placedTracks_[size_t(place_ - distance_ - 1)]]);
    --place_;
    Key& key = keys_[step.Key];
    keysLeft_ += key.Left == 0;
    const uint32_t track = placedTracks_.back();
    keyTracks_[key.Start + key.Left++] = track;
    placedTracks_.pop_back();
    poolIndex_[track] = uint32_t(pool_.size());
    pool_.push_back(track);
    key.LastPlace = step.LastPlace;
    key.Credit = step.Credit;
    key.Settled = step.Settled;
    if (!InWindow(step.Key))
        Insert(step.Key);
}

bool Arranger::CleanFinishPossible() const {
    // Where the last track of each key can come at the earliest: first the keys in the window.
    std::vector<int64_t> windowLasts;
    for (int64_t at = std::max<int64_t>(0, place_ - distance_); at < place_; ++at) {
        const Key& key = keys_[trackKey_[placedTracks_[size_t(at)]]];
        if (key.LastPlace == at && key.Left > 0)
            windowLasts.push_back(at + (distance_ + 1) * int64_t(key.Left));
    }
    std::sort(windowLasts.rbegin(), windowLasts.rend());
    auto window = windowLasts.begin();
    auto group = freeCounts_.rbegin();
    int64_t before = 0;  // keys whose last tracks come later
    while (window != windowLasts.end() || group != freeCounts_.rend()) {
        const int64_t groupLast = group == freeCounts_.rend()
                                      ? kNever
                                      : place_ + (distance_ + 1) * (int64_t(group->first) - 1);
        int64_t last = 0, count = 0;
        if (window != windowLasts.end() && *window >= groupLast) {
            last = *window++;
            count = 1;
        } else {
            last = groupLast;
            count = int64_t(group++->second);
        }
        if (last + before + count > tracks_)
            return false;
        before += count;
        if (last + int64_t(keysLeft_) <= tracks_)
            return true;  // every key after this one has room too
    }
    return true;
}

// Places a track of key when that keeps a clean finish possible; else leaves everything as
// it was.
bool Arranger::PlaceKeepingItClean(size_t key) {
    Place(key);
    if (CleanFinishPossible())
        return true;
    Unplace();
    return false;
}

// Places a track of the key of a random track left, outside the window, whose placing keeps a
// clean finish possible; else of the first such key among those with the most tracks left.
// false when there is none.
bool Arranger::PlaceCleanly() {
    if (!CleanFinishPossible())
        return false;  // then no placing makes it possible
    for (int i = 0; i < kRandomTries; ++i) {
        const size_t key = trackKey_[pool_[size_t(random_(pool_.size()))]];
        if (!InWindow(key) && PlaceKeepingItClean(key))
            return true;
    }
    int tries = 0;
    for (auto it = free_.rbegin(); it != free_.rend() && tries < kRandomTries; ++it, ++tries)
        if (PlaceKeepingItClean(KeyOf(*it)))
            return true;
    return false;
}

// A key's share of the places: each place, every key earns its tracks left divided by the
// places left, and a key pays 1 for each track it places. Earned since the last settling.
double Arranger::Credit(size_t key) const {
    const Key& k = keys_[key];
    const size_t from = size_t(tracks_ - k.Settled);
    const size_t to = size_t(tracks_ - place_ - 1);
    return k.Credit + double(k.Left) * (harmonic_[from] - harmonic_[to]);
}

// With no clean finish left. Next to the last track only (distance 1), the key with the most
// tracks left among the others gives the fewest clashes there can be. Further apart, the
// clashes are spread as evenly as the tracks allow: the key that has earned the most of its
// share of the places goes next, as a weighted round robin spreads its turns, less a quarter
// for each track of the key in the window (among equals the one with the most tracks left).
size_t Arranger::FallbackKey() const {
    if (distance_ == 1 && !free_.empty())
        return KeyOf(*free_.rbegin());
    std::optional<size_t> best;
    double bestScore = 0;
    auto consider = [&](size_t key) {
        int64_t clashes = 0;
        for (int64_t at = std::max<int64_t>(0, place_ - distance_); at < place_; ++at)
            clashes += trackKey_[placedTracks_[size_t(at)]] == key;
        const double score = Credit(key) - 0.25 * double(clashes);
        if (!best || score > bestScore ||
            (score == bestScore && keys_[key].Left > keys_[*best].Left)) {
            best = key;
            bestScore = score;
        }
    };
    int looked = 0;
    for (auto it = free_.rbegin(); it != free_.rend() && looked < 4 * kRandomTries; ++it, ++looked)
        consider(KeyOf(*it));
    for (int64_t at = std::max<int64_t>(0, place_ - distance_); at < place_; ++at) {
        size_t key = trackKey_[placedTracks_[size_t(at)]];
        if (keys_[key].LastPlace == at && keys_[key].Left > 0)
            consider(key);
    }
    return best ? *best : trackKey_[pool_.front()];
}

std::vector<size_t> Arranger::Arrange(const std::function<bool()>& stopAsked) {
    constexpr int64_t kPlacesBetweenStopChecks = 1024;
    while (place_ < tracks_) {
        if (stopAsked && place_ % kPlacesBetweenStopChecks == kPlacesBetweenStopChecks - 1 &&
            stopAsked())
            return {};
        if (!PlaceCleanly())
            Place(FallbackKey());
        steps_.clear();  // a place taken for good is never given back
    }
    return std::vector<size_t>(placedTracks_.begin(), placedTracks_.end());
}

}  // namespace

size_t SpreadClashes(const std::vector<std::string>& keys, int distance) {
    std::unordered_map<std::string, std::vector<size_t>> places;
    size_t clashes = 0;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].empty())
            continue;
        std::vector<size_t>& earlier = places[keys[i]];
        for (auto it = earlier.rbegin(); it != earlier.rend() && i - *it <= size_t(distance); ++it)
            ++clashes;
        earlier.push_back(i);
    }
    return clashes;
}

bool SpreadPossible(size_t tracks, size_t mostOfOneKey, size_t keysWithMost, int distance) {
    if (mostOfOneKey <= 1)
        return true;
    return (mostOfOneKey - 1) * (size_t(std::max(1, distance)) + 1) + keysWithMost <= tracks;
}

std::vector<size_t> SpreadOrder(const std::vector<uint32_t>& keys, int distance,
                                const std::function<uint64_t(uint64_t)>& random,
                                const std::function<bool()>& stopAsked) {
    return Arranger(keys, distance, random).Arrange(stopAsked);
}

std::vector<size_t> SpreadOrder(const std::vector<std::string>& keys, int distance,
                                const std::function<uint64_t(uint64_t)>& random,
                                const std::function<bool()>& stopAsked) {
    std::unordered_map<std::string, uint32_t> numbers;
    std::vector<uint32_t> numbered;
    numbered.reserve(keys.size());
    for (const std::string& key : keys)
        numbered.push_back(
            key.empty() ? 0 : numbers.try_emplace(key, uint32_t(numbers.size() + 1)).first->second);
    return SpreadOrder(numbered, distance, random, stopAsked);
}
