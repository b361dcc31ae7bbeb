// The FLAC reader, through the track length entry point: the input is the .flac file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzFile.h"
#include "tracks/TrackLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = WriteFuzzFile(data, size, ".flac");
    GetTrackLength(path);
    std::remove(path.c_str());
    return 0;
}
