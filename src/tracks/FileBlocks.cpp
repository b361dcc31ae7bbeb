#include "tracks/FileBlocks.h"

#include <algorithm>
#include <utility>

#include "files/FileIo.h"

FileBlocks::FileBlocks(const std::string& path, size_t blockSize)
    : file_(OpenRegularFile(path)), blockSize_(blockSize) {  // a pipe could block forever
    if (file_) {
        // Our own buffer does the buffering: one read call per block.
        std::setvbuf(file_, nullptr, _IONBF, 0);
        size_ = OpenFileSize(file_);
    }
}

FileBlocks::FileBlocks(std::vector<unsigned char> bytes)
    : inMemory_(true),
      size_(int64_t(bytes.size())),
      blockSize_(kDefaultBlock),
      buffer_(std::move(bytes)),
      length_(buffer_.size()) {}

FileBlocks::~FileBlocks() {
    if (file_)
        std::fclose(file_);
}

const unsigned char* FileBlocks::At(int64_t offset, size_t count) {
    if (!IsOpen() || offset < 0 || offset > size_ || int64_t(count) > size_ - offset)
        return nullptr;
    if (offset < start_ || offset + int64_t(count) > start_ + int64_t(length_)) {
        if (!Load(offset, std::max(count, blockSize_)) || length_ < count)
            return nullptr;
    }
    return buffer_.data() + (offset - start_);
}

void FileBlocks::Prefetch(int64_t offset, size_t count) {
    if (!IsOpen() || offset < 0 || offset >= size_)
        return;
    const int64_t end = std::min(size_, offset + int64_t(count));
    if (offset < start_ || end > start_ + int64_t(length_))  // not held yet
        Load(offset, count);
}

bool FileBlocks::Copy(int64_t offset, size_t count, void* out) {
    if (!IsOpen() || offset < 0 || offset > size_ || int64_t(count) > size_ - offset)
        return false;
    if (offset >= start_ && offset + int64_t(count) <= start_ + int64_t(length_)) {
        std::copy_n(buffer_.data() + (offset - start_), count, static_cast<unsigned char*>(out));
        return true;
    }
    return SeekFile(file_, offset) && std::fread(out, 1, count, file_) == count;
}

std::vector<unsigned char> FileBlocks::Copy(int64_t offset, size_t count) {
    std::vector<unsigned char> bytes(count);
    if (!Copy(offset, count, bytes.data()))
        return {};
    return bytes;
}

bool FileBlocks::Load(int64_t offset, size_t count) {
    count = size_t(std::min<int64_t>(int64_t(count), size_ - offset));
    if (buffer_.size() < count)
        buffer_.resize(count);
    length_ = 0;
    start_ = offset;
    if (!SeekFile(file_, offset))
        return false;
    length_ = std::fread(buffer_.data(), 1, count, file_);
    return true;
}
