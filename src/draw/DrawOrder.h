#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The order in which a draw that weighs its tracks takes them (DrawOptions::InOrder): drawn at
// random, one after another, each time among the items not yet taken.
//
// Each item has a weight: an item of weight 2 is taken first twice as often as one of weight 1
// (weighted sampling without replacement). With groups, each step first draws one of the groups
// that still have items, all groups alike however many items they have, and then an item of
// that group by the weights: so each artist or album has the same chance.

struct OrderItem {
    uint32_t Group = 0;  // with byGroup: items of one group share a number
    double Weight = 1;   // above 0
};

// random(bound) gives a uniform 0 <= r < bound. The same random source gives the same order.
std::vector<size_t> WeightedOrder(const std::vector<OrderItem>& items, bool byGroup,
                                  const std::function<uint64_t(uint64_t)>& random);
