#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// A track list line's hash: eight bytes at a step, each step mixed in by a multiplication, and
// the whole mixed again at the end (SplitMix64's finish), so that every bit of every byte moves
// the high bits and the low ones alike: an index may take its slots from either half and keep
// the other as a tag.
inline uint64_t LineHash(std::string_view line) {
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    uint64_t hash = line.size() * kMultiplier;
    const char* p = line.data();
    size_t left = line.size();
    for (; left >= 8; left -= 8, p += 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    if (left > 0) {
        // The last eight bytes of a longer line (some of them hashed already), or the few bytes
        // of a short one.
        uint64_t word = 0;
        if (line.size() >= 8)
            std::memcpy(&word, line.data() + line.size() - 8, 8);
        else
            std::memcpy(&word, p, left);
        hash = (hash ^ word) * kMultiplier;
    }
    hash ^= hash >> 30;
    hash *= 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 27;
    hash *= 0x94D049BB133111EBull;
    return hash ^ (hash >> 31);
}

// The lines of a list, in order, in one word, from their hashes: what a list remembers of the
// track list file to tell later whether the file is still as it was.
class LinesFingerprint {
public:
    void Add(uint64_t lineHash) {
        value_ = (value_ ^ lineHash) * 0x9E3779B97F4A7C15ull;
        ++lines_;
    }
    void Add(std::string_view line) { Add(LineHash(line)); }
    uint64_t Value() const { return value_ ^ lines_; }

private:
    uint64_t value_ = 0x6A09E667F3BCC908ull;
    uint64_t lines_ = 0;
};
