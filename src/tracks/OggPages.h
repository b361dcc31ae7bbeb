#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tracks/FileBlocks.h"

// The pages of an Ogg file, read by their headers through FileBlocks.

inline constexpr size_t kPageHeader = 27;

struct Page {
    int64_t offset = 0;
    int64_t size = 0;  // header, lacing values and body
    uint8_t flags = 0;
    int64_t granule = -1;
    uint32_t serial = 0;
    uint32_t sequence = 0;
    int segments = 0;
    std::array<uint8_t, 255> lacing{};

    bool Continued() const { return flags & 1; }
    bool First() const { return flags & 2; }
    int64_t BodySize() const { return size - int64_t(kPageHeader) - segments; }
    int64_t Body() const { return offset + int64_t(kPageHeader) + segments; }
};

// The page whose header is at offset, when the file holds all of it (with cutAllowed, when it
// holds its header and lacing values: a page cut by the end of the file).
std::optional<Page> ReadPageHeader(FileBlocks& file, int64_t offset, bool cutAllowed = false);
