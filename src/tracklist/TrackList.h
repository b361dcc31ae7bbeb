#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

    // Replaces the list with the lines of text, split as LineBreaks.h says: CR LF, a lone CR
    // and a lone LF each end a line, and every other byte (NUL too) belongs to its line. A path
    // that comes again is left out (the first stays); returns how many lines were left out so.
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
    // A slot holds row + 1 in the bits of rowMask_ and, above them, as many bits of the line's
    // hash (those Home does not use), so that a probe seldom needs to look at another line.
    uint32_t SlotOf(size_t row, uint64_t hash) const {
        return (uint32_t(hash) & ~rowMask_) | uint32_t(row + 1);
    }
    size_t RowIn(uint32_t slot) const { return (slot & rowMask_) - 1; }
    bool SameTag(uint32_t slot, uint64_t hash) const {
        return ((slot ^ uint32_t(hash)) & ~rowMask_) == 0;
    }
    void ResetSlots(size_t slots);
    // Indexes the lines of bytes_ (from begin to end) as lineEnd splits them; returns how
    // many were left out as repeats.
    template <const char* (*lineEnd)(const char*, const char*)>
    size_t IndexText(const char* begin, const char* end);
    size_t Home(uint64_t hash) const;
    size_t Find(std::string_view path, uint64_t hash) const;
    // Puts the row (its line in the buffer) into the index; false when the list holds it.
    bool Index(size_t row, std::string_view line, uint64_t hash);
    void Unindex(size_t row, std::string_view line);
    void Reserve(size_t lines);
    void Rehash(size_t slots);
    uint64_t Store(std::string_view path);
    void CompactIfWasteful();

    std::string bytes_;  // the lines, each followed by CR, LF or CR LF (the last maybe by none)
    std::string added_;  // lines added since, each followed by CR LF
    std::vector<uint64_t> places_;
    // The index: open addressing over the rows (row + 1 and a tag, see SlotOf; 0 marks a free
    // slot), linear probing, at most 70 % full. Rows rather than places keep a slot at four
    // bytes.
    std::vector<uint32_t> slots_;
    uint32_t rowMask_ = ~uint32_t(0);
    // The places of lines of kLongLine bytes or more, in order, with their lengths.
    std::vector<std::pair<uint64_t, uint64_t>> longLines_;
    size_t waste_ = 0;  // bytes of removed lines still in the buffer
};