#include "draw/FitChoice.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// A stop is looked for after this many steps, and after as many shortest tracks tried.
constexpr int64_t kStepsBetweenStopChecks = 4096;
constexpr uint32_t kNotLookedAt = UINT32_MAX;
// A choice offered to an accept function (the spread) costs as much as this many steps.
constexpr int64_t kStepsOfAnAccept = 16;

}  // namespace

FitChoice::FitChoice(const std::vector<int64_t>& lengths, const RandomFunction& random,
                     const StopFunction& stopAsked)
    : lengths_(lengths), random_(random), stopAsked_(stopAsked), groupOf_(lengths.size()) {
    for (size_t i = 0; i < lengths.size(); ++i) {
        if (values_.empty() || values_.back() != lengths[i]) {
            values_.push_back(lengths[i]);
            groupStart_.push_back(uint32_t(i));
        }
        groupOf_[i] = uint32_t(values_.size() - 1);
    }
    groupStart_.push_back(uint32_t(lengths.size()));
    for (int64_t value : values_)
        modulus_ = std::gcd(modulus_, value - values_[0]);
}

size_t FitChoice::GroupFrom(int64_t length) const {
    return size_t(std::lower_bound(values_.begin(), values_.end(), length) - values_.begin());
}

size_t FitChoice::GroupTo(int64_t length) const {
    return size_t(std::upper_bound(values_.begin(), values_.end(), length) - values_.begin());
}

size_t FitChoice::From(int64_t length) const {
    return groupStart_[GroupFrom(length)];
}

size_t FitChoice::To(int64_t length) const {
    return groupStart_[GroupTo(length)];
}

// Whether count tracks can add up to a total within the bounds at all: every length is the
// same modulo the greatest common divisor of their differences, so every total of count is too
// (lengths made of whole blocks, or of whole seconds and a constant, leave gaps no total meets).
bool FitChoice::TotalPossible(size_t count) const {
    if (modulus_ == 0)  // one length
        return lowest_ <= int64_t(count) * values_[0] && int64_t(count) * values_[0] <= highest_;
    const int64_t residue = (int64_t(count) * (values_[0] % modulus_)) % modulus_;
    const int64_t first = lowest_ + (((residue - lowest_) % modulus_) + modulus_) % modulus_;
    return first <= highest_;
}

bool FitChoice::Step(int64_t cost) {
    if (spent_ || (*steps_ -= cost) < 0 ||
        (++sinceStopCheck_ >= kStepsBetweenStopChecks && (sinceStopCheck_ = 0, stopAsked_()))) {
        spent_ = true;
        return false;
    }
    return true;
}

// Offers the tracks of [first, last) from a random place among them until accept takes one.
bool FitChoice::Offer(size_t first, size_t last, const std::function<bool(size_t)>& accept) {
    const size_t span = last > first ? last - first : 0;
    const size_t start = span ? size_t(random_(span)) : 0;
    const int64_t cost = *accept_ ? kStepsOfAnAccept : 1;
    for (size_t i = 0; i < span; ++i)
        if (!Step(cost) || accept(first + (start + i) % span))
            return !spent_;
    return false;
}

bool FitChoice::Take(std::initializer_list<size_t> tracks) {
    choice_.assign(tracks);
    return !*accept_ || (*accept_)(choice_);
}

// 0 .. count - 1 in a random order.
std::vector<uint32_t> FitChoice::RandomOrder(size_t count) {
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) {
        const size_t j = size_t(random_(i + 1));
        order[i] = order[j];
        order[j] = uint32_t(i);
    }
    return order;
}

std::optional<std::vector<size_t>> FitChoice::Find(size_t count, int64_t lowest, int64_t highest,
                                                   const AcceptFunction& accept, int64_t& steps) {
    const size_t n = lengths_.size();
    if (n < count || count < 1 || count > 3 || steps <= 0 || stopAsked_())
        return std::nullopt;
    lowest_ = lowest;
    highest_ = highest;
    accept_ = &accept;
    steps_ = &steps;
    spent_ = false;
    bool found = false;
    if (count == 1) {
        found = FindOne();
    } else if (lengths_.front() * int64_t(count) > highest ||
               lengths_.back() * int64_t(count) < lowest) {
        // Every track is too long to be the shortest of a choice, or too short to be the
        // longest: the random order of the shortest tracks is drawn as the search draws it,
        // and nothing more is done.
        for (size_t i = 0; i < n; ++i)
            random_(i + 1);
    } else {
        const std::vector<uint32_t> shortest = RandomOrder(n);
        lastSecond_.assign(values_.size(), kNotLookedAt);
        secondRange_.assign(values_.size(), {kNotLookedAt, 0});
        threePossible_ = TotalPossible(3);
        const int64_t longest = lengths_.back();
        for (size_t i = 0; !found && !spent_ && i < n; ++i) {
            if (i % kStepsBetweenStopChecks == kStepsBetweenStopChecks - 1 && stopAsked_())
                spent_ = true;
            const size_t a = shortest[i];
            const int64_t la = lengths_[a];
            if (la * int64_t(count) > highest || la + int64_t(count - 1) * longest < lowest)
                continue;
            const auto [secondFrom, secondTo] = SecondRange(a, count);
            found = count == 2 ? FindTwo(a, secondFrom, secondTo) : FindThree(a, secondTo);
        }
    }
    if (!found || spent_)
        return std::nullopt;
    for (size_t i = choice_.size(); i > 1; --i)
        std::swap(choice_[i - 1], choice_[size_t(random_(i))]);
    return choice_;
}

bool FitChoice::FindOne() {
    return Offer(From(lowest_), To(highest_), [this](size_t a) { return Take({a}); });
}

// Where the second track of a choice after a track of a's length may lie: [first, last) of
// the tracks, the same for every track of a's group (a itself and those before it aside).
std::pair<size_t, size_t> FitChoice::SecondRange(size_t a, size_t count) {
    std::pair<uint32_t, uint32_t>& range = secondRange_[groupOf_[a]];
    if (range.first == kNotLookedAt) {
        const int64_t la = lengths_[a];
        range = count == 2 ? std::pair(uint32_t(From(lowest_ - la)), uint32_t(To(highest_ - la)))
                           : std::pair(uint32_t(0), uint32_t(To((highest_ - la) / 2)));
    }
    return range;
}

bool FitChoice::FindTwo(size_t a, size_t secondFrom, size_t secondTo) {
    return Offer(std::max(a + 1, secondFrom), secondTo, [this, a](size_t b) {
        return Take({a, b});
    });
}

// With a as the shortest track, the second one is tried from a random place among the tracks
// after a that leave room for a third at least as long; a second track counts only where a
// third one fits.
bool FitChoice::FindThree(size_t a, size_t last) {
    const size_t first = a + 1;
    if (last <= first)
        return false;
    const size_t start = first + size_t(random_(last - first));
    // Where no second track after a has a third, the walk would find nothing and draw no
    // random number on its way: it is not made.
    if (!threePossible_ || LastSecondTrack(a) < first)
        return false;
    return SecondTracks(a, start, last) || SecondTracks(a, first, start);
}

// The last track that can be the second of three after a track of a's length, one of the
// third tracks fitting after it; 0 when there is none (a second track comes after a first).
// The same for every track of a's group, so it is found once for the group: from the longest
// second track down, the third tracks' bounds moving up meanwhile.
size_t FitChoice::LastSecondTrack(size_t a) {
    const size_t group = groupOf_[a];
    if (lastSecond_[group] != kNotLookedAt)
        return lastSecond_[group];
    const int64_t la = lengths_[a];
    const int64_t longest = lengths_.back();
    const size_t last = To((highest_ - la) / 2);
    size_t found = 0;
    size_t g = groupOf_[last - 1];
    auto lowestThird = [&] { return lowest_ - la - values_[g]; };
    auto highestThird = [&] { return highest_ - la - values_[g]; };
    size_t thirdFrom = GroupFrom(lowestThird());
    size_t thirdTo = GroupTo(highestThird());
    for (; g >= group && Step(); --g) {
        if (la + values_[g] + longest < lowest_)
            break;  // shorter second tracks leave even less
        while (thirdFrom < values_.size() && values_[thirdFrom] < lowestThird())
            ++thirdFrom;
        while (thirdTo < values_.size() && values_[thirdTo] <= highestThird())
            ++thirdTo;
        const size_t from = groupStart_[thirdFrom], to = groupStart_[thirdTo];
        const size_t end = std::min({size_t(groupStart_[g + 1]), last, to > 0 ? to - 1 : 0});
        if (from < to && end > groupStart_[g]) {
            found = end - 1;
            break;
        }
        if (g == 0)
            break;
    }
    lastSecond_[group] = uint32_t(found);
    return found;
}

// Tries the second tracks of [first, last) in turn, each with the third tracks that fit after
// it from a random place among them; a group whose tracks have no third is passed over whole.
bool FitChoice::SecondTracks(size_t a, size_t first, size_t last) {
    const int64_t la = lengths_[a];
    const int64_t longest = lengths_.back();
    for (size_t b = first; b < last;) {
        if (!Step())
            return false;
        const size_t g = groupOf_[b];
        const size_t groupEnd = std::min(size_t(groupStart_[g + 1]), last);
        const int64_t v = values_[g];
        if (la + v + longest >= lowest_) {
            const size_t thirdFrom = From(lowest_ - la - v), thirdTo = To(highest_ - la - v);
            // b has a third track after it while b + 1 < thirdTo.
            const size_t end = thirdFrom < thirdTo ? std::min(groupEnd, thirdTo - 1) : 0;
            for (; b < end && !spent_; ++b)
                if (Offer(std::max(b + 1, thirdFrom), thirdTo, [this, a, b](size_t c) {
                        return Take({a, b, c});
                    }))
                    return true;
            if (spent_)
                return false;
        }
        b = std::max(b, groupEnd);
    }
    return false;
}
