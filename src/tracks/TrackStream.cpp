#include "tracks/TrackStream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "files/FileIo.h"

TrackStream::TrackStream(const std::string& path)
    : path_(path), fd_(OpenRegularFileDescriptor(path)) {
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0 && info.st_size >= 0)
        size_ = long(std::min<off_t>(info.st_size, LONG_MAX));
}

TrackStream::~TrackStream() {
    if (fd_ >= 0)
        ::close(fd_);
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
        ssize_t count =
            pread(fd_, block.data() + done, block.size() - done, off_t(position_) + off_t(done));
        if (count < 0 && errno == EINTR)
            continue;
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
