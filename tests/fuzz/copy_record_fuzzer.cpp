// The copy record reader on any bytes (a record comes from a stick, written anywhere), and its
// promises: every place it gives stays inside the copy folder, and what it reads, written
// again, reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "draw/CopyRecord.h"

namespace {

bool StaysInside(const std::string& place) {
    if (place.empty() || place.front() == '/' || place.find('\0') != std::string::npos)
        return false;
    size_t start = 0;
    while (true) {
        const size_t slash = place.find('/', start);
        const std::string name = place.substr(start, slash - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CopyRecord record =
        ParseCopyRecord(std::string(reinterpret_cast<const char*>(data), size));
    if (record.PlayList && !StaysInside(record.PlayList->Place))
        __builtin_trap();
    for (const CopiedFile& file : record.Files)
        if (!StaysInside(file.Place) || file.Source.empty() || file.Size < 0)
            __builtin_trap();
    if (ParseCopyRecord(CopyRecordText(record)) != record)
        __builtin_trap();
    return 0;
}
