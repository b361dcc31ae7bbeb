/*
 * Turns the bytes at one offset into a Page, checking capture pattern, version and bounds but not
 * the CRC.
 */
#include "tracks/OggPages.h"

#include <algorithm>
#include <cstring>

std::optional<Page> ReadPageHeader(FileBlocks& file, int64_t offset, bool cutAllowed) {
    const unsigned char* p = file.At(offset, kPageHeader);
    if (!p || std::memcmp(p, "OggS", 4) != 0 || p[4] != 0)
        return std::nullopt;
    Page page;
    page.offset = offset;
    page.flags = p[5];
    // Stored as all one bits, it becomes -1, which length measuring skips.
    page.granule = int64_t(ReadLe64(p + 6));
    page.serial = ReadLe32(p + 14);
    page.sequence = ReadLe32(p + 18);
    page.segments = p[26];
    int64_t body = 0;
    if (page.segments > 0) {
        // This read may invalidate p, so the fixed fields are taken before it.
        const unsigned char* lacing = file.At(offset + int64_t(kPageHeader), size_t(page.segments));
        if (!lacing)
            return std::nullopt;
        std::copy(lacing, lacing + page.segments, page.lacing.begin());
        for (int i = 0; i < page.segments; ++i)
            body += lacing[i];
    }
    // Lacing values 255, 255, 10 give 27 + 3 + 520 = 550.
    page.size = int64_t(kPageHeader) + page.segments + body;
    if (page.size > file.Size() - offset && !cutAllowed)
        return std::nullopt;
    return page;
}
