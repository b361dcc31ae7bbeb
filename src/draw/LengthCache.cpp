#include "draw/LengthCache.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "files/FileIo.h"
#include "tracks/TrackLength.h"

namespace {

constexpr std::string_view kHeader = "KorvalenLengths 1";

// Takes a decimal number and the one space after it off the front of line.
bool TakeNumber(std::string_view& line, int64_t& value) {
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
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
        entry.Order = cache.nextOrder_++;
        cache.entries_[std::string(*line)] = entry;
    }
    return std::nullopt;
}

LengthCache LengthCache::Load(const std::string& path) {
    FileContents file = ReadRegularFile(path, kMaxLengthCacheFileSize);
    if (file.Status != ReadStatus::Ok)
        return LengthCache();
    return Parse(file.Data).value_or(LengthCache());  // damaged: start afresh
}

std::string LengthCache::Format(size_t maxSize) const {
    using Item = std::pair<const std::string, Entry>;
    std::vector<const Item*> items;
    items.reserve(entries_.size());
    for (const Item& item : entries_)
        items.push_back(&item);
    std::sort(items.begin(), items.end(),
              [](const Item* a, const Item* b) { return a->second.Order < b->second.Order; });
    const auto numbers = [](const Entry& entry) {
        return std::to_string(entry.Ms) + ' ' + std::to_string(entry.Stamp.Size) + ' ' +
               std::to_string(entry.Stamp.Modified) + ' ';
    };
    // The newest lines that fit.
    constexpr size_t kEndLine = 32;  // "end ", the number and LF, at most
    const size_t room =
        std::max(maxSize, kHeader.size() + 1 + kEndLine) - kHeader.size() - 1 - kEndLine;
    size_t first = items.size();
    size_t used = 0;
    while (first > 0) {
        const Item& item = *items[first - 1];
        size_t size = numbers(item.second).size() + item.first.size() + 1;
        if (used + size > room)
            break;
        used += size;
        --first;
    }
    std::string text(kHeader);
    text.reserve(used + kHeader.size() + kEndLine);
    text += '\n';
    for (size_t i = first; i < items.size(); ++i)
        ((text += numbers(items[i]->second)) += items[i]->first) += '\n';
    text += "end " + std::to_string(items.size() - first) + '\n';
    return text;
}

bool LengthCache::Save(const std::string& path) const {
    return WriteFileAtomically(path, Format());
}

bool LengthCache::Update(const std::string& path, const ExistsFunction& exists) const {
    FileLock lock(path + ".lock", kUpdateLockWait);
    LengthCache merged = Load(path);
    std::vector<std::pair<uint64_t, const std::string*>> remembered;
    for (const auto& [file, entry] : entries_)
        if (entry.Remembered)
            remembered.emplace_back(entry.Order, &file);
    std::sort(remembered.begin(), remembered.end());
    for (const auto& [order, file] : remembered) {
        const Entry& entry = entries_.at(*file);
        merged.Remember(*file, entry.Stamp, entry.Ms);
    }
    for (const std::string& file : gone_)
        merged.entries_.erase(file);
    merged.CheckOldest(kCacheChecksPerUpdate, exists);
    return merged.Save(path);
}

void LengthCache::CheckOldest(size_t count, const ExistsFunction& exists) {
    std::vector<std::pair<uint64_t, const std::string*>> oldest;
    oldest.reserve(entries_.size());
    for (const auto& [file, entry] : entries_)
        if (!entry.Remembered)
            oldest.emplace_back(entry.Order, &file);
    count = std::min(count, oldest.size());
    std::nth_element(oldest.begin(), oldest.begin() + std::ptrdiff_t(count), oldest.end());
    oldest.resize(count);
    std::sort(oldest.begin(), oldest.end());
    for (const auto& [order, file] : oldest) {
        if (exists(*file))
            entries_.at(*file).Order = nextOrder_++;
        else
            entries_.erase(entries_.find(*file));
    }
}

std::optional<int64_t> LengthCache::Find(const std::string& path, const FileStamp& stamp) const {
    auto found = entries_.find(path);
    if (found == entries_.end() || !(found->second.Stamp == stamp))
        return std::nullopt;
    return found->second.Ms;
}

void LengthCache::Remember(const std::string& path, const FileStamp& stamp, int64_t ms) {
    // A path with a line break cannot be written to the file; it is simply measured each time.
    if (ms <= 0 || ms > kLongestTrackMs || path.empty() ||
        path.find_first_of("\r\n") != std::string::npos)
        return;
    entries_[path] = Entry{stamp, ms, nextOrder_++, true};
    changed_ = true;
}

LengthCache::MeasureFunction LengthCache::Measuring(MeasureFunction measure, StampFunction stamp) {
    return [this, measure = std::move(measure), stamp = std::move(stamp)](const std::string& path) {
        std::optional<FileStamp> now = stamp(path);
        if (!now) {
            if (entries_.erase(path) > 0) {
                gone_.push_back(path);
                changed_ = true;
            }
            return measure(path);
        }
        if (std::optional<int64_t> known = Find(path, *now))
            return *known;
        int64_t ms = measure(path);
        Remember(path, *now, ms);
        return ms;
    };
}
