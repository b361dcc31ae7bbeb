// The reader of the old length cache on any bytes, and its promises: every length it takes is
// one a track can have (so no sum of them overflows), with a size a file can have, for a path
// that could be a line of the file; and it takes no more tracks than the text has lines.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "draw/LengthCache.h"
#include "tracks/TrackLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<LengthCache> cache = LengthCache::Parse(text);
    if (!cache)
        return 0;
    bool plausible = true;
    cache->ForEach([&plausible](const std::string& path, const FileStamp& stamp, int64_t ms) {
        plausible = plausible && ms > 0 && ms <= kLongestTrackMs && stamp.Size >= 0 &&
                    !path.empty() && path.find_first_of("\r\n") == std::string::npos;
    });
    // The header and the end line, and one line a track.
    const size_t lines = size_t(std::count(text.begin(), text.end(), '\n'));
    if (!plausible || lines < 2 || cache->Size() > lines - 2)
        __builtin_trap();
    return 0;
}
