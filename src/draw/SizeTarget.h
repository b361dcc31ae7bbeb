#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Targets of a build by size, the same for the window and korvalen-cli: a number of bytes
// with an optional unit K, M or G (of 1024, as df, du and truncate count them; a fraction
// such as 1.5G allowed), or "free", the free space of the folder the tracks are copied to.

inline constexpr int64_t kMaxSizeTarget = int64_t(1) << 50;  // a petabyte is no music stick

constexpr bool IsSizeTarget(int64_t bytes) {
    return bytes >= 1 && bytes <= kMaxSizeTarget;
}

// "4G", "700M", "1.5g", "123456" -> bytes; nothing for anything else or a size outside
// IsSizeTarget. "free" is not read here.
std::optional<int64_t> ParseSize(const std::string& text);

// The builder's size field: megabytes with one decimal, from 0.1 to about 9.5 TB.
inline constexpr double kMinSizeMegabytes = 0.1;
inline constexpr double kMaxSizeMegabytes = 9'999'999.9;

// Megabytes rounded to one decimal as the size field shows them, read as korvalen-cli reads
// "--size <megabytes>M"; nothing for a size outside IsSizeTarget.
std::optional<int64_t> SizeOfMegabytes(double megabytes);

// Bytes as people read them: "3.9 GB", "700.0 MB", "12.0 KB", "512 B" (units of 1024).
std::string FormatSize(int64_t bytes);
