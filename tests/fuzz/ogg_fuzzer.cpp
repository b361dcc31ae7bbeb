// The Ogg reader (Vorbis, Opus, FLAC in Ogg, chained files), through the track length entry
// point: the first byte picks the extension (.ogg, .oga or .opus), the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzFile.h"
#include "tracks/TrackLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const char* const kExtensions[] = {".ogg", ".oga", ".opus"};
    std::string path = WriteFuzzFile(data + 1, size - 1, kExtensions[data[0] % 3]);
    GetTrackLength(path);
    std::remove(path.c_str());
    return 0;
}
