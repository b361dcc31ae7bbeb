// The CD audio track file reader on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tracks/TrackLength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CdaLength(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
