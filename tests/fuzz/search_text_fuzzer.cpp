// The search window's texts: tokens of a drive text, its roots, and a path shortened to a width.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "scan/SearchText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    char separator = input.ConsumeBool() ? '/' : input.ConsumeIntegral<char>();
    int index = input.ConsumeIntegralInRange<int>(-2, 40);
    int limit = input.ConsumeIntegralInRange<int>(-10, 2000);
    std::string text = input.ConsumeRemainingBytesAsString();

    GetToken(text, separator, index);
    for (const std::string& root : DriveRoots(text)) {
        if (root.empty())
            __builtin_trap();
    }
    // Seven pixels a byte, as a fixed-width font would give.
    TextWidth width = [](std::string_view shown) { return int(shown.size()) * 7; };
    std::string shortened = ShortenPath(text, limit, width, separator);
    if (width(text) <= limit && shortened != text)
        __builtin_trap();  // a path that fits is shown whole
    return 0;
}
