// The MP4 audio reader (edit lists, the iTunes gapless tag, sample tables of cut files),
// through the track length entry point: the input is the .m4a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzFile.h"
#include "tracks/TrackLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = WriteFuzzFile(data, size, ".m4a");
    GetTrackLength(path);
    std::remove(path.c_str());
    return 0;
}
