#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A track list file read for a build or a count: the same paths, in the same order, that
// TrackList::Load gives (both split a file's lines as LineBreaks.h says and hash them with
// LineHash; each path once, the first of a repeated one stays), but read-only and lean. The file's
// bytes are read once into one buffer, and each path is known by where its line starts: four bytes
// a path beside the bytes, no string per line and no index kept after the read. A build of a
// million-line list thus needs little more memory than the file, and a row number is all a
// draw has to move around. A big file is read, split and indexed by a thread a core.
class TrackListFile {
public:
    // Reads the file. Throws FileError "Cannot open file <path>" when it cannot be read (the
    // list is then empty). With stop given, the read looks at it now and then and, once it is
    // set, ends with an empty list and returns false.
    bool Load(const std::string& path, const std::atomic<bool>* stop = nullptr);
    // The same from an open stream read to its end (standard input, a pipe), which stays open;
    // name stands for it in the message.
    bool LoadFrom(std::FILE* stream, const std::string& name,
                  const std::atomic<bool>* stop = nullptr);

    size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // The path of a row, 0 <= row < Count(); valid while the list lives.
    std::string_view Line(size_t row) const;
    // The paths as strings, in order.
    std::vector<std::string> Lines() const;
    // The bytes of the file as read.
    size_t FileBytes() const { return size_; }

    // Calls line(index, Line(rows[index])) for each of rows, in order, with the lines ahead
    // fetched from memory meanwhile (rows drawn at random are far apart in a big list).
    template <typename LineFunction>
    void ForEachLine(const uint32_t* rows, size_t count, LineFunction line) const {
        constexpr size_t kStartsAhead = 16, kLinesAhead = 8;
        for (size_t i = 0; i < count; ++i) {
            if (i + kStartsAhead < count)
                __builtin_prefetch(lows_.get() + rows[i + kStartsAhead]);
            if (i + kLinesAhead < count)
                __builtin_prefetch(bytes_.get() + Start(rows[i + kLinesAhead]));
            line(i, Line(rows[i]));
        }
    }

private:
    struct Free {
        void operator()(void* bytes) const { std::free(bytes); }
    };
    struct Part;
    bool LoadOpened(std::FILE* file, size_t expected, const std::string& name,
                    const std::atomic<bool>* stop);
    void ReadBytes(std::FILE* file, size_t expected, const std::string& name,
                   const std::atomic<bool>* stop);
    bool ReadTogether(std::FILE* file, size_t expected, const std::atomic<bool>* stop);
    bool IndexLines(const std::atomic<bool>* stop);
    bool IndexLinesTogether(const std::atomic<bool>* stop);
    template <typename Slot>
    void IndexParts(std::vector<Part>& parts, uint64_t slotCount,
                    const std::atomic<bool>* stop) const;
    template <typename Slot>
    void IndexPart(Part& part, Slot* slots, uint64_t slotCount,
                   const std::atomic<bool>* stop) const;
    bool IndexLinesPast4GiB(const std::atomic<bool>* stop);
    uint64_t Start(size_t row) const;
    const char* LineEndAt(const char* begin) const;
    void Clear();

    std::unique_ptr<char, Free> bytes_;
    size_t size_ = 0;
    bool loneReturns_ = false;  // whether a CR ends a line by itself somewhere
    // The low 32 bits of each row's start; a list past 4 GiB notes, for each further 4 GiB,
    // the first row that starts in it.
    std::unique_ptr<uint32_t, Free> lows_;
    size_t count_ = 0;
    std::vector<size_t> rowsFrom_;
};
