// Wave and Windows Media audio files, through the track length entry point: the first byte
// picks the extension (.wav or .wma), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzFile.h"
#include "tracks/TrackLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string path = WriteFuzzFile(data + 1, size - 1, data[0] % 2 ? ".wma" : ".wav");
    GetTrackLength(path);
    std::remove(path.c_str());
    return 0;
}
