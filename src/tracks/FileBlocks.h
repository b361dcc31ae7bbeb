#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "files/FileIo.h"

// A music file read through one buffer, for the readers that look at a few places of a file
// (a header, an index, the last page): a request outside the bytes held reads one block there.
// Every request is checked against the file's size, so no number read from the file can make
// a read, or an allocation, larger than the file.
class FileBlocks {
public:
    static constexpr size_t kDefaultBlock = 16 * 1024;

    explicit FileBlocks(const std::string& path, size_t blockSize = kDefaultBlock);
    // With why: Ok, or why the file was not opened (ReadStatus of files/FileIo.h).
    FileBlocks(const std::string& path, size_t blockSize, ReadStatus* why);
    // The bytes themselves, read as a file of their own (a part of a file taken out and
    // decoded).
    explicit FileBlocks(std::vector<unsigned char> bytes);
    ~FileBlocks();
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;

    bool IsOpen() const { return (file_ || inMemory_) && size_ >= 0; }
    int64_t Size() const { return size_; }
    // The open file, for a reader that reads it by its own blocks; nullptr for bytes in memory.
    std::FILE* Handle() const { return file_; }
    // True once a read of the file has failed (not merely ended): the file cannot be read.
    // An empty file is tried with a read of its own, for the files whose size says nothing
    // (some of /proc).
    bool ReadFailed();
    // The size of the blocks read from now on: larger for a walk through the file.
    void SetBlockSize(size_t bytes) { blockSize_ = bytes; }

    // count bytes at offset, or nullptr where the file ends before them (or a read fails).
    // Valid until the next request.
    const unsigned char* At(int64_t offset, size_t count);

    // Reads the bytes from offset on, at most count of them and not past the end of the file,
    // into the buffer at once (unless it holds them), so that the requests that follow in that
    // range cost no read.
    void Prefetch(int64_t offset, size_t count);

    // The count bytes at offset, read straight into out (the block held is kept); false where
    // the file ends before them (or a read fails).
    bool Copy(int64_t offset, size_t count, void* out);
    // The same into a buffer of their own; empty where the file ends before them.
    std::vector<unsigned char> Copy(int64_t offset, size_t count);

private:
    bool Load(int64_t offset, size_t count);
    unsigned char* Held() { return inMemory_ ? bytes_.data() : block_.get(); }

    std::FILE* file_ = nullptr;
    bool failed_ = false;
    bool inMemory_ = false;
    int64_t size_ = -1;
    size_t blockSize_;
    std::vector<unsigned char> bytes_;  // the bytes given, for a file in memory
    // The block read from the file: left as the reads fill it, never cleared first.
    std::unique_ptr<unsigned char[]> block_;
    size_t capacity_ = 0;
    int64_t start_ = 0;
    size_t length_ = 0;
};

// Numbers as the formats store them.
inline uint32_t ReadBe16(const unsigned char* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
inline uint32_t ReadBe24(const unsigned char* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
inline uint32_t ReadBe32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
inline uint64_t ReadBe64(const unsigned char* p) {
    return uint64_t(ReadBe32(p)) << 32 | ReadBe32(p + 4);
}
inline uint32_t ReadLe16(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
inline uint32_t ReadLe32(const unsigned char* p) {
    return ReadLe16(p) | ReadLe16(p + 2) << 16;
}
inline uint64_t ReadLe64(const unsigned char* p) {
    return uint64_t(ReadLe32(p)) | uint64_t(ReadLe32(p + 4)) << 32;
}

// Milliseconds of samples at rate, rounded to the nearest; 0 for no samples or no rate, and
// INT64_MAX for a count whose milliseconds do not fit (only a damaged file names one; the
// callers hold lengths to kLongestTrackMs).
inline int64_t SamplesToMilliseconds(int64_t samples, int64_t rate) {
    if (samples <= 0 || rate <= 0)
        return 0;
    // Split so that no 64-bit product overflows, whatever the file names.
    const int64_t seconds = samples / rate, rest = samples % rate;
    if (seconds > (INT64_MAX - 1000) / 1000)
        return INT64_MAX;
    const int64_t part = rate <= INT64_MAX / 1000
                             ? (rest * 1000 + rate / 2) / rate
                             : int64_t(double(rest) / double(rate) * 1000 + 0.5);
    return seconds * 1000 + part;
}
