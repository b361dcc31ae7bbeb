/*
 * Serves byte ranges of a file from one window, the bytes from start_ up to start_ + length_, and
 * goes to the disk when a request falls outside it. At and Prefetch move the window through Load,
 * while Copy reads around it and leaves it in place. For bytes in memory the window spans the
 * whole content from the start, so a request that passes the size check is a hit and needs no
 * file. A read error sets failed_, which no later success clears.
 */
#include "tracks/FileBlocks.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "files/FileIo.h"

FileBlocks::FileBlocks(const std::string& path, size_t blockSize)
    : FileBlocks(path, blockSize, nullptr) {}

FileBlocks::FileBlocks(const std::string& path, size_t blockSize, ReadStatus* why)
    : blockSize_(blockSize) {
    int64_t size = -1;
    file_ = OpenRegularFile(path, why, &size);  // a pipe could block forever
    if (file_) {
        // Our own buffer does the buffering: one read call per block.
        std::setvbuf(file_, nullptr, _IONBF, 0);
        size_ = size >= 0 ? size : OpenFileSize(file_);
    }
}

// size_ is taken from the parameter before the move empties it, length_ from the member after it.
// This rests on the order in which the class declares its members: size_, then bytes_, then
// length_.
FileBlocks::FileBlocks(std::vector<unsigned char> bytes)
    : inMemory_(true),
      size_(int64_t(bytes.size())),
      blockSize_(kDefaultBlock),
      bytes_(std::move(bytes)),
      length_(bytes_.size()) {}

FileBlocks::~FileBlocks() {
    if (file_)
        std::fclose(file_);
}

const unsigned char* FileBlocks::At(int64_t offset, size_t count) {
    // Comparing count with size_ - offset, instead of adding it to offset, keeps a huge offset
    // read from a damaged file from overflowing.
    if (!IsOpen() || offset < 0 || offset > size_ || int64_t(count) > size_ - offset)
        return nullptr;
    if (offset < start_ || offset + int64_t(count) > start_ + int64_t(length_)) {
        // Load can come up short, so length_ is tested before a pointer is given out.
        if (!Load(offset, std::max(count, blockSize_)) || length_ < count)
            return nullptr;
    }
    return Held() + (offset - start_);
}

void FileBlocks::Prefetch(int64_t offset, size_t count) {
    if (!IsOpen() || offset < 0 || offset >= size_)
        return;
    const int64_t end = std::min(size_, offset + int64_t(count));
    if (offset < start_ || end > start_ + int64_t(length_))  // not held yet
        Load(offset, count);
}

bool FileBlocks::ReadFailed() {
    if (file_ && size_ == 0 && !failed_) {
        unsigned char byte;
        // fread gives 0 at the end of an empty file too; ferror tells a real failure from that.
        failed_ = std::fread(&byte, 1, 1, file_) == 0 && std::ferror(file_);
    }
    return failed_;
}

bool FileBlocks::Copy(int64_t offset, size_t count, void* out) {
    if (!IsOpen() || offset < 0 || offset > size_ || int64_t(count) > size_ - offset)
        return false;
    if (offset >= start_ && offset + int64_t(count) <= start_ + int64_t(length_)) {
        std::copy_n(Held() + (offset - start_), count, static_cast<unsigned char*>(out));
        return true;
    }
    bool error = false;
    const size_t read = ReadFileAt(file_, offset, out, count, error);
    failed_ = failed_ || error;
    return read == count;
}

std::vector<unsigned char> FileBlocks::Copy(int64_t offset, size_t count) {
    std::vector<unsigned char> bytes(count);
    if (!Copy(offset, count, bytes.data()))
        return {};
    return bytes;
}

bool FileBlocks::Load(int64_t offset, size_t count) {
    count = size_t(std::min<int64_t>(int64_t(count), size_ - offset));
    // The bytes held from offset on are kept, and only those after them read: no byte is
    // read twice by requests that go on from where the block held ends.
    size_t kept = 0;
    // With bytes 0 to 16,383 held, a load of 16,384 bytes at 16,380 keeps 4 and reads the other
    // 16,380 from 16,384 on.
    if (offset >= start_ && offset < start_ + int64_t(length_))
        kept = std::min(count, size_t(start_ + int64_t(length_) - offset));
    if (capacity_ < count) {
        std::unique_ptr<unsigned char[]> bigger(new unsigned char[count]);
        if (kept > 0)
            std::memcpy(bigger.get(), block_.get() + (offset - start_), kept);
        block_ = std::move(bigger);
        capacity_ = count;
    } else if (kept > 0) {
        // Both ranges lie in the same buffer and may overlap, which memcpy does not allow.
        std::memmove(block_.get(), block_.get() + (offset - start_), kept);
    }
    length_ = kept;
    start_ = offset;
    if (kept == count)
        return true;
    bool error = false;
    const size_t read =
        ReadFileAt(file_, offset + int64_t(kept), block_.get() + kept, count - kept, error);
    failed_ = failed_ || error;
    // After a short read the window covers just the bytes that arrived; the result is still true,
    // and At judges by length_.
    length_ = kept + read;
    return true;
}
