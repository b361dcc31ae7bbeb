#include "tracklist/TrackListFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/UsableCores.h"
#include "tracklist/LineBreaks.h"
#include "tracklist/LineHash.h"

namespace {

constexpr size_t kReadStep = size_t(8) << 20;   // bytes read between looks at the stop flag
constexpr size_t kLinesBetweenLooks = 1 << 16;  // lines indexed between looks at it
constexpr size_t kBatch = 16;  // lines hashed ahead, their slots fetched while others go in
// A thread reads, splits and indexes at least this much of a list, and there is a thread for
// each core: most of a big list's load is page faults and cache misses, which threads share.
constexpr size_t kPartBytes = size_t(1) << 20;
constexpr uint64_t k4GiB = uint64_t(1) << 32;

[[noreturn]] void CannotOpen(const std::string& path) {
    throw FileError(FileMessageId::CannotOpenFile, path);
}

unsigned PartsFor(size_t bytes) {
    return unsigned(std::clamp<size_t>(bytes / kPartBytes, 1, UsableCores()));
}

// The place of a line's hash in a table of slotCount slots.
uint64_t Home(uint64_t hash, uint64_t slotCount) {
    return (uint64_t(uint32_t(hash)) * slotCount) >> 32;
}

// A line met in the text, hashed before it goes into the table.
struct Pending {
    const char* Begin;
    size_t Size;
    uint64_t Hash;
};

// Where the line at p ends, and where the next one starts.
const char* SkipBreak(const char* p, const char* end) {
    if (p < end && *p == '\r')
        ++p;
    if (p < end && *p == '\n')
        ++p;
    return p;
}

}  // namespace

// The lines that start in [Begin, End) of the text, which one thread splits and indexes.
struct TrackListFile::Part {
    size_t Begin = 0;
    size_t End = 0;
    size_t Lines = 0;
    bool LoneReturns = false;
    size_t FirstLine = 0;  // the number of the part's first line in the whole text
    // Lines of the part found to repeat an earlier line, and lines of other parts found to
    // repeat one of this part's.
    std::vector<uint32_t> Repeats;
};

void TrackListFile::Clear() {
    bytes_.reset();
    size_ = 0;
    loneReturns_ = false;
    lows_.reset();
    count_ = 0;
    std::vector<size_t>().swap(rowsFrom_);
}

bool TrackListFile::Load(const std::string& path, const std::atomic<bool>* stop) {
    Clear();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenRegularFile(path), std::fclose);
    if (!file)
        CannotOpen(path);
    const int64_t expected = OpenFileSize(file.get());
    return LoadOpened(file.get(), expected > 0 ? size_t(expected) : 0, path, stop);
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
    } catch (const std::bad_alloc&) {
        Clear();
        CannotOpen(name);
    } catch (...) {
        Clear();
        throw;
    }
    return true;
}

// Reads the expected bytes of a regular file into the block, a part on each thread; false when
// the file held fewer (it changed since its size was taken) or a read failed.
bool TrackListFile::ReadTogether(std::FILE* file, size_t expected, const std::atomic<bool>* stop) {
    const unsigned parts = PartsFor(expected);
    std::atomic<bool> whole{true};
    RunTogether(parts, [&](unsigned part) {
        const size_t begin = expected / parts * part;
        const size_t end = part + 1 == parts ? expected : expected / parts * (part + 1);
        for (size_t at = begin; at < end && whole && !(stop && *stop);) {
            bool error = false;
            const size_t count = std::min(end - at, kReadStep);
            const size_t got = ReadFileAt(file, int64_t(at), bytes_.get() + at, count, error);
            if (got != count || error)
                whole = false;
            at += got;
        }
    });
    size_ = whole ? expected : 0;
    return whole && SeekFile(file, int64_t(expected));
}

// The whole file into one block, read straight into it (no copy through a smaller buffer).
// expected is the file's size, 0 when it is not known (a pipe).
void TrackListFile::ReadBytes(std::FILE* file, size_t expected, const std::string& name,
                              const std::atomic<bool>* stop) {
    // One byte more than the file's size, so that its end is seen without growing the block.
    size_t capacity = expected == 0 ? size_t(1) << 16 : expected + 1;
    bytes_.reset(static_cast<char*>(std::malloc(capacity)));
    bool failed = !bytes_;
    // What comes after the expected bytes (a file that grew meanwhile) is read on as below; a
    // file that shrank is read again from its start.
    if (!failed && expected > 0 && !ReadTogether(file, expected, stop) && !(stop && *stop))
        failed = !SeekFile(file, 0);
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
    return size_ < k4GiB ? IndexLinesTogether(stop) : IndexLinesPast4GiB(stop);
}

const char* TrackListFile::LineEndAt(const char* begin) const {
    const char* end = bytes_.get() + size_;
    return loneReturns_ ? LineEnd(begin, end) : LineEndWithoutLoneCr(begin, end);
}

// A slot of the table that finds repeated lines: a line's number + 1 in its low bits (0: a free
// slot), and above them as many bits of the line's hash as the slot has room for, so that a
// probe seldom reads another line. A list of fewer than 2^24 lines takes four bytes a slot.
template <typename Slot>
struct SlotFormat {
    static constexpr int kBits = int(sizeof(Slot) * 8);
    static constexpr int kLineBits = kBits == 32 ? 24 : 32;
    static constexpr size_t kMostLines = (size_t(1) << kLineBits) - 2;
    static Slot Of(uint64_t hash, uint32_t line) {
        return Slot(hash >> (64 - (kBits - kLineBits)) << kLineBits) | Slot(line + 1);
    }
    static uint32_t LineOf(Slot slot) { return uint32_t(slot & ((Slot(1) << kLineBits) - 1)) - 1; }
    static Slot TagOf(Slot slot) { return slot >> kLineBits; }
};

// Splits and indexes a part of the text: each line's start goes into lows_ at its number, and
// the line into the table of slots that all parts share. Of equal lines the table ends up
// holding the first, whichever part meets them first, and every other one is noted as a
// repeat.
template <typename Slot>
void TrackListFile::IndexPart(Part& part, Slot* slots, uint64_t slotCount,
                              const std::atomic<bool>* stop) const {
    using Format = SlotFormat<Slot>;
    const char* const text = bytes_.get();
    const char* const end = text + part.End;
    uint32_t* const lows = lows_.get();
    uint32_t line = uint32_t(part.FirstLine);
    Pending batch[kBatch];
    size_t sinceLook = 0;
    for (const char* p = text + part.Begin; p < end;) {
        size_t pending = 0;
        for (; pending < kBatch && p < end; ++pending) {
            const char* stopAt = part.LoneReturns ? LineEnd(p, end) : LineEndWithoutLoneCr(p, end);
            const size_t size = size_t(stopAt - p);
            batch[pending] = {p, size, LineHash(std::string_view(p, size))};
            __builtin_prefetch(&slots[Home(batch[pending].Hash, slotCount)]);
            p = SkipBreak(stopAt, end);
        }
        for (size_t i = 0; i < pending; ++i, ++line) {
            const Pending& met = batch[i];
            lows[line] = uint32_t(met.Begin - text);
            const std::string_view view(met.Begin, met.Size);
            const Slot mine = Format::Of(met.Hash, line);
            for (uint64_t slot = Home(met.Hash, slotCount);;) {
                std::atomic_ref<Slot> held(slots[slot]);
                Slot seen = held.load(std::memory_order_acquire);
                if (seen == 0) {
                    if (held.compare_exchange_strong(seen, mine, std::memory_order_acq_rel))
                        break;
                    continue;  // taken meanwhile: looked at again
                }
                const uint32_t other = Format::LineOf(seen);
                const char* otherBegin = text + lows[other];
                if (Format::TagOf(seen) != Format::TagOf(mine) ||
                    std::string_view(otherBegin, size_t(LineEndAt(otherBegin) - otherBegin)) !=
                        view) {
                    slot = slot + 1 == slotCount ? 0 : slot + 1;
                    continue;
                }
                if (other < line) {
                    part.Repeats.push_back(line);
                    break;
                }
                if (held.compare_exchange_strong(seen, mine, std::memory_order_acq_rel)) {
                    part.Repeats.push_back(other);
                    break;
                }
            }
        }
        sinceLook += pending;
        if (sinceLook >= kLinesBetweenLooks) {
            sinceLook = 0;
            if (stop && *stop)
                return;
        }
    }
}

// Indexes the parts, each on a thread of its own, with a table of slotCount slots of the type
// given.
template <typename Slot>
void TrackListFile::IndexParts(std::vector<Part>& parts, uint64_t slotCount,
                               const std::atomic<bool>* stop) const {
    std::unique_ptr<Slot, Free> slots(
        static_cast<Slot*>(std::malloc(size_t(slotCount) * sizeof(Slot))));
    if (!slots)
        throw std::bad_alloc();
    // Each thread clears a share of the table before any line goes in: fresh pages written
    // first are faulted in once each (read first, each would be mapped to the zero page, and
    // then replaced at a cost to every thread), and by all threads at once. The lines go in
    // on threads started after all of them have ended (no thread waits for the others, so
    // none waits forever when the system refuses one of them).
    RunTogether(unsigned(parts.size()), [&](unsigned i) {
        const size_t share = size_t(slotCount) / parts.size();
        const size_t from = share * i;
        std::fill_n(slots.get() + from, i + 1 == parts.size() ? size_t(slotCount) - from : share,
                    Slot(0));
    });
    RunTogether(unsigned(parts.size()),
                [&](unsigned i) { IndexPart(parts[i], slots.get(), slotCount, stop); });
}

// A list under 4 GiB: split and indexed by a thread for each part of it. The lines that repeat
// an earlier one then leave the rows.
bool TrackListFile::IndexLinesTogether(const std::atomic<bool>* stop) {
    const char* const text = bytes_.get();
    std::vector<Part> parts(PartsFor(size_));
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].Begin = i == 0 ? 0 : parts[i - 1].End;
        parts[i].End = i + 1 == parts.size()
                           ? size_
                           : LineStartFrom(text, size_, size_ / parts.size() * (i + 1));
        parts[i].End = std::max(parts[i].End, parts[i].Begin);
    }
    RunTogether(unsigned(parts.size()), [&](unsigned i) {
        Part& part = parts[i];
        const LineBreaks breaks = LineBreaksIn(text + part.Begin, text + part.End);
        part.Lines = breaks.Feeds + breaks.LoneReturns;
        part.LoneReturns = breaks.LoneReturns > 0;
    });
    // A last line without a line break after it is a line too.
    if (size_ > 0 && text[size_ - 1] != '\n' && text[size_ - 1] != '\r')
        ++parts.back().Lines;
    size_t lines = 0;
    for (Part& part : parts) {
        part.FirstLine = lines;
        lines += part.Lines;
        loneReturns_ = loneReturns_ || part.LoneReturns;
    }
    // Open addressing, at most two thirds full.
    const uint64_t slotCount = uint64_t(lines) + lines / 2 + 16;
    if (lines > SlotFormat<uint64_t>::kMostLines ||
        slotCount > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more lines than a list can hold");
    lows_.reset(static_cast<uint32_t*>(std::malloc(std::max<size_t>(lines, 1) * sizeof(uint32_t))));
    if (!lows_)
        throw std::bad_alloc();
    if (lines <= SlotFormat<uint32_t>::kMostLines)
        IndexParts<uint32_t>(parts, slotCount, stop);
    else
        IndexParts<uint64_t>(parts, slotCount, stop);
    if (stop && *stop)
        return false;
    std::vector<uint32_t> repeats;
    for (Part& part : parts)
        repeats.insert(repeats.end(), part.Repeats.begin(), part.Repeats.end());
    std::sort(repeats.begin(), repeats.end());
    repeats.erase(std::unique(repeats.begin(), repeats.end()), repeats.end());
    uint32_t* const lows = lows_.get();
    size_t kept = 0;
    for (size_t line = 0, next = 0; line < lines; ++line) {
        if (next < repeats.size() && repeats[next] == line) {
            ++next;
            continue;
        }
        lows[kept++] = lows[line];
    }
    count_ = kept;
    return true;
}

// A list of 4 GiB or more, one line after another: a row's start is noted in 32 bits, and
// rowsFrom_ says which 4 GiB it lies in.
bool TrackListFile::IndexLinesPast4GiB(const std::atomic<bool>* stop) {
    const char* const begin = bytes_.get();
    const char* const end = begin + size_;
    const LineBreaks breaks = LineBreaksIn(begin, end);
    loneReturns_ = breaks.LoneReturns > 0;
    const size_t estimate = breaks.MostLines();
    const uint64_t slotCount = uint64_t(estimate) + estimate / 2 + 16;
    if (slotCount > std::numeric_limits<uint32_t>::max())
        throw std::length_error("more lines than a list can hold");
    std::vector<uint64_t> slots(slotCount, 0);
    lows_.reset(static_cast<uint32_t*>(std::malloc(estimate * sizeof(uint32_t))));
    if (!lows_)
        throw std::bad_alloc();
    uint32_t* const lows = lows_.get();
    size_t sinceLook = 0;
    for (const char* p = begin; p < end;) {
        const char* stopAt = LineEndAt(p);
        const std::string_view line(p, size_t(stopAt - p));
        p = SkipBreak(stopAt, end);
        // A line of 4 GiB names no file; it is left out like a repeat.
        if (line.size() > std::numeric_limits<uint32_t>::max())
            continue;
        const uint64_t hash = LineHash(line);
        const uint64_t tag = hash >> 32;
        uint64_t slot = Home(hash, slotCount);
        bool repeated = false;
        for (; slots[slot] != 0; slot = slot + 1 == slotCount ? 0 : slot + 1) {
            if (slots[slot] >> 32 == tag && Line(size_t(uint32_t(slots[slot]) - 1)) == line) {
                repeated = true;
                break;
            }
        }
        if (repeated)
            continue;
        const size_t row = count_;
        if (row + 1 >= std::numeric_limits<uint32_t>::max())
            throw std::length_error("more lines than a list can hold");
        const uint64_t start = uint64_t(line.data() - begin);
        while ((start >> 32) > rowsFrom_.size())
            rowsFrom_.push_back(row);
        lows[count_++] = uint32_t(start);
        slots[slot] = (tag << 32) | (row + 1);
        if (++sinceLook >= kLinesBetweenLooks) {
            sinceLook = 0;
            if (stop && *stop)
                return false;
        }
    }
    return true;
}

uint64_t TrackListFile::Start(size_t row) const {
    // Rows are in the order of the file, so the 4 GiB part a row lies in is the number of
    // parts that begin at or before it.
    const uint64_t high =
        uint64_t(std::upper_bound(rowsFrom_.begin(), rowsFrom_.end(), row) - rowsFrom_.begin());
    return (high << 32) | lows_.get()[row];
}

std::string_view TrackListFile::Line(size_t row) const {
    const char* begin = bytes_.get() + Start(row);
    return std::string_view(begin, size_t(LineEndAt(begin) - begin));
}

std::vector<std::string> TrackListFile::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(Count());
    for (size_t row = 0; row < Count(); ++row)
        lines.emplace_back(Line(row));
    return lines;
}
