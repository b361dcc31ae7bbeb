// The length cache reader on any bytes, and its promises: every length it takes is one a track
// can have (so no sum of them overflows), and what it reads, written again, reads back the same.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "draw/LengthCache.h"
#include "tracks/TrackLength.h"

namespace {

// The lengths of the text as written: the first number of every line between the first and
// the last.
bool LengthsArePlausible(std::string_view text) {
    size_t start = text.find('\n') + 1;
    for (size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string_view line = text.substr(start, end - start);
        if (line.starts_with("end "))
            return end + 1 == text.size();
        int64_t ms = 0;
        std::from_chars(line.data(), line.data() + line.size(), ms);
        if (ms <= 0 || ms > kLongestTrackMs)
            return false;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<LengthCache> cache = LengthCache::Parse(text);
    if (!cache)
        return 0;
    std::string written = cache->Format();
    std::optional<LengthCache> again = LengthCache::Parse(written);
    if (written.size() > kMaxLengthCacheFileSize || !LengthsArePlausible(written) || !again ||
        again->Size() != cache->Size() || again->Format() != written)
        __builtin_trap();
    return 0;
}
