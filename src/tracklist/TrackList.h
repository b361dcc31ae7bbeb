#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct LineBreaks;

// The track list: the paths of music files, in order, each path once (compared byte for byte).
// The search window edits it, the builder draws from it and korvalen-cli reads and writes it;
// FileList.dat holds it, one path per line, each line ended by CR LF.
//
// Lines are bytes, kept in one buffer as the file held them, with the start and length of each
// line beside it: a list of a million paths is read in one block, no string per line. A line
// holds no line break; a path with one cannot be added (no track list line could hold it), and
// neither can one with a NUL, which names no file. A line of the file that holds NUL bytes (a
// block of zeros is what a crash during a write may leave) is kept as it is, like every other
// line: it names no file, so it counts as the line of a missing one.
class TrackList {
public:
    // What an addition of several paths did.
    struct Added {
        size_t New = 0;           // paths added
        size_t AlreadyThere = 0;  // paths the list held already (or that came twice)
    };

    size_t Count() const { return places_.size(); }
    bool Empty() const { return places_.empty(); }
    std::string_view Line(size_t row) const { return LineAt(places_[row]); }
    bool Contains(std::string_view path) const;

    // Appends the path unless the list holds it; true when it was added.
    bool Add(std::string_view path);
    // Inserts the path before row (Count() appends) unless the list holds it.
    bool Insert(size_t row, std::string_view path);
    // Appends each path the list does not hold yet, in their order.
    Added Append(std::span<const std::string> paths);

    void Remove(size_t row);
    // Removes the rows given (any order; a row named twice counts once) in one pass.
    void RemoveRows(std::vector<size_t> rows);
    void Clear();

    // Replaces the list with the lines of text: CR LF, a lone CR and a lone LF each end a line,
    // a final line without a break is a line, and every other byte (NUL too) belongs to its
    // line. A path that comes again is left out (the first stays); returns how many lines were
    // left out so.
    size_t Assign(std::string text);
    // Assign with the bytes of the file. Throws FileError "Cannot open file <path>" when it
    // cannot be read; the list is then left as it was.
    size_t Load(const std::string& path);
    // Writes every line followed by CR LF, replacing the file atomically. Throws FileError
    // "Cannot create file <path>"; the old file then stays whole.
    void Save(const std::string& path) const;

    // Every line followed by CR LF.
    std::string Text() const;
    // The lines as strings, in order.
    std::vector<std::string> Lines() const;
    // The lines, in order, in one word (LinesFingerprint of their LineHash).
    uint64_t Fingerprint() const;

    // Load in two steps, so that a big list can be shown before its repeats are known.
    // LoadEveryLine replaces the list with every line of the file, repeats too, and leaves its
    // index pending: until the index is taken, Count() and Line() give every line. BuildIndex
    // finds the repeats without changing the list (another thread may run it while this one
    // only calls Count() and Line()); TakeIndex leaves them out. Every other change takes the
    // index first, built at once; the other reads give the list as if it had been taken.
    // Throws as Load does.
    void LoadEveryLine(const std::string& path);
    bool IndexPending() const { return indexPending_; }

private:
    // The index: open addressing over the rows, linear probing, at most 70 % full. A slot holds
    // row + 1 in the bits of RowMask and, above them, as many bits of the line's hash (those
    // Home does not use), so that a probe seldom needs to look at another line; 0 marks a free
    // slot. Rows rather than places keep a slot at four bytes.
    struct Index {
        std::vector<uint32_t> Slots;
        uint32_t RowMask = ~uint32_t(0);

        void Reset(size_t slots);
        // A hash's first slot: its top 32 bits scaled to the table, which need not be a power
        // of two.
        size_t Home(uint64_t hash) const {
            return size_t(((hash >> 32) * uint64_t(Slots.size())) >> 32);
        }
        size_t Next(size_t slot) const { return slot + 1 == Slots.size() ? 0 : slot + 1; }
        uint32_t SlotOf(size_t row, uint64_t hash) const {
            return (uint32_t(hash) & ~RowMask) | uint32_t(row + 1);
        }
        size_t RowIn(uint32_t slot) const { return (slot & RowMask) - 1; }
        bool SameTag(uint32_t slot, uint64_t hash) const {
            return ((slot ^ uint32_t(hash)) & ~RowMask) == 0;
        }
    };

public:
    // What BuildIndex found: the index of the lines that stay, the rows of the repeats.
    struct BuiltIndex {
        Index Table;
        std::vector<size_t> Repeats;  // rows of a list whose index is pending, in order
        size_t RepeatedBytes = 0;
        uint64_t Fingerprint = 0;
    };
    // With progress given, stores in it now and then how many of the first rows are known to
    // stay as they are: all rows before the first repeat.
    BuiltIndex BuildIndex(std::atomic<size_t>* progress = nullptr) const;
    // How many of the first rows (at most rows) come before the first repeat of a line: quick
    // for a few thousand, to know before BuildIndex what a screen of the list shows.
    size_t RowsBeforeARepeat(size_t rows) const;
    // Leaves out the repeats the index found; returns how many lines of the file were left out.
    size_t TakeIndex(BuiltIndex index);

private:
    // A line's place in one word: where it starts in bytes_ (the lines as read), or with
    // kAdded set, in added_ (the lines added since), so that an addition never copies a big list
    // read from a file; and in the low bits its length, kLongLine for a line as long or longer,
    // whose length longLines_ then keeps. Eight bytes a line beside its bytes.
    static constexpr int kLengthBits = 24;
    static constexpr uint64_t kLongLine = (uint64_t(1) << kLengthBits) - 1;
    static constexpr uint64_t kAdded = uint64_t(1) << 63;
    static uint64_t PlaceOf(uint64_t start, size_t length) {
        return (start << kLengthBits) | std::min<uint64_t>(length, kLongLine);
    }
    static uint64_t StartOf(uint64_t place) { return (place & ~kAdded) >> kLengthBits; }
    const std::string& BufferOf(uint64_t place) const { return (place & kAdded) ? added_ : bytes_; }
    std::string_view LineAt(uint64_t place) const {
        const char* begin = BufferOf(place).data() + StartOf(place);
        const uint64_t length = place & kLongLine;
        return length < kLongLine ? std::string_view(begin, length) : LongLineAt(place);
    }
    std::string_view LongLineAt(uint64_t place) const;
    // The place of a line of length at start, its length kept when it is long.
    uint64_t NewPlace(uint64_t start, size_t length, bool added);
    // Counts the lines of bytes_ and makes room for their places.
    LineBreaks MakeRoomForLines();
    // Puts the lines that next(line) gives (false at the end) into the table: a line new to
    // it under the row keep(line, hash, number) gives, the number counting the lines given;
    // a line it holds already goes to repeat(line, number).
    template <typename NextLine, typename Keep, typename Repeat>
    void IndexInBatches(Index& table, NextLine& next, const Keep& keep, const Repeat& repeat) const;
    static void RenumberAfterRepeats(Index& table, const std::vector<size_t>& repeats, size_t rows);
    void TakeIndexIfPending();
    // The slot of index that holds the path, or the free slot where it would go.
    size_t Find(const Index& index, std::string_view path, uint64_t hash) const;
    size_t Find(std::string_view path, uint64_t hash) const { return Find(index_, path, hash); }
    // Calls visit with each line of the list in order; of a list whose index is pending, the
    // lines that stay once it is taken.
    template <typename Visit>
    void ForEachLine(const Visit& visit) const;
    void Unindex(size_t row, std::string_view line);
    void Reserve(size_t lines);
    void Rehash(size_t slots);
    uint64_t Store(std::string_view path);
    void CompactIfWasteful();

    std::string bytes_;  // the lines, each followed by CR, LF or CR LF (the last maybe by none)
    std::string added_;  // lines added since, each followed by CR LF
    std::vector<uint64_t> places_;
    Index index_;
    // The places of lines of kLongLine bytes or more, in order, with their lengths.
    std::vector<std::pair<uint64_t, uint64_t>> longLines_;
    size_t waste_ = 0;  // bytes of removed lines still in the buffer
    // A list loaded by LoadEveryLine before its index is taken: places_ holds every line of
    // the file, and index_ is empty. Lines no list can hold (4 GiB long, or beyond the rows a
    // slot can name) are left out as they are split; leftOut_ counts them.
    bool indexPending_ = false;
    size_t leftOut_ = 0;
    // The fingerprint of the lines as the index found them, until the list changes.
    std::optional<uint64_t> fingerprint_;
};