// Line lists: any text splits into lines that save and load back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/TextLines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines = SplitLines(text);
    for (const std::string& line : lines) {
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            __builtin_trap();
    }
    if (SplitLines(JoinLines(lines)) != lines)
        __builtin_trap();
    return 0;
}
