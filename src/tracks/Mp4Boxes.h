#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "tracks/FileBlocks.h"

// The boxes of an MP4 file (ISO base media: .m4a and its kin), read by their headers through
// FileBlocks. Every box is held to what holds it, and no walk looks at more than kMostBoxes
// boxes side by side, so no size or count a file names makes a walk long or deep.

inline constexpr int kMostBoxes = 4096;  // children of one box looked at

constexpr uint32_t FourCc(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
           uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3]));
}

struct Box {
    int64_t offset = 0;
    int64_t header = 8;
    int64_t size = 0;
    uint32_t type = 0;

    int64_t Body() const { return offset + header; }
    int64_t End() const { return offset + size; }
    int64_t BodySize() const { return size - header; }
};

// The box at offset, when it lies inside [offset, end); a box that runs past end is cut there
// when cutAllowed.
std::optional<Box> ReadBox(FileBlocks& file, int64_t offset, int64_t end, bool cutAllowed = false);

// The first box of the type in [from, end); with cutAllowed, a box cut by the end of the file
// is taken as far as it goes.
std::optional<Box> FindBox(FileBlocks& file, int64_t from, int64_t end, uint32_t type,
                           bool cutAllowed = false);

// The first child of the type, skip bytes into the parent's body.
std::optional<Box> FindChild(FileBlocks& file, const Box& parent, uint32_t type, int64_t skip = 0);

// A box's path of children, from parent.
std::optional<Box> FindPath(FileBlocks& file, Box box, std::initializer_list<uint32_t> path);

// Whether the file starts with a box that MP4 files start with.
bool LooksLikeMp4(FileBlocks& file);

// The item list (ilst) of moov/udta/meta, where the iTunes tags live, as far as the file holds
// it; meta is a full box (version and flags before its children) as iTunes writes it, or a
// plain one as QuickTime does.
std::optional<Box> FindItemList(FileBlocks& file, const Box& moov);
