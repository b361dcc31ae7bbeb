#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class TrackListFile;

// The rows of a track list by their paths, for matching what the index gives to the list: an
// open hash table of row numbers over the list's own bytes, four bytes a slot, two slots a row.
class ListRows {
public:
    explicit ListRows(const TrackListFile& list);
    // The row that holds path; nothing when the list has none.
    std::optional<uint32_t> Find(std::string_view path) const;

private:
    static constexpr uint32_t kEmpty = UINT32_MAX;
    const TrackListFile& list_;
    std::vector<uint32_t> slots_;
    size_t mask_ = 0;
};
