#pragma once

#include <taglib/tiostream.h>

#include <string>

// A music file as TagLib reads it: opened read-only (a file watcher sees no write, and a file
// the user may not write is read all the same), as a regular file checked on the open
// descriptor, and without ever waiting (OpenRegularFileDescriptor). It keeps the path's name,
// by whose extension TagLib tells the kind. Every TagLib file is made from one of these:
//
//   TrackStream stream(path);
//   if (!stream.isOpen()) ...;
//   TagLib::FileRef file(&stream, false);  // the stream outlives the file
class TrackStream : public TagLib::IOStream {
public:
    explicit TrackStream(const std::string& path);
    ~TrackStream() override;
    TrackStream(const TrackStream&) = delete;
    TrackStream& operator=(const TrackStream&) = delete;

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    // Never writes: the stream is read-only.
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    void truncate(long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return fd_ >= 0; }
    void seek(long offset, Position from = Beginning) override;
    long tell() const override { return position_; }
    long length() override { return size_; }

private:
    std::string path_;
    int fd_ = -1;
    long size_ = 0;
    long position_ = 0;
};
