/*
 * Keeps an ordered list of distinct lines as bytes in two buffers, one for the text read and one
 * for the lines added since, with one word per line for its place and a hash index over row
 * numbers. Reading splits the text into places; the index then finds repeats, at once in Assign or
 * later through BuildIndex and TakeIndex. The index names rows and reads their bytes through
 * places_, so a change that moves rows must renumber the slots, and no lookup may come between the
 * two. Removal only drops places and counts the bytes as waste, until compaction writes both
 * buffers into one. Reads of a list whose index is pending work out the repeats themselves and
 * leave the list as it is.
 */
#include "tracklist/TrackList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "tracklist/LineBreaks.h"
#include "tracklist/LineHash.h"

namespace {

bool CanBeALine(std::string_view path) {
    // The length 3 is given because the set holds a NUL, at which a plain C string would end.
    return path.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// Slots kept for a number of lines: at most 70 % full.
size_t SlotsFor(size_t lines) {
    // For 1000 lines this is 1001 * 10 / 7 + 16 = 1446 slots, 69 % full. The 16 keeps small tables
    // roomy, and a free slot is what ends a probe in Find.
    return (lines + 1) * 10 / 7 + 16;
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

std::string_view TrackList::LongLineAt(uint64_t place) const {
    // longLines_ is sorted by place, and the kept lengths are above 0, so the pair with 0 lands on
    // the entry of this place. Entries of removed lines may stay, as their places are not given
    // out again while they are there.
    const auto known =
        std::lower_bound(longLines_.begin(), longLines_.end(), std::pair(place, uint64_t(0)));
    return std::string_view(BufferOf(place).data() + StartOf(place), size_t(known->second));
}

// Calls must come with growing starts within a buffer, or longLines_ loses the order that
// LongLineAt searches by. Lines in added_ sort after those in bytes_, since kAdded is the top bit.
uint64_t TrackList::NewPlace(uint64_t start, size_t length, bool added) {
    const uint64_t place = PlaceOf(start, length) | (added ? kAdded : 0);
    if (length >= kLongLine)
        longLines_.emplace_back(place, length);
    return place;
}

void TrackList::Index::Reset(size_t slots) {
    Slots.assign(slots, 0);
    // Rows up to the table's size fit below the tag.
    const int rowBits = std::bit_width(slots);
    // With 1446 slots rowBits is 11, so the mask is 2047 and 21 bits are left for the tag.
    // Shifting a 32-bit one by 32 is undefined, so a table that big gets the whole word for rows
    // and no tag.
    RowMask = rowBits >= 32 ? ~uint32_t(0) : (uint32_t(1) << rowBits) - 1;
}

// The table must have at least one free slot, or a path it lacks is probed for without end. The
// tag is compared first, so the bytes of another line are read only when its tag happens to match.
// Rows in the index must be readable through Line at this moment.
size_t TrackList::Find(const Index& index, std::string_view path, uint64_t hash) const {
    for (size_t slot = index.Home(hash);; slot = index.Next(slot)) {
        const uint32_t value = index.Slots[slot];
        if (value == 0 || (index.SameTag(value, hash) && Line(index.RowIn(value)) == path))
            return slot;
    }
}

bool TrackList::Contains(std::string_view path) const {
    // There is no index to ask yet, so the lines are compared one by one; repeats do not change
    // the answer.
    if (indexPending_)
        return std::any_of(places_.begin(), places_.end(),
                           [&](uint64_t place) { return LineAt(place) == path; });
    // A list never filled or just cleared has no slots, and Find would read past the empty table.
    return !index_.Slots.empty() && index_.Slots[Find(path, LineHash(path))] != 0;
}

// Takes the row out of the index, moving later rows of its probe run back into the gap, so
// that no slot needs a mark of its own.
void TrackList::Unindex(size_t row, std::string_view line) {
    std::vector<uint32_t>& slots = index_.Slots;
    size_t gap = index_.Home(LineHash(line));
    // The row must be in the index, as the search stops only at its slot.
    while (slots[gap] == 0 || index_.RowIn(slots[gap]) != row)
        gap = index_.Next(gap);
    for (size_t at = index_.Next(gap); slots[at] != 0; at = index_.Next(at)) {
        // Both cases are needed because a run may wrap round the table's end. In 16 slots with the
        // gap at 14 and a row at 1, homes 15, 0 and 1 lie between and the row stays; with home 14
        // it moves. Moved wrongly, it would sit before its home, where Find does not look.
        const size_t home = index_.Home(LineHash(Line(index_.RowIn(slots[at]))));
        // The row at `at` may move to the gap when its home is not between them.
        const bool between = gap <= at ? (gap < home && home <= at) : (gap < home || home <= at);
        if (between)
            continue;
        slots[gap] = slots[at];
        gap = at;
    }
    slots[gap] = 0;
}

void TrackList::Reserve(size_t lines) {
    // At least doubling keeps additions one by one from rebuilding each time. A first line gives
    // 18 slots, which serve 11 lines; the twelfth finds 12 < 13 and brings 36.
    if (index_.Slots.size() * 7 / 10 < lines + 1)
        Rehash(std::max(SlotsFor(lines), index_.Slots.size() * 2));
}

void TrackList::Rehash(size_t slots) {
    // The mask may change with the size, so old slots cannot be copied and every line is hashed
    // again. The lines must be distinct already, since nothing is compared here.
    index_.Reset(slots);
    for (size_t row = 0; row < places_.size(); ++row) {
        const uint64_t hash = LineHash(Line(row));
        size_t slot = index_.Home(hash);
        while (index_.Slots[slot] != 0)
            slot = index_.Next(slot);
        index_.Slots[slot] = index_.SlotOf(row, hash);
    }
}

uint64_t TrackList::Store(std::string_view path) {
    // The place is taken before the append, while the size of added_ is still where the path will
    // start.
    const uint64_t place = NewPlace(added_.size(), path.size(), true);
    added_ += path;
    added_ += kLineEnd;
    return place;
}

bool TrackList::Add(std::string_view path) {
    return Insert(places_.size(), path);
}

// Row may be at most Count(). False means the list holds the path, or that it cannot be a line, is
// too long or finds no row left.
bool TrackList::Insert(size_t row, std::string_view path) {
    TakeIndexIfPending();
    if (!CanBeALine(path) || path.size() > std::numeric_limits<uint32_t>::max() ||
        places_.size() + 1 >= kRowLimit)
        return false;
    const uint64_t hash = LineHash(path);
    // Room is made before the search, because a rebuild would leave the slot found pointing
    // elsewhere.
    Reserve(places_.size() + 1);
    const size_t slot = Find(path, hash);
    if (index_.Slots[slot] != 0)
        return false;
    // The rows from here on move down one.
    if (row < places_.size())
        for (uint32_t& value : index_.Slots)
            if (value != 0 && index_.RowIn(value) >= row)
                ++value;
    // Written after the loop above, which would otherwise count the new row up as well.
    index_.Slots[slot] = index_.SlotOf(row, hash);
    places_.insert(places_.begin() + std::ptrdiff_t(row), Store(path));
    fingerprint_.reset();
    return true;
}

TrackList::Added TrackList::Append(std::span<const std::string> paths) {
    TakeIndexIfPending();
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
    TakeIndexIfPending();
    // Sorted, distinct rows within the list are what the single pass and the binary search below
    // rely on.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    while (!rows.empty() && rows.back() >= places_.size())
        rows.pop_back();
    if (rows.empty())
        return;
    // All rows leave the index before any place moves, because Unindex reads the lines of
    // neighbouring slots by their old rows.
    for (size_t row : rows) {
        const std::string_view line = Line(row);
        Unindex(row, line);
        waste_ += line.size() + kLineEnd.size();
    }
    // With rows 2 and 5 removed from eight, rows 3 and 4 become 2 and 3, and rows 6 and 7 become 4
    // and 5; the slots are lowered by the same counts.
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
    for (uint32_t& value : index_.Slots)
        if (value != 0)
            value -= uint32_t(std::lower_bound(rows.begin(), rows.end(), index_.RowIn(value)) -
                              rows.begin());
    fingerprint_.reset();
    CompactIfWasteful();
}

void TrackList::Clear() {
    // Swapping with empty ones gives the memory back, where clear() would usually keep it.
    std::string().swap(bytes_);
    std::string().swap(added_);
    std::vector<uint64_t>().swap(places_);
    index_ = Index();
    std::vector<std::pair<uint64_t, uint64_t>>().swap(longLines_);
    waste_ = 0;
    indexPending_ = false;
    leftOut_ = 0;
    fingerprint_.reset();
}

// Removed lines leave their bytes behind; once they are most of the buffer, the lines left
// are copied into a new one. Rows stay as they are, so the index does too.
void TrackList::CompactIfWasteful() {
    // Below 1 MiB of waste nothing is copied; with 6 MiB in the buffers it takes 3 MiB.
    if (waste_ < (size_t(1) << 20) || waste_ < (bytes_.size() + added_.size()) / 2)
        return;
    std::string bytes = Text();
    std::vector<std::pair<uint64_t, uint64_t>> longLines;
    uint64_t start = 0;
    // LineAt still needs the old buffers and the old longLines_ for each length, so the new ones
    // are put in place only after this loop, and long lines are gathered aside rather than through
    // NewPlace.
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
    // Taken after the move, since a short string's bytes change address when it is moved.
    const char* begin = bytes_.data();
    const LineBreaks breaks = MakeRoomForLines();
    // Sized for the most lines the text can hold, because IndexInBatches does not grow the table.
    index_.Reset(SlotsFor(breaks.MostLines() + breaks.MostLines() / 8));
    LinesFingerprint fingerprint;
    size_t leftOut = 0;
    SplitWith(begin, begin + bytes_.size(), breaks.LoneReturns != 0, [&](auto& lines) {
        IndexInBatches(
            index_, lines,
            [&](std::string_view line, uint64_t hash, size_t) {
                fingerprint.Add(hash);
                // The place goes in before the slot is written, so that a later Find can read this
                // row's line. Repeats get no place, only waste.
                places_.push_back(NewPlace(uint64_t(line.data() - begin), line.size(), false));
                return places_.size() - 1;
            },
            [&](std::string_view line, size_t) {
                ++leftOut;
                waste_ += line.size();
            });
        leftOut += lines.PassedOver;
        waste_ += lines.PassedOverBytes;
    });
    fingerprint_ = fingerprint.Value();
    return leftOut;
}

size_t TrackList::Load(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        throw FileError(FileMessageId::CannotOpenFile, path);
    return Assign(std::move(*text));
}

void TrackList::LoadEveryLine(const std::string& path) {
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        throw FileError(FileMessageId::CannotOpenFile, path);
    Clear();
    bytes_ = std::move(*text);
    const char* begin = bytes_.data();
    const LineBreaks breaks = MakeRoomForLines();
    // Set after Clear, which resets it. No line is hashed here; that is left to BuildIndex.
    indexPending_ = true;
    SplitWith(begin, begin + bytes_.size(), breaks.LoneReturns != 0, [&](auto& lines) {
        std::string_view line;
        while (lines(line))
            places_.push_back(NewPlace(uint64_t(line.data() - begin), line.size(), false));
        leftOut_ = lines.PassedOver;
        waste_ += lines.PassedOverBytes;
    });
}

LineBreaks TrackList::MakeRoomForLines() {
    const LineBreaks breaks = LineBreaksIn(bytes_.data(), bytes_.data() + bytes_.size());
    // Room for lines added later: pages not yet written cost no memory.
    const size_t lines = breaks.MostLines();
    places_.reserve(lines + lines / 4 + 1024);
    return breaks;
}

// The lines are hashed a few at a time and their slots fetched ahead, so that the index's
// memory is waited for once per batch rather than once per line.
template <typename NextLine, typename Keep, typename Repeat>
void TrackList::IndexInBatches(Index& table, NextLine& next, const Keep& keep,
                               const Repeat& repeat) const {
    constexpr size_t kBatch = 16;
    std::string_view batch[kBatch];
    uint64_t hashes[kBatch];
    for (size_t first = 0;; first += kBatch) {
        size_t count = 0;
        for (; count < kBatch && next(batch[count]); ++count) {
            hashes[count] = LineHash(batch[count]);
            __builtin_prefetch(&table.Slots[table.Home(hashes[count])]);
        }
        // Lines enter in order, one after another, so a repeat within the same batch finds the
        // earlier line in the table and the first one stays.
        for (size_t i = 0; i < count; ++i) {
            const size_t slot = Find(table, batch[i], hashes[i]);
            if (table.Slots[slot] == 0)
                table.Slots[slot] = table.SlotOf(keep(batch[i], hashes[i], first + i), hashes[i]);
            else
                repeat(batch[i], first + i);
        }
        // A batch cut short means next has given its last line; 32 lines take a third, empty round
        // to end.
        if (count < kBatch)
            return;
    }
}

// The rows of a list whose index is pending are its lines, so the index names them so at
// first, and once every repeat is known, by the rows they will have.
TrackList::BuiltIndex TrackList::BuildIndex(std::atomic<size_t>* progress) const {
    constexpr size_t kProgressStep = 4096;  // a multiple of IndexInBatches' batch
    BuiltIndex built;
    const size_t lines = places_.size();
    // The index gets an eighth more, so that the first few additions do not build it again.
    built.Table.Reset(SlotsFor(lines + lines / 8));
    LinesFingerprint fingerprint;
    size_t row = 0;
    auto next = [&](std::string_view& line) {
        if (row == lines)
            return false;
        // A batch starts here: every row before it is in the index.
        if (progress && row % kProgressStep == 0 && built.Repeats.empty())
            progress->store(row, std::memory_order_release);
        line = Line(row++);
        return true;
    };
    IndexInBatches(
        built.Table, next,
        [&](std::string_view, uint64_t hash, size_t line) {
            fingerprint.Add(hash);
            return line;
        },
        [&](std::string_view line, size_t at) {
            // The first repeat fixes the progress for good. If it is at row 5000, the values
            // stored are 0, 4096 and then 5000, and no more follow.
            if (progress && built.Repeats.empty())
                progress->store(at, std::memory_order_release);
            built.Repeats.push_back(at);
            built.RepeatedBytes += line.size();
        });
    if (progress && built.Repeats.empty())
        progress->store(lines, std::memory_order_release);
    // Must wait until the last line is looked up, as Find reads lines by the rows they have now.
    RenumberAfterRepeats(built.Table, built.Repeats, lines);
    built.Fingerprint = fingerprint.Value();
    return built;
}

// Each row that stays moves up by the number of repeats before it. The repeats before each
// block of rows are counted first, so that a slot looks only among the few repeats of its
// block (counted without a branch: whether a repeat lies before a row is a coin toss).
void TrackList::RenumberAfterRepeats(Index& table, const std::vector<size_t>& repeats,
                                     size_t rows) {
    if (repeats.empty())
        return;
    constexpr int kBlockBits = 8;
    constexpr size_t kCountedOneByOne = 16;
    // After the sums, before[b] counts the repeats in the blocks ahead of b. Repeats 3, 300 and
    // 310 among 600 rows give 0, 1, 3, 3. Row 305 is in block 1, starts from 1 and adds one for
    // 300, so it becomes row 303.
    std::vector<uint32_t> before((rows >> kBlockBits) + 2, 0);
    for (size_t repeat : repeats)
        ++before[(repeat >> kBlockBits) + 1];
    for (size_t block = 1; block < before.size(); ++block)
        before[block] += before[block - 1];
    for (uint32_t& value : table.Slots) {
        if (value == 0)
            continue;
        const size_t row = table.RowIn(value);
        const size_t block = row >> kBlockBits;
        size_t first = before[block];
        const size_t last = before[block + 1];
        if (last - first > kCountedOneByOne) {
            first = size_t(std::lower_bound(repeats.begin() + std::ptrdiff_t(first),
                                            repeats.begin() + std::ptrdiff_t(last), row) -
                           repeats.begin());
        } else {
            for (size_t at = first, end = last; at < end; ++at)
                first += repeats[at] < row;
        }
        // At most row repeats lie before a row, so the slot's row + 1 stays at least 1 and nothing
        // is borrowed from the tag.
        value -= uint32_t(first);
    }
}

size_t TrackList::RowsBeforeARepeat(size_t rows) const {
    rows = std::min(rows, places_.size());
    // A table of its own, so the list's index and its pending state stay untouched.
    Index table;
    table.Reset(SlotsFor(rows));
    for (size_t row = 0; row < rows; ++row) {
        const std::string_view line = Line(row);
        const uint64_t hash = LineHash(line);
        const size_t slot = Find(table, line, hash);
        if (table.Slots[slot] != 0)
            return row;
        table.Slots[slot] = table.SlotOf(row, hash);
    }
    return rows;
}

size_t TrackList::TakeIndex(BuiltIndex built) {
    // When another change has taken the index meanwhile, this one is out of date and is dropped.
    if (!indexPending_)
        return 0;
    const std::vector<size_t>& repeats = built.Repeats;
    if (!repeats.empty()) {
        // Rows before the first repeat keep their places, so moving starts there. The table
        // already names the rows as they are after this loop.
        size_t kept = repeats.front();
        size_t next = 0;
        for (size_t row = kept; row < places_.size(); ++row) {
            if (next < repeats.size() && repeats[next] == row) {
                ++next;
                continue;
            }
            places_[kept++] = places_[row];
        }
        places_.resize(kept);
    }
    index_ = std::move(built.Table);
    waste_ += built.RepeatedBytes;
    fingerprint_ = built.Fingerprint;
    indexPending_ = false;
    // The lines passed over while splitting are reported once, then forgotten.
    return repeats.size() + std::exchange(leftOut_, 0);
}

void TrackList::TakeIndexIfPending() {
    if (indexPending_)
        TakeIndex(BuildIndex());
}

template <typename Visit>
void TrackList::ForEachLine(const Visit& visit) const {
    if (!indexPending_) {
        for (uint64_t place : places_)
            visit(LineAt(place));
        return;
    }
    // Built anew for each call and thrown away, as a const read cannot keep it; on a big pending
    // list every such read costs a full indexing.
    const BuiltIndex built = BuildIndex();
    size_t next = 0;
    for (size_t row = 0; row < places_.size(); ++row) {
        if (next < built.Repeats.size() && built.Repeats[next] == row)
            ++next;
        else
            visit(Line(row));
    }
}

std::string TrackList::Text() const {
    // A list as it was read from a file written by this program is that file's bytes.
    uint64_t expected = 0;
    // Nothing added means all lines lie in bytes_, which the subtraction below needs.
    bool asStored = added_.empty();
    size_t size = 0;
    ForEachLine([&](std::string_view line) {
        size += line.size() + kLineEnd.size();
        if (!asStored)
            return;
        const uint64_t start = uint64_t(line.data() - bytes_.data());
        // A gap left by a removed line, or an ending other than CR LF, rules the copy out. For
        // "a", CR LF, "b", LF the second line fails, and six bytes are written anew.
        asStored = start == expected &&
                   std::string_view(bytes_).substr(start + line.size(), 2) == kLineEnd;
        expected = start + line.size() + kLineEnd.size();
    });
    // Catches lines removed from the end, which leave expected short of the buffer's size.
    if (asStored && expected == bytes_.size())
        return bytes_;
    std::string text;
    text.resize(size);
    char* out = text.data();
    ForEachLine([&](std::string_view line) {
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        std::memcpy(out, kLineEnd.data(), kLineEnd.size());
        out += kLineEnd.size();
    });
    return text;
}

void TrackList::Save(const std::string& path) const {
    if (!WriteFileAtomically(path, Text()))
        throw FileError(FileMessageId::CannotCreateFile, path);
}

std::vector<std::string> TrackList::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(places_.size());
    ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

uint64_t TrackList::Fingerprint() const {
    // Known after Assign or TakeIndex until a line is added or removed; from then on each call
    // hashes all lines again.
    if (fingerprint_)
        return *fingerprint_;
    LinesFingerprint fingerprint;
    ForEachLine([&](std::string_view line) { fingerprint.Add(line); });
    return fingerprint.Value();
}
