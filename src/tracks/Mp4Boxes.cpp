/*
 * Reads MP4 box headers and finds boxes by type, loading no more of a body than a few bytes.
 * ReadBox turns the bytes at an offset into a Box held to a given end; FindBox steps from one
 * box's end to the next, and FindChild and FindPath narrow that walk to a parent's body. Failure
 * at any level comes back as nullopt.
 */
#include "tracks/Mp4Boxes.h"

#include <algorithm>
#include <iterator>

std::optional<Box> ReadBox(FileBlocks& file, int64_t offset, int64_t end, bool cutAllowed) {
    const unsigned char* p = offset + 8 <= end ? file.At(offset, 8) : nullptr;
    if (!p)
        return std::nullopt;
    Box box;
    box.offset = offset;
    box.type = ReadBe32(p + 4);
    uint64_t size = ReadBe32(p);
    if (size == 1) {
        // Size 1 means the real size is a 64-bit number after the type, so the header grows from 8
        // to 16 bytes.
        p = offset + 16 <= end ? file.At(offset, 16) : nullptr;
        if (!p)
            return std::nullopt;
        size = ReadBe64(p + 8);
        box.header = 16;
    } else if (size == 0) {
        size = uint64_t(end - offset);  // to the end of what holds it
    }
    // With 700 bytes left, a box that claims 1000 becomes one of 700.
    if (cutAllowed && size > uint64_t(end - offset))
        size = uint64_t(end - offset);
    // A size below the header's would let a walk stand still or step back; past this check End()
    // is beyond offset and the size fits int64_t.
    if (size < uint64_t(box.header) || size > uint64_t(end - offset))
        return std::nullopt;
    box.size = int64_t(size);
    return box;
}

std::optional<Box> FindBox(FileBlocks& file, int64_t from, int64_t end, uint32_t type,
                           bool cutAllowed) {
    for (int i = 0; i < kMostBoxes && from < end; ++i) {
        std::optional<Box> box = ReadBox(file, from, end, cutAllowed);
        // Without a valid size there is no telling where the next box starts, so the search ends
        // here.
        if (!box)
            return std::nullopt;
        if (box->type == type)
            return box;
        from = box->End();
    }
    return std::nullopt;
}

std::optional<Box> FindChild(FileBlocks& file, const Box& parent, uint32_t type, int64_t skip) {
    return FindBox(file, parent.Body() + skip, parent.End(), type);
}

std::optional<Box> FindPath(FileBlocks& file, Box box, std::initializer_list<uint32_t> path) {
    for (uint32_t type : path) {
        std::optional<Box> child = FindChild(file, box, type);
        if (!child)
            return std::nullopt;
        // Each child found becomes the parent for the next type; an empty path gives back the box
        // passed in.
        box = *child;
    }
    return box;
}

bool LooksLikeMp4(FileBlocks& file) {
    static constexpr uint32_t kFirstBoxes[] = {FourCc("ftyp"), FourCc("moov"), FourCc("free"),
                                               FourCc("skip"), FourCc("wide"), FourCc("mdat")};
    std::optional<Box> first = ReadBox(file, 0, file.Size());
    return first && std::find(std::begin(kFirstBoxes), std::end(kFirstBoxes), first->type) !=
                        std::end(kFirstBoxes);
}

std::optional<Box> FindItemList(FileBlocks& file, const Box& moov) {
    // Each of them may be cut by the end of the file (a download cut in the cover picture):
    // the items before the cut are whole.
    std::optional<Box> udta = FindBox(file, moov.Body(), moov.End(), FourCc("udta"), true);
    std::optional<Box> meta =
        udta ? FindBox(file, udta->Body(), udta->End(), FourCc("meta"), true) : std::nullopt;
    const unsigned char* p = meta && meta->BodySize() >= 4 ? file.At(meta->Body(), 4) : nullptr;
    if (!p)
        return std::nullopt;
    // A full box's version and flags are 0; a plain box starts with a child's size.
    const int64_t skip = ReadBe32(p) == 0 ? 4 : 0;
    return FindBox(file, meta->Body() + skip, meta->End(), FourCc("ilst"), true);
}
