#include "tracks/TrackStream.h"

#include <algorithm>
#include <climits>

#include "files/FileIo.h"

TrackStream::TrackStream(const std::string& path)
    : path_(path), fd_(OpenRegularFileDescriptor(path)) {
    const int64_t size = fd_ >= 0 ? DescriptorSize(fd_) : -1;
    if (size >= 0)
        size_ = long(std::min<int64_t>(size, LONG_MAX));
}

TrackStream::~TrackStream() {
    if (fd_ >= 0)
        CloseFileDescriptor(fd_);
}

TagLib::FileName TrackStream::name() const {
    return path_.c_str();
}

TagLib::ByteVector TrackStream::readBlock(unsigned long length) {
    // A damaged header may ask for gigabytes: no more is read than the file holds.
    unsigned long left = position_ < size_ ? static_cast<unsigned long>(size_ - position_) : 0;
    unsigned long size = std::min({length, left, static_cast<unsigned long>(UINT_MAX)});
    TagLib::ByteVector block(static_cast<unsigned int>(size), '\0');
    size_t done = 0;
    while (fd_ >= 0 && done < block.size()) {
        int64_t count =
            ReadFileAt(fd_, block.data() + done, block.size() - done, int64_t(position_) + done);
        if (count <= 0)
            break;  // the end, or a read that would have to wait
        done += size_t(count);
    }
    block.resize(static_cast<unsigned int>(done));
    position_ += long(done);
    return block;
}

void TrackStream::seek(long offset, Position from) {
    long base = from == Beginning ? 0 : from == Current ? position_ : size_;
    // A seek before the start fails and leaves the position, as it does on a file.
    if ((offset < 0 && base < -offset) || (offset > 0 && base > LONG_MAX - offset))
        return;
    position_ = base + offset;
}
