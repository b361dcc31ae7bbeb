#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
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

// The most lines the text can hold: one more than its line breaks, CR LF counted once.
inline size_t LinesIn(const char* p, const char* end) {
    size_t breaks = 0;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\n', size_t(end - q))));
         ++q)
        ++breaks;
    for (const char* q = p; (q = static_cast<const char*>(std::memchr(q, '\r', size_t(end - q))));
         ++q)
        breaks += q + 1 == end || q[1] != '\n';
    return breaks + 1;
}

// The hash a list's index keeps a line by; both halves of it are well mixed, so that an index
// may place a line by one half and keep the other to tell lines apart.
inline uint64_t HashLine(std::string_view line) {
    return std::hash<std::string_view>()(line);
}

// Goes through the lines of the text in order, a batch at a time: the lines of a batch are
// found and hashed, and prefetch(hash) is called for each of them, before take(line, hash) is
// called for each in turn. An index that looks every line up thus has the memory a line needs
// on its way while the other lines of the batch are split, rather than waiting for it once a
// line. Ends early, returning false, when take returns false.
template <typename Prefetch, typename Take>
bool ForEachLine(const char* begin, const char* end, Prefetch&& prefetch, Take&& take) {
    constexpr size_t kBatch = 16;
    std::string_view lines[kBatch];
    uint64_t hashes[kBatch];
    for (const char* p = begin; p < end;) {
        size_t count = 0;
        for (; count < kBatch && p < end; ++count) {
            const char* stop = LineEnd(p, end);
            lines[count] = std::string_view(p, size_t(stop - p));
            hashes[count] = HashLine(lines[count]);
            prefetch(hashes[count]);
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
