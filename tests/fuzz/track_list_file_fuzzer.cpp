// The track list file as a build reads it: any bytes give the paths the track list gives, in
// the same order.
#include <cstddef>
#include <cstdint>

#include "FuzzFile.h"
#include "tracklist/TrackList.h"
#include "tracklist/TrackListFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = WriteFuzzFile(data, size, ".dat");
    TrackList list;
    list.Load(path);
    TrackListFile file;
    if (!file.Load(path) || file.Lines() != list.Lines())
        __builtin_trap();
    return 0;
}
