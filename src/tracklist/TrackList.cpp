#include "tracklist/TrackList.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "files/FileError.h"
#include "files/FileIo.h"

namespace {

uint64_t HashOf(std::string_view line) {
    return std::hash<std::string_view>()(line);
}

bool CanBeALine(std::string_view path) {
    return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Slots kept for a number of lines: a power of two at most 70 % full.
size_t SlotsFor(size_t lines) {
    size_t slots = 16;
    while (slots * 7 / 10 < lines + 1)
        slots *= 2;
    return slots;
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string_view TrackList::LineAt(uint64_t start) const {
    const std::string& buffer = (start & kAdded) ? added_ : bytes_;
    const char* begin = At(start);
    size_t left = size_t(buffer.data() + buffer.size() - begin);
    const void* lineFeed = std::memchr(begin, '\n', left);
    if (lineFeed)
        left = size_t(static_cast<const char*>(lineFeed) - begin);
    const void* carriageReturn = std::memchr(begin, '\r', left);
    if (carriageReturn)
        left = size_t(static_cast<const char*>(carriageReturn) - begin);
    return std::string_view(begin, left);
}

bool TrackList::Holds(uint64_t start, std::string_view path) const {
    const std::string& buffer = (start & kAdded) ? added_ : bytes_;
    const char* begin = At(start);
    const size_t left = size_t(buffer.data() + buffer.size() - begin);
    if (left < path.size() || std::memcmp(begin, path.data(), path.size()) != 0)
        return false;
    return left == path.size() || begin[path.size()] == '\r' || begin[path.size()] == '\n';
}

// The slot that holds the path, or the free slot where it would go.
size_t TrackList::Find(std::string_view path, uint64_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask)
        if (slots_[slot] == 0 || Holds(slots_[slot] - 1, path))
            return slot;
}

bool TrackList::Contains(std::string_view path) const {
    return !slots_.empty() && slots_[Find(path, HashOf(path))] != 0;
}

bool TrackList::Index(uint64_t start, std::string_view line) {
    Reserve(starts_.size() + 1);
    const size_t slot = Find(line, HashOf(line));
    if (slots_[slot] != 0)
        return false;
    slots_[slot] = start + 1;
    return true;
}

// Takes the line out of the index, moving later lines of its probe run back into the gap, so
// that no slot needs a mark of its own.
void TrackList::Unindex(uint64_t start, std::string_view line) {
    const size_t mask = slots_.size() - 1;
    size_t gap = HashOf(line) & mask;
    while (slots_[gap] != start + 1)
        gap = (gap + 1) & mask;
    for (size_t next = (gap + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
        const size_t home = HashOf(LineAt(slots_[next] - 1)) & mask;
        // The line at next may move to the gap when its home is not between them.
        const bool between = gap <= next ? (gap < home && home <= next)
                                         : (gap < home || home <= next);
        if (between)
            continue;
        slots_[gap] = slots_[next];
        gap = next;
    }
    slots_[gap] = 0;
}

void TrackList::Reserve(size_t lines) {
    if (slots_.size() * 7 / 10 < lines + 1)
        Rehash(SlotsFor(lines));
}

void TrackList::Rehash(size_t slots) {
    slots_.assign(slots, 0);
    const size_t mask = slots - 1;
    for (size_t row = 0; row < starts_.size(); ++row) {
        size_t slot = HashOf(Line(row)) & mask;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask;
        slots_[slot] = starts_[row] + 1;
    }
}

uint64_t TrackList::Store(std::string_view path) {
    const uint64_t start = added_.size() | kAdded;
    added_ += path;
    added_ += kLineEnd;
    return start;
}

bool TrackList::Add(std::string_view path) {
    return Insert(starts_.size(), path);
}

bool TrackList::Insert(size_t row, std::string_view path) {
    if (!CanBeALine(path) || path.size() > std::numeric_limits<uint32_t>::max() || Contains(path))
        return false;
    const uint64_t start = Store(path);
    Index(start, std::string_view(At(start), path.size()));
    starts_.insert(starts_.begin() + std::ptrdiff_t(row), start);
    lengths_.insert(lengths_.begin() + std::ptrdiff_t(row), uint32_t(path.size()));
    return true;
}

TrackList::Added TrackList::Append(std::span<const std::string> paths) {
    Added added;
    Reserve(starts_.size() + paths.size());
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
    size_t kept = 0;
    size_t next = 0;
    for (size_t row = 0; row < starts_.size(); ++row) {
        if (next < rows.size() && rows[next] == row) {
            ++next;
            Unindex(starts_[row], Line(row));
            waste_ += lengths_[row] + kLineEnd.size();
            continue;
        }
        starts_[kept] = starts_[row];
        lengths_[kept] = lengths_[row];
        ++kept;
    }
    starts_.resize(kept);
    lengths_.resize(kept);
    CompactIfWasteful();
}

void TrackList::Clear() {
    std::string().swap(bytes_);
    std::string().swap(added_);
    std::vector<uint64_t>().swap(starts_);
    std::vector<uint32_t>().swap(lengths_);
    std::vector<uint64_t>().swap(slots_);
    waste_ = 0;
}

// Removed lines leave their bytes behind; once they are most of the buffer, the lines left
// are copied into a new one.
void TrackList::CompactIfWasteful() {
    if (waste_ < (size_t(1) << 20) || waste_ < (bytes_.size() + added_.size()) / 2)
        return;
    std::string bytes = Text();
    uint64_t start = 0;
    for (size_t row = 0; row < starts_.size(); ++row) {
        starts_[row] = start;
        start += lengths_[row] + kLineEnd.size();
    }
    bytes_ = std::move(bytes);
    std::string().swap(added_);
    waste_ = 0;
    Rehash(SlotsFor(starts_.size()));
}

size_t TrackList::Assign(std::string text) {
    Clear();
    if (size_t nul = text.find('\0'); nul != std::string::npos)
        text.resize(nul);
    bytes_ = std::move(text);
    const char* begin = bytes_.data();
    const char* end = begin + bytes_.size();
    size_t lineFeeds = size_t(std::count(begin, end, '\n'));
    size_t lines = (lineFeeds ? lineFeeds : size_t(std::count(begin, end, '\r'))) + 1;
    // Room for lines added later: pages not yet written cost no memory.
    starts_.reserve(lines + lines / 4 + 1024);
    lengths_.reserve(lines + lines / 4 + 1024);
    Reserve(lines);
    size_t repeated = 0;
    for (const char* p = begin; p < end;) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        if (const void* cr = std::memchr(p, '\r', size_t(stop - p)))
            stop = static_cast<const char*>(cr);
        const std::string_view line(p, size_t(stop - p));
        const uint64_t start = uint64_t(p - begin);
        // A line of 4 GiB names no file; it is left out like a repeat.
        if (line.size() <= std::numeric_limits<uint32_t>::max() && Index(start, line)) {
            starts_.push_back(start);
            lengths_.push_back(uint32_t(line.size()));
        } else {
            ++repeated;
            waste_ += line.size();
        }
        p = stop;
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    return repeated;
}

size_t TrackList::Load(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        throw FileError(FormatFileMessage("Cannot open file %s", path));
    return Assign(std::move(*text));
}

std::string TrackList::Text() const {
    // A list as it was read from a file written by this program is that file's bytes.
    uint64_t expected = 0;
    bool asStored = added_.empty();
    for (size_t row = 0; row < starts_.size() && asStored; ++row) {
        asStored = starts_[row] == expected &&
                   std::string_view(bytes_).substr(starts_[row] + lengths_[row], 2) == kLineEnd;
        expected = starts_[row] + lengths_[row] + kLineEnd.size();
    }
    if (asStored && expected == bytes_.size())
        return bytes_;
    size_t size = 0;
    for (uint32_t length : lengths_)
        size += length + kLineEnd.size();
    std::string text;
    text.resize(size);
    char* out = text.data();
    for (size_t row = 0; row < starts_.size(); ++row) {
        std::memcpy(out, At(starts_[row]), lengths_[row]);
        out += lengths_[row];
        std::memcpy(out, kLineEnd.data(), kLineEnd.size());
        out += kLineEnd.size();
    }
    return text;
}

void TrackList::Save(const std::string& path) const {
    if (!WriteFileAtomically(path, Text()))
        throw FileError(FormatFileMessage("Cannot create file %s", path));
}

std::vector<std::string> TrackList::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(starts_.size());
    for (size_t row = 0; row < starts_.size(); ++row)
        lines.emplace_back(Line(row));
    return lines;
}
