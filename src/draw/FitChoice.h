#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The last tracks of a fit chosen among every measured track of a pool: count tracks (one to
// three) whose lengths add up to between lowest and highest, at random. The shortest track of
// the choice is tried in a random order, each of the others from a random place among those
// that can still fit; accept may refuse a choice (one that would break the spread), and the
// search then goes on. The choice comes in a random order.
//
// Tracks of one length form a group, and the search passes over a group at once where no
// track of it can be part of a fitting choice: where a list holds a few lengths many times
// over, a search costs about as much as one over those few lengths. The random numbers drawn,
// and so the choice, are those of a search that looks at every track in turn.
//
// Every search is bounded: it spends at most the steps it is given (a step is a group looked
// at, or a choice offered, which costs more when accept has to judge it), and it ends with
// nothing when they are spent or when stopAsked says so.
class FitChoice {
public:
    using RandomFunction = std::function<uint64_t(uint64_t bound)>;
    // Whether the tracks (indices into the lengths) may be taken together.
    using AcceptFunction = std::function<bool(const std::vector<size_t>& choice)>;
    using StopFunction = std::function<bool()>;

    // lengths sorted in ascending order, each above 0; the object keeps a reference to them.
    FitChoice(const std::vector<int64_t>& lengths, const RandomFunction& random,
              const StopFunction& stopAsked);

    // Indices of the tracks chosen, or nothing. An empty accept takes every fitting choice.
    // steps is what the search may spend; it is lowered by what it spent.
    std::optional<std::vector<size_t>> Find(size_t count, int64_t lowest, int64_t highest,
                                            const AcceptFunction& accept, int64_t& steps);

private:
    // The first track at least this long / after the last track at most this long.
    size_t From(int64_t length) const;
    size_t To(int64_t length) const;
    // The same as groups.
    size_t GroupFrom(int64_t length) const;
    size_t GroupTo(int64_t length) const;
    bool TotalPossible(size_t count) const;
    // Counts the cost of a step; false once the steps are spent or a stop was asked.
    bool Step(int64_t cost = 1);
    bool Offer(size_t first, size_t last, const std::function<bool(size_t)>& accept);
    bool Take(std::initializer_list<size_t> tracks);
    std::vector<uint32_t> RandomOrder(size_t count);
    bool FindOne();
    std::pair<size_t, size_t> SecondRange(size_t a, size_t count);
    bool FindTwo(size_t a, size_t secondFrom, size_t secondTo);
    bool FindThree(size_t a, size_t secondTo);
    size_t LastSecondTrack(size_t a);
    bool SecondTracks(size_t a, size_t first, size_t last);

    const std::vector<int64_t>& lengths_;
    const RandomFunction& random_;
    const StopFunction& stopAsked_;
    // Four bytes a track and 24 a length: a whole list of a million tracks is searched so.
    std::vector<int64_t> values_;       // the lengths there are, ascending
    std::vector<uint32_t> groupStart_;  // the first track of each length, and then the count
    std::vector<uint32_t> groupOf_;     // the group of each track
    int64_t modulus_ = 0;               // see TotalPossible
    std::vector<std::pair<uint32_t, uint32_t>> secondRange_;  // per group, see SecondRange
    std::vector<uint32_t> lastSecond_;  // FindThree: per group, see LastSecondTrack
    bool threePossible_ = false;
    int64_t lowest_ = 0;
    int64_t highest_ = 0;
    const AcceptFunction* accept_ = nullptr;
    int64_t* steps_ = nullptr;
    int64_t sinceStopCheck_ = 0;
    bool spent_ = false;
    std::vector<size_t> choice_;
};
