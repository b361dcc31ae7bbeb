/*
 * Hashes a list's paths into a linear-probing table and finds a path's row again by the same probe
 * steps, so the list must outlive the table unchanged.
 */
#include "index/ListRows.h"

#include <bit>
#include <functional>

#include "tracklist/TrackListFile.h"

ListRows::ListRows(const TrackListFile& list) : list_(list) {
    // At most half the slots fill, so each probe ends at an empty one: 10 rows give 20, rounded up
    // to 32, mask 31.
    const size_t size = std::bit_ceil(std::max<size_t>(16, list.Count() * 2));
    slots_.assign(size, kEmpty);
    mask_ = size - 1;
    for (size_t row = 0; row < list.Count(); ++row) {
        size_t slot = std::hash<std::string_view>()(list.Line(row)) & mask_;
        while (slots_[slot] != kEmpty)
            slot = (slot + 1) & mask_;
        slots_[slot] = uint32_t(row);
    }
}

std::optional<uint32_t> ListRows::Find(std::string_view path) const {
    for (size_t slot = std::hash<std::string_view>()(path) & mask_; slots_[slot] != kEmpty;
         slot = (slot + 1) & mask_)
        if (list_.Line(slots_[slot]) == path)
            return slots_[slot];
    return std::nullopt;
}
