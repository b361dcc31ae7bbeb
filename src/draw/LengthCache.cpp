#include "draw/LengthCache.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "files/FileIo.h"
#include "tracks/TrackLength.h"

namespace {

// Parse compares the whole first line with this; a file that starts in another way is read as an
// empty cache.
constexpr std::string_view kHeader = "KorvalenLengths 1";

// Takes a decimal number and the one space after it off the front of line.
bool TakeNumber(std::string_view& line, int64_t& value) {
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    // The test for the end comes before *end is read. A minus sign is accepted, so Parse checks
    // the signs of length and size itself.
    if (error != std::errc() || end == line.data() + line.size() || *end != ' ')
        return false;
    line.remove_prefix(size_t(end - line.data()) + 1);
    return true;
}

// The next line of text (without its LF) or nothing at the end; a line with a CR, or a last
// line without an LF, makes the text damaged.
std::optional<std::string_view> NextLine(std::string_view& text, bool& damaged) {
    if (text.empty())
        return std::nullopt;
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end == std::string_view::npos || line.find('\r') != std::string_view::npos) {
        damaged = true;
        return std::nullopt;
    }
    text.remove_prefix(end + 1);
    return line;
}

}  // namespace

std::optional<LengthCache> LengthCache::Parse(std::string_view text) {
    LengthCache cache;
    bool damaged = false;
    if (NextLine(text, damaged) != kHeader)
        return std::nullopt;
    while (std::optional<std::string_view> line = NextLine(text, damaged)) {
        if (line->substr(0, 4) == "end ") {
            size_t count = 0;
            std::string_view number = line->substr(4);
            auto [end, error] =
                std::from_chars(number.data(), number.data() + number.size(), count);
            if (error == std::errc() && end == number.data() + number.size() &&
                count == cache.entries_.size() && text.empty())
                return cache;
            break;
        }
        Entry entry;
        if (!TakeNumber(*line, entry.Ms) || !TakeNumber(*line, entry.Stamp.Size) ||
            !TakeNumber(*line, entry.Stamp.Modified) || entry.Ms <= 0 ||
            entry.Ms > kLongestTrackMs || entry.Stamp.Size < 0 || line->empty())
            break;
        cache.entries_[std::string(*line)] = entry;
    }
    return std::nullopt;
}

LengthCache LengthCache::Load(const std::string& path) {
    FileContents file = ReadRegularFile(path, kMaxLengthCacheFileSize);
    if (file.Status != ReadStatus::Ok)
        return LengthCache();
    return Parse(file.Data).value_or(LengthCache());  // damaged: none
}
