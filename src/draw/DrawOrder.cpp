/*
 * Draws a weighted order by sorting on random keys, so one sort stands for a whole series of
 * draws. With groups, the items are first ordered inside each group, and then each step picks a
 * group and takes its next item. The order depends on how often and in what sequence the random
 * source is asked, so a changed call changes what the same source yields.
 */
#include "draw/DrawOrder.h"

#include <algorithm>
#include <cmath>

namespace {

// A uniform number in (0, 1].
double Uniform(const std::function<uint64_t(uint64_t)>& random) {
    // A double holds each whole number up to 2^53 exactly. Adding 1 keeps out 0, whose logarithm
    // is minus infinity.
    constexpr uint64_t kSteps = uint64_t(1) << 53;
    return double(random(kSteps) + 1) / double(kSteps);
}

// The items in a weighted random order: each gets the key log(u) / weight, and the largest key
// goes first (Efraimidis and Spirakis).
void SortByWeight(std::vector<size_t>& indices, const std::vector<OrderItem>& items,
                  const std::function<uint64_t(uint64_t)>& random) {
    // Logarithms here are 0 or below, so a larger weight lifts the key towards 0: u = 0.5 gives
    // -0.69 at weight 1 and -0.35 at weight 2.
    std::vector<std::pair<double, size_t>> keyed;
    keyed.reserve(indices.size());
    for (size_t index : indices)
        keyed.emplace_back(std::log(Uniform(random)) / items[index].Weight, index);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        indices[i] = keyed[i].second;
}

}  // namespace

std::vector<size_t> WeightedOrder(const std::vector<OrderItem>& items, bool byGroup,
                                  const std::function<uint64_t(uint64_t)>& random) {
    std::vector<size_t> order(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        order[i] = i;
    if (!byGroup) {
        SortByWeight(order, items, random);
        return order;
    }
    // Each group's items in their own weighted order, then the groups drawn step by step.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return items[a].Group < items[b].Group; });
    // Positions in order: the group's next item and the end of its run.
    struct Span {
        size_t Next;
        size_t End;
    };
    std::vector<Span> groups;
    for (size_t begin = 0; begin < order.size();) {
        size_t end = begin;
        while (end < order.size() && items[order[end]].Group == items[order[begin]].Group)
            ++end;
        std::vector<size_t> members(order.begin() + long(begin), order.begin() + long(end));
        SortByWeight(members, items, random);
        std::copy(members.begin(), members.end(), order.begin() + long(begin));
        groups.push_back({begin, end});
        begin = end;
    }
    std::vector<size_t> drawn;
    drawn.reserve(order.size());
    while (!groups.empty()) {
        const size_t g = size_t(random(groups.size()) % groups.size());
        drawn.push_back(order[groups[g].Next++]);
        if (groups[g].Next == groups[g].End) {
            // The last group fills the gap, so an emptied group cannot be drawn again.
            groups[g] = groups.back();
            groups.pop_back();
        }
    }
    return drawn;
}
