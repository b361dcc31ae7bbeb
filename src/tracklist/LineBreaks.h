#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

// How a track list file's text breaks into lines, and which of them a list keeps. TrackList
// and TrackListFile both read a file this way, so a list edited in the search window and a
// list read for a build hold the same paths in the same order.
//
// CR LF, a lone CR and a lone LF each end a line, a final line without a break is a line, and
// every other byte (NUL too) belongs to its line. A list keeps a path once, where it first
// comes; a line longer than kLongestLine names no file and is left out like a repeat.

inline constexpr size_t kLongestLine = std::numeric_limits<uint32_t>::max();

// Where the line that starts at p ends: at its CR or LF, or at the end of the text.
inline const char* LineEnd(const char* p, const char* end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* stop = lf ? lf : end;
    if (const void* cr = std::memchr(p, '\r', size_t(stop - p)))
        stop = static_cast<const char*>(cr);
    return stop;
}

// Where the line that starts at p ends, in a text that holds no lone CR (LineBreaksIn): at the
// CR of its CR LF or at its LF, or at the end of the text.
inline const char* LineEndWithoutLoneCr(const char* p, const char* end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!lf)
        return end > p && end[-1] == '\r' ? end - 1 : end;
    return lf > p && lf[-1] == '\r' ? lf - 1 : lf;
}

struct LineBreaks {
    size_t Feeds = 0;        // LF
    size_t LoneReturns = 0;  // CR not followed by LF
    // The most lines the text can hold: one more than its line breaks, CR LF counted once.
    size_t MostLines() const { return Feeds + LoneReturns + 1; }
};

// The line breaks of the text, counted 16 bytes at a step (a big list is counted at the speed
// its bytes come from memory).
inline LineBreaks LineBreaksIn(const char* p, const char* end) {
    using Bytes = unsigned char __attribute__((vector_size(16)));
    constexpr size_t kStep = sizeof(Bytes);
    size_t feeds = 0, returns = 0, pairs = 0;
    auto add = [](size_t& total, Bytes counts) {
        for (size_t lane = 0; lane < kStep; ++lane)
            total += counts[lane];
    };
    // Each step also looks at the byte after it, for a CR LF across its end.
    while (size_t(end - p) > kStep) {
        // A lane counts up to 255 before it is added up.
        const size_t steps = std::min<size_t>((size_t(end - p) - 1) / kStep, 255);
        Bytes feedCounts{}, returnCounts{}, pairCounts{};
        for (size_t step = 0; step < steps; ++step, p += kStep) {
            Bytes here, next;
            std::memcpy(&here, p, kStep);
            std::memcpy(&next, p + 1, kStep);
            const Bytes isReturn = Bytes(here == '\r');  // 255 where true
            feedCounts -= Bytes(here == '\n');
            returnCounts -= isReturn;
            pairCounts -= isReturn & Bytes(next == '\n');
        }
        add(feeds, feedCounts);
        add(returns, returnCounts);
        add(pairs, pairCounts);
    }
    for (; p < end; ++p) {
        feeds += *p == '\n';
        returns += *p == '\r';
        pairs += *p == '\r' && p + 1 < end && p[1] == '\n';
    }
    return {feeds, returns - pairs};
}

// The most lines the text can hold: one more than its line breaks, CR LF counted once.
inline size_t LinesIn(const char* p, const char* end) {
    return LineBreaksIn(p, end).MostLines();
}

// A line's hash, the one a list's index keeps it by: eight bytes at a step, each step mixed in by a
// multiplication, and the whole mixed again at the end (SplitMix64's finish), so that every bit of
// every byte moves the top bits (the slot) and the low ones (the tag) alike.
inline uint64_t HashLine(std::string_view line) {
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

// Goes through the lines of the text in order (lineEnd finds where each ends: LineEnd, or
// LineEndWithoutLoneCr for a text without a lone CR), a batch at a time: the lines of a batch
// are found and hashed, and the index memory each will need (slotOf(hash), an address) is
// fetched ahead, before take(line, hash) is called for each in turn. An index that looks every
// line up thus waits for its memory once a batch rather than once a line. Ends early,
// returning false, when take returns false.
template <const char* (*lineEnd)(const char*, const char*), typename SlotOf, typename Take>
bool ForEachLine(const char* begin, const char* end, SlotOf&& slotOf, Take&& take) {
    constexpr size_t kBatch = 16;
    std::string_view lines[kBatch];
    uint64_t hashes[kBatch];
    for (const char* p = begin; p < end;) {
        size_t count = 0;
        for (; count < kBatch && p < end; ++count) {
            const char* stop = lineEnd(p, end);
            lines[count] = std::string_view(p, size_t(stop - p));
            hashes[count] = HashLine(lines[count]);
            __builtin_prefetch(slotOf(hashes[count]));
            p = stop;
            if (p < end && *p == '\r')
                ++p;
            if (p < end && *p == '\n')
                ++p;
        }
        for (size_t i = 0; i < count; ++i)
            if (!take(lines[i], hashes[i]))
                return false;
    }
    return true;
}
