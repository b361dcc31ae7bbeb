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
// TrackList::Load gives (both go through the file's lines with SplitWith, LineBreaks.h; each
// path once, the first of a repeated one stays), but read-only and lean. The file's bytes are read
// once into one buffer, and each path is known by where its line starts: four bytes a path
// beside the bytes, no string per line and no index kept after the read. A build of a
// million-line list thus needs little more memory than the file, and a row number is all a
// draw has to move around.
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

    size_t Count() const { return lows_.size(); }
    bool Empty() const { return lows_.empty(); }
    // The path of a row, 0 <= row < Count(); valid while the list lives.
    std::string_view Line(size_t row) const;
    // The paths as strings, in order.
    std::vector<std::string> Lines() const;

private:
    struct Free {
        void operator()(char* bytes) const { std::free(bytes); }
    };
    bool LoadOpened(std::FILE* file, size_t expected, const std::string& name,
                    const std::atomic<bool>* stop);
    void ReadBytes(std::FILE* file, size_t expected, const std::string& name,
                   const std::atomic<bool>* stop);
    bool IndexLines(const std::atomic<bool>* stop);
    uint64_t Start(size_t row) const;
    void Clear();

    std::unique_ptr<char, Free> bytes_;
    size_t size_ = 0;
    // The low 32 bits of each row's start; a list past 4 GiB notes, for each further 4 GiB,
    // the first row that starts in it.
    std::vector<uint32_t> lows_;
    std::vector<size_t> rowsFrom_;
};
