#pragma once

#include <cstddef>
#include <cstring>

// How track list text breaks into lines: CR LF, a lone CR and a lone LF each end a line, and a
// final line without a break is a line.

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
