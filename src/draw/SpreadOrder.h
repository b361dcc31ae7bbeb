#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Tracks of one key (a folder, an artist) kept apart in a play list: no two tracks of one key
// within distance places of each other (distance 1: never one right after the other). An
// empty key (an artist the tags do not name) matches no other track.

// The pairs of tracks of one key that lie within distance places of each other in this order.
size_t SpreadClashes(const std::vector<std::string>& keys, int distance);

// Whether tracks with keys of these counts (one count for each key, each at least 1) can be
// ordered without a clash: the most frequent key, M tracks, needs (M - 1) * (distance + 1)
// places besides one for each key that has M tracks too.
bool SpreadPossible(size_t tracks, size_t mostOfOneKey, size_t keysWithMost, int distance);

// An order of the tracks (a permutation of the indices of keys) with no clash wherever the
// keys allow one, and otherwise with as few as it can (with distance 1 the fewest possible),
// drawn at random among such orders: random(bound) gives a uniform 0 <= r < bound. When
// stopAsked (asked now and then) says so, nothing is given.
std::vector<size_t> SpreadOrder(const std::vector<std::string>& keys, int distance,
                                const std::function<uint64_t(uint64_t)>& random,
                                const std::function<bool()>& stopAsked = nullptr);
// The same with the keys numbered, 0 for an empty key: the same order for the same seed.
std::vector<size_t> SpreadOrder(const std::vector<uint32_t>& keys, int distance,
                                const std::function<uint64_t(uint64_t)>& random,
                                const std::function<bool()>& stopAsked = nullptr);
