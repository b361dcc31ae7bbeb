#include "tracklist/TrackListFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>

#include "files/CodePages.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "tracklist/LineBreaks.h"
#include "tracklist/LineHash.h"

namespace {

constexpr size_t kReadStep = size_t(8) << 20;   // bytes read between looks at the stop flag
constexpr size_t kLinesBetweenLooks = 1 << 16;  // lines indexed between looks at it
constexpr size_t kBatch = 16;  // lines hashed ahead, their slots fetched while others go in

[[noreturn]] void CannotOpen(const std::string& path) {
    throw FileError(FileMessageId::CannotOpenFile, path);
}

}  // namespace

void TrackListFile::Clear() {
    bytes_.reset();
    size_ = 0;
    std::vector<uint32_t>().swap(lows_);
    std::vector<size_t>().swap(rowsFrom_);
}

bool TrackListFile::Load(const std::string& path, const std::atomic<bool>* stop) {
    Clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path), std::fclose);
    if (!file)
        CannotOpen(path);
    std::error_code error;
    const uintmax_t expected = std::filesystem::file_size(FileSystemPath(path), error);
    return LoadOpened(file.get(), error ? 0 : size_t(expected), path, stop);
}

bool TrackListFile::LoadFrom(std::FILE* stream, const std::string& name,
                             const std::atomic<bool>* stop) {
    Clear();
    return LoadOpened(stream, 0, name, stop);
}

bool TrackListFile::LoadOpened(std::FILE* file, size_t expected, const std::string& name,
                               const std::atomic<bool>* stop) {
    try {
        ReadBytes(file, expected, name, stop);
        if (stop && *stop) {
            Clear();
            return false;
        }
        if (!IndexLines(stop)) {
            Clear();
            return false;
        }
    } catch (const std::length_error&) {
        Clear();
        CannotOpen(name);
    } catch (...) {
        Clear();
        throw;
    }
    return true;
}

// The whole file into one block, read straight into it (no copy through a smaller buffer).
// expected is the file's size, 0 when it is not known (a pipe).
void TrackListFile::ReadBytes(std::FILE* file, size_t expected, const std::string& name,
                              const std::atomic<bool>* stop) {
    // One byte more than the file's size, so that its end is seen without growing the block.
    size_t capacity = expected == 0 ? size_t(1) << 16 : expected + 1;
    bytes_.reset(static_cast<char*>(std::malloc(capacity)));
    bool failed = !bytes_;
    PreferHugePages(bytes_.get(), capacity);
    while (!failed && !(stop && *stop)) {
        if (size_ == capacity) {
            capacity += capacity / 2 + (size_t(1) << 16);
            char* bigger = static_cast<char*>(std::realloc(bytes_.get(), capacity));
            if (!bigger) {
                failed = true;
                break;
            }
            bytes_.release();
            bytes_.reset(bigger);
        }
        const size_t count =
            std::fread(bytes_.get() + size_, 1, std::min(capacity - size_, kReadStep), file);
        size_ += count;
        if (count == 0) {
            failed = std::ferror(file) != 0;
            break;
        }
    }
    if (failed)
        CannotOpen(name);
}

bool TrackListFile::IndexLines(const std::atomic<bool>* stop) {
    const char* const begin = bytes_.get();
    const char* const end = begin + size_;
    const LineBreaks breaks = LineBreaksIn(begin, end);
    const size_t estimate = size_ ? breaks.MostLines() : 0;
    // Open addressing, at most two thirds full: a slot holds the high half of a line's hash
    // and its row + 1 (0: free).
    const uint64_t slotCount = uint64_t(estimate) + estimate / 2 + 16;
    if (slotCount > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more lines than a list can hold");
    std::vector<uint64_t> slots;
    slots.reserve(slotCount);
    PreferHugePages(slots.data(), slotCount * sizeof(uint64_t));
    slots.resize(slotCount, 0);
    lows_.reserve(estimate);
    PreferHugePages(lows_.data(), estimate * sizeof(uint32_t));
    auto home = [slotCount](uint64_t hash) { return (uint64_t(uint32_t(hash)) * slotCount) >> 32; };

    // A line that comes again is left out: the first stays.
    auto keep = [&](std::string_view line, uint64_t hash) {
        const uint64_t tag = hash >> 32;
        uint64_t slot = home(hash);
        for (; slots[slot] != 0; slot = slot + 1 == slotCount ? 0 : slot + 1)
            if (slots[slot] >> 32 == tag && Line(size_t(uint32_t(slots[slot]) - 1)) == line)
                return;
        const size_t row = lows_.size();
        const uint64_t start = uint64_t(line.data() - begin);
        while ((start >> 32) > rowsFrom_.size())
            rowsFrom_.push_back(row);
        lows_.push_back(uint32_t(start));
        slots[slot] = (tag << 32) | (row + 1);
    };
    bool ended = true;
    SplitWith(begin, end, breaks.LoneReturns != 0, [&](auto& lines) {
        std::string_view batch[kBatch];
        uint64_t hashes[kBatch];
        size_t sinceLook = 0;
        for (size_t count = kBatch; count == kBatch;) {
            for (count = 0; count < kBatch && lines(batch[count]); ++count) {
                hashes[count] = LineHash(batch[count]);
                __builtin_prefetch(&slots[home(hashes[count])]);
            }
            for (size_t i = 0; i < count; ++i)
                keep(batch[i], hashes[i]);
            sinceLook += count;
            if (sinceLook >= kLinesBetweenLooks) {
                sinceLook = 0;
                if (stop && *stop) {
                    ended = false;
                    return;
                }
            }
        }
    });
    return ended;
}

uint64_t TrackListFile::Start(size_t row) const {
    // Rows are in the order of the file, so the 4 GiB part a row lies in is the number of
    // parts that begin at or before it.
    const uint64_t high =
        uint64_t(std::upper_bound(rowsFrom_.begin(), rowsFrom_.end(), row) - rowsFrom_.begin());
    return (high << 32) | lows_[row];
}

std::string_view TrackListFile::Line(size_t row) const {
    const char* begin = bytes_.get() + Start(row);
    return std::string_view(begin, size_t(LineEnd(begin, bytes_.get() + size_) - begin));
}

std::vector<std::string> TrackListFile::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(Count());
    for (size_t row = 0; row < Count(); ++row)
        lines.emplace_back(Line(row));
    return lines;
}
