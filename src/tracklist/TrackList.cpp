#include "tracklist/TrackList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "tracklist/LineBreaks.h"

namespace {

bool CanBeALine(std::string_view path) {
    return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Slots kept for a number of lines: at most 70 % full.
size_t SlotsFor(size_t lines) {
    return (lines + 1) * 10 / 7 + 16;
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string_view TrackList::LongLineAt(uint64_t place) const {
    const auto known =
        std::lower_bound(longLines_.begin(), longLines_.end(), std::pair(place, uint64_t(0)));
    return std::string_view(BufferOf(place).data() + StartOf(place), size_t(known->second));
}

uint64_t TrackList::NewPlace(uint64_t start, size_t length, bool added) {
    const uint64_t place = PlaceOf(start, length) | (added ? kAdded : 0);
    if (length >= kLongLine)
        longLines_.emplace_back(place, length);
    return place;
}

// A hash's first slot: its top 32 bits scaled to the table, which need not be a power of two.
size_t TrackList::Home(uint64_t hash) const {
    return size_t(((hash >> 32) * uint64_t(slots_.size())) >> 32);
}

// The slot that holds the path, or the free slot where it would go.
size_t TrackList::Find(std::string_view path, uint64_t hash) const {
    const size_t size = slots_.size();
    for (size_t slot = Home(hash);; slot = slot + 1 == size ? 0 : slot + 1)
        if (slots_[slot] == 0 || (SameTag(slots_[slot], hash) && Line(RowIn(slots_[slot])) == path))
            return slot;
}

bool TrackList::Contains(std::string_view path) const {
    return !slots_.empty() && slots_[Find(path, HashLine(path))] != 0;
}

bool TrackList::Index(size_t row, std::string_view line, uint64_t hash) {
    const size_t slot = Find(line, hash);
    if (slots_[slot] != 0)
        return false;
    slots_[slot] = SlotOf(row, hash);
    return true;
}

// Takes the row out of the index, moving later rows of its probe run back into the gap, so
// that no slot needs a mark of its own.
void TrackList::Unindex(size_t row, std::string_view line) {
    const size_t size = slots_.size();
    auto next = [size](size_t slot) { return slot + 1 == size ? 0 : slot + 1; };
    size_t gap = Home(HashLine(line));
    while (slots_[gap] == 0 || RowIn(slots_[gap]) != row)
        gap = next(gap);
    for (size_t at = next(gap); slots_[at] != 0; at = next(at)) {
        const size_t home = Home(HashLine(Line(RowIn(slots_[at]))));
        // The row at `at` may move to the gap when its home is not between them.
        const bool between = gap <= at ? (gap < home && home <= at) : (gap < home || home <= at);
        if (between)
            continue;
        slots_[gap] = slots_[at];
        gap = at;
    }
    slots_[gap] = 0;
}

void TrackList::Reserve(size_t lines) {
    if (slots_.size() * 7 / 10 < lines + 1)
        Rehash(std::max(SlotsFor(lines), slots_.size() * 2));
}

void TrackList::ResetSlots(size_t slots) {
    slots_.assign(slots, 0);
    // Rows up to the table's size fit below the tag.
    const int rowBits = std::bit_width(slots);
    rowMask_ = rowBits >= 32 ? ~uint32_t(0) : (uint32_t(1) << rowBits) - 1;
}

void TrackList::Rehash(size_t slots) {
    ResetSlots(slots);
    for (size_t row = 0; row < places_.size(); ++row) {
        const uint64_t hash = HashLine(Line(row));
        size_t slot = Home(hash);
        while (slots_[slot] != 0)
            slot = slot + 1 == slots ? 0 : slot + 1;
        slots_[slot] = SlotOf(row, hash);
    }
}

uint64_t TrackList::Store(std::string_view path) {
    const uint64_t place = NewPlace(added_.size(), path.size(), true);
    added_ += path;
    added_ += kLineEnd;
    return place;
}

bool TrackList::Add(std::string_view path) {
    return Insert(places_.size(), path);
}

bool TrackList::Insert(size_t row, std::string_view path) {
    if (!CanBeALine(path) || path.size() > kLongestLine ||
        places_.size() + 1 >= std::numeric_limits<uint32_t>::max())
        return false;
    const uint64_t hash = HashLine(path);
    Reserve(places_.size() + 1);
    const size_t slot = Find(path, hash);
    if (slots_[slot] != 0)
        return false;
    // The rows from here on move down one.
    if (row < places_.size())
        for (uint32_t& value : slots_)
            if (value != 0 && RowIn(value) >= row)
                ++value;
    slots_[slot] = SlotOf(row, hash);
    places_.insert(places_.begin() + std::ptrdiff_t(row), Store(path));
    return true;
}

TrackList::Added TrackList::Append(std::span<const std::string> paths) {
    Added added;
    Reserve(places_.size() + paths.size());
    for (const std::string& path : paths) {
        if (Add(path))
            ++added.New;
        else if (CanBeALine(path))
            ++added.AlreadyThere;
    }
    return added;
}

void TrackList::Remove(size_t row) {
    RemoveRows({row});
}

void TrackList::RemoveRows(std::vector<size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.empty() && rows.back() >= places_.size())
        rows.pop_back();
    if (rows.empty())
        return;
    for (size_t row : rows) {
        const std::string_view line = Line(row);
        Unindex(row, line);
        waste_ += line.size() + kLineEnd.size();
    }
    size_t kept = 0;
    size_t next = 0;
    for (size_t row = 0; row < places_.size(); ++row) {
        if (next < rows.size() && rows[next] == row) {
            ++next;
            continue;
        }
        places_[kept++] = places_[row];
    }
    places_.resize(kept);
    // Each row left moves up by the number of rows removed before it.
    for (uint32_t& value : slots_)
        if (value != 0)
            value -=
                uint32_t(std::lower_bound(rows.begin(), rows.end(), RowIn(value)) - rows.begin());
    CompactIfWasteful();
}

void TrackList::Clear() {
    std::string().swap(bytes_);
    std::string().swap(added_);
    std::vector<uint64_t>().swap(places_);
    std::vector<uint32_t>().swap(slots_);
    std::vector<std::pair<uint64_t, uint64_t>>().swap(longLines_);
    waste_ = 0;
}

// Removed lines leave their bytes behind; once they are most of the buffer, the lines left
// are copied into a new one. Rows stay as they are, so the index does too.
void TrackList::CompactIfWasteful() {
    if (waste_ < (size_t(1) << 20) || waste_ < (bytes_.size() + added_.size()) / 2)
        return;
    std::string bytes = Text();
    std::vector<std::pair<uint64_t, uint64_t>> longLines;
    uint64_t start = 0;
    for (uint64_t& place : places_) {
        const size_t length = LineAt(place).size();
        place = PlaceOf(start, length);
        if (length >= kLongLine)
            longLines.emplace_back(place, length);
        start += length + kLineEnd.size();
    }
    longLines_ = std::move(longLines);
    bytes_ = std::move(bytes);
    std::string().swap(added_);
    waste_ = 0;
}

size_t TrackList::Assign(std::string text) {
    Clear();
    bytes_ = std::move(text);
    const char* begin = bytes_.data();
    const char* end = begin + bytes_.size();
    const LineBreaks breaks = LineBreaksIn(begin, end);
    const size_t lines = breaks.MostLines();
    // Room for lines added later: pages not yet written cost no memory. The index gets an
    // eighth more, so that the first few additions do not build it again.
    places_.reserve(lines + lines / 4 + 1024);
    ResetSlots(SlotsFor(lines + lines / 8));
    return breaks.LoneReturns != 0 ? IndexText<LineEnd>(begin, end)
                                   : IndexText<LineEndWithoutLoneCr>(begin, end);
}

template <const char* (*lineEnd)(const char*, const char*)>
size_t TrackList::IndexText(const char* begin, const char* end) {
    size_t leftOut = 0;
    ForEachLine<lineEnd>(
        begin, end, [this](uint64_t hash) { return &slots_[Home(hash)]; },
        [&](std::string_view line, uint64_t hash) {
            if (line.size() <= kLongestLine &&
                places_.size() + 1 < std::numeric_limits<uint32_t>::max() &&
                Index(places_.size(), line, hash)) {
                places_.push_back(NewPlace(uint64_t(line.data() - begin), line.size(), false));
            } else {
                ++leftOut;
                waste_ += line.size();
            }
            return true;
        });
    return leftOut;
}

size_t TrackList::Load(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        throw FileError(FileMessageId::CannotOpenFile, path);
    return Assign(std::move(*text));
}

std::string TrackList::Text() const {
    // A list as it was read from a file written by this program is that file's bytes.
    uint64_t expected = 0;
    bool asStored = added_.empty();
    for (size_t row = 0; row < places_.size() && asStored; ++row) {
        const std::string_view line = Line(row);
        const uint64_t start = uint64_t(line.data() - bytes_.data());
        asStored = start == expected &&
                   std::string_view(bytes_).substr(start + line.size(), 2) == kLineEnd;
        expected = start + line.size() + kLineEnd.size();
    }
    if (asStored && expected == bytes_.size())
        return bytes_;
    size_t size = 0;
    for (size_t row = 0; row < places_.size(); ++row)
        size += Line(row).size() + kLineEnd.size();
    std::string text;
    text.resize(size);
    char* out = text.data();
    for (size_t row = 0; row < places_.size(); ++row) {
        const std::string_view line = Line(row);
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        std::memcpy(out, kLineEnd.data(), kLineEnd.size());
        out += kLineEnd.size();
    }
    return text;
}

void TrackList::Save(const std::string& path) const {
    if (!WriteFileAtomically(path, Text()))
        throw FileError(FileMessageId::CannotCreateFile, path);
}

std::vector<std::string> TrackList::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(places_.size());
    for (size_t row = 0; row < places_.size(); ++row)
        lines.emplace_back(Line(row));
    return lines;
}
