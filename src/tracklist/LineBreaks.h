#pragma once

#include <algorithm>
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

// Where the line that starts at p ends, in a text that holds no lone CR (LineBreaksIn): at the
// CR of its CR LF or at its LF, or at the end of the text.
inline const char* LineEndWithoutLoneCr(const char* p, const char* end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    if (!lf)
        return end > p && end[-1] == '\r' ? end - 1 : end;
    return lf > p && lf[-1] == '\r' ? lf - 1 : lf;
}

// Where the first line that starts at or after at begins in a text of size bytes (size when
// none does): after an LF, or after a CR that no LF follows. The lines that start between two
// such places are a part of the text that can be split apart from the rest.
inline size_t LineStartFrom(const char* text, size_t size, size_t at) {
    if (at == 0 || at >= size)
        return std::min(at, size);
    const char* const end = text + size;
    for (const char* p = text + at - 1;;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
        if (cr && cr + 1 < end && cr[1] == '\n') {
            p = cr + 1;  // a CR LF ends at its LF
            continue;
        }
        if (cr)
            return size_t(cr + 1 - text);
        return lf ? size_t(lf + 1 - text) : size;
    }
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
