#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

// How a track list file's text breaks into lines, and which of them a list takes: CR LF, a
// lone CR and a lone LF each end a line, and a final line without a break is a line. TrackList
// goes through a file's lines with SplitWith, and TrackListFile ends them with the same LineEnd
// and LineEndWithoutLoneCr, so a list edited in the search window and a list read for a build
// hold the same paths in the same order.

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

// A row can be named by a slot while row + 1 stays below this.
inline constexpr size_t kRowLimit = std::numeric_limits<uint32_t>::max();

// The lines of a text one at a time, as lineEnd splits them. A line of 4 GiB names no file,
// and a list holds no more rows than a slot can name: such lines are passed over, and counted.
template <const char* (*lineEnd)(const char*, const char*)>
class TextLines {
public:
    TextLines(const char* begin, const char* end) : p_(begin), end_(end) {}

    bool operator()(std::string_view& line) {
        while (p_ < end_) {
            const char* stop = lineEnd(p_, end_);
            const std::string_view found(p_, size_t(stop - p_));
            p_ = stop;
            if (p_ < end_ && *p_ == '\r')
                ++p_;
            if (p_ < end_ && *p_ == '\n')
                ++p_;
            if (found.size() <= std::numeric_limits<uint32_t>::max() && given_ + 1 < kRowLimit) {
                ++given_;
                line = found;
                return true;
            }
            ++PassedOver;
            PassedOverBytes += found.size();
        }
        return false;
    }

    size_t PassedOver = 0;
    size_t PassedOverBytes = 0;

private:
    const char* p_;
    const char* const end_;
    size_t given_ = 0;
};

// Calls use with the lines of the text; the split need not look for a lone CR in a text
// that has none.
template <typename Use>
void SplitWith(const char* begin, const char* end, bool loneReturns, const Use& use) {
    if (loneReturns) {
        TextLines<LineEnd> lines(begin, end);
        use(lines);
    } else {
        TextLines<LineEndWithoutLoneCr> lines(begin, end);
        use(lines);
    }
}
