#include "draw/FitChoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>

#include "draw/PlayListBuilder.h"

namespace {

using Lengths = std::vector<int64_t>;
using Accept = std::function<bool(const std::vector<size_t>&)>;

// The search as a plain walk over every track, with no group passed over: what FitChoice must
// give, to the index and to the random numbers drawn.
std::optional<std::vector<size_t>> WalkEveryTrack(const Lengths& lengths, size_t count,
                                                  int64_t lowest, int64_t highest,
                                                  const std::function<uint64_t(uint64_t)>& random,
                                                  const Accept& accept) {
    const size_t n = lengths.size();
    if (n < count)
        return std::nullopt;
    auto from = [&](int64_t length) {
        return size_t(std::lower_bound(lengths.begin(), lengths.end(), length) - lengths.begin());
    };
    auto to = [&](int64_t length) {
        return size_t(std::upper_bound(lengths.begin(), lengths.end(), length) - lengths.begin());
    };
    auto offer = [&](size_t first, size_t last, auto&& take) {
        const size_t span = last > first ? last - first : 0;
        const size_t start = span ? size_t(random(span)) : 0;
        for (size_t i = 0; i < span; ++i)
            if (take(first + (start + i) % span))
                return true;
        return false;
    };
    std::vector<size_t> choice;
    auto take = [&](std::vector<size_t> tracks) {
        choice = std::move(tracks);
        return !accept || accept(choice);
    };
    bool found = false;
    if (count == 1) {
        found = offer(from(lowest), to(highest), [&](size_t a) { return take({a}); });
    } else {
        std::vector<size_t> shortest(n);
        for (size_t i = 0; i < n; ++i) {
            const size_t j = size_t(random(i + 1));
            shortest[i] = shortest[j];
            shortest[j] = i;
        }
        const int64_t longest = lengths.back();
        for (size_t i = 0; !found && i < n; ++i) {
            const size_t a = shortest[i];
            const int64_t la = lengths[a];
            if (la * int64_t(count) > highest || la + int64_t(count - 1) * longest < lowest)
                continue;
            if (count == 2) {
                found = offer(std::max(a + 1, from(lowest - la)), to(highest - la), [&](size_t b) {
                    return take({a, b});
                });
                continue;
            }
            found = offer(a + 1, to((highest - la) / 2), [&](size_t b) {
                const int64_t lb = lengths[b];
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
        std::swap(choice[i - 1], choice[size_t(random(i))]);
    return choice;
}

// Lengths of a few kinds, sorted: few values many times over, a constant step plus an
// offset (no total of two or three meets a narrow window), and values of anything.
Lengths RandomLengths(std::mt19937_64& engine) {
    std::uniform_int_distribution<int> kind(0, 2), size(0, 40), values(1, 6);
    Lengths lengths(size_t(size(engine)));
    const int k = kind(engine);
    std::vector<int64_t> few;
    for (int i = values(engine); i > 0; --i)
        few.push_back(std::uniform_int_distribution<int64_t>(1, 60)(engine) * 1000);
    for (int64_t& length : lengths) {
        if (k == 0)
            length = few[std::uniform_int_distribution<size_t>(0, few.size() - 1)(engine)];
        else if (k == 1)
            length = std::uniform_int_distribution<int64_t>(1, 20)(engine) * 10'000 + 300;
        else
            length = std::uniform_int_distribution<int64_t>(1, 200'000)(engine);
    }
    std::sort(lengths.begin(), lengths.end());
    return lengths;
}

// The choices and the random numbers drawn are those of the plain walk, for every number of
// tracks, with and without a refusing accept (as the spread refuses), on lists of every kind.
TEST(FitChoice, ChoosesAsAWalkOverEveryTrackWould) {
    std::mt19937_64 engine(11);
    const Accept refuseOddSums = [](const std::vector<size_t>& tracks) {
        size_t sum = 0;
        for (size_t i : tracks)
            sum += i;
        return sum % 2 == 0;
    };
    int found = 0, tried = 0;
    for (int round = 0; round < 3000; ++round) {
        const Lengths lengths = RandomLengths(engine);
        auto oneIn = [&engine](int n) {
            return std::uniform_int_distribution<int>(1, n)(engine) == 1;
        };
        const size_t count = std::uniform_int_distribution<size_t>(1, 3)(engine);
        const int64_t width = oneIn(4) ? 0 : oneIn(2) ? 1000 : 2000;
        int64_t lowest = std::uniform_int_distribution<int64_t>(0, 400'000)(engine);
        if (oneIn(3) && lengths.size() >= count) {
            // A total the list can make on one edge of the bounds.
            std::vector<int64_t> some = lengths;
            std::shuffle(some.begin(), some.end(), engine);
            lowest = 0;
            for (size_t i = 0; i < count; ++i)
                lowest += some[i];
            lowest -= oneIn(2) ? 0 : width;
        }
        const int64_t highest = lowest + width;
        const Accept accept = oneIn(5) ? refuseOddSums : nullptr;
        const uint64_t seed = uint64_t(round);
        RandomIndex walkRandom(seed), searchRandom(seed);
        const std::function<uint64_t(uint64_t)> walkDraw = std::ref(walkRandom);
        const FitChoice::RandomFunction searchDraw = std::ref(searchRandom);
        const FitChoice::StopFunction neverStop = [] { return false; };
        const auto expected = WalkEveryTrack(lengths, count, lowest, highest, walkDraw, accept);
        FitChoice search(lengths, searchDraw, neverStop);
        int64_t steps = int64_t(1) << 30;
        const auto chosen = search.Find(count, lowest, highest, accept, steps);
        ASSERT_EQ(chosen, expected) << "round " << round;
        ASSERT_EQ(walkRandom(1u << 30), searchRandom(1u << 30)) << "round " << round;
        ++tried;
        if (chosen) {
            ++found;
            int64_t sum = 0;
            for (size_t i : *chosen)
                sum += lengths[i];
            EXPECT_GE(sum, lowest);
            EXPECT_LE(sum, highest);
            EXPECT_EQ(std::set<size_t>(chosen->begin(), chosen->end()).size(), count);
        }
    }
    EXPECT_GT(found, tried / 10);
    EXPECT_LT(found, tried - tried / 10);
}

// A search ends with nothing once its steps are spent or a stop is asked, however many tracks
// it has to look through: a million of one length where no three fit costs next to nothing.
TEST(FitChoice, EndsWhenItsStepsAreSpentOrAStopIsAsked) {
    Lengths lengths(1'000'000, 300'300);
    lengths.push_back(400'000);
    lengths.push_back(400'001);
    RandomIndex random(1);
    const FitChoice::RandomFunction draw = std::ref(random);
    bool stop = false;
    const FitChoice::StopFunction stopAsked = [&stop] { return stop; };
    FitChoice search(lengths, draw, stopAsked);
    int64_t steps = 1000;
    EXPECT_FALSE(search.Find(3, 901'000, 902'000, nullptr, steps));  // 3 x 300.3 s misses
    EXPECT_GT(steps, 0);
    EXPECT_TRUE(search.Find(2, 700'000, 701'000, nullptr, steps));
    const Accept refuseAll = [](const std::vector<size_t>&) { return false; };
    EXPECT_FALSE(search.Find(2, 600'000, 601'000, refuseAll, steps));
    EXPECT_LE(steps, 0);
    steps = int64_t(1) << 30;
    stop = true;
    EXPECT_FALSE(search.Find(1, 400'000, 400'000, nullptr, steps));
}

}  // namespace
