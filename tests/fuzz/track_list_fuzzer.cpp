// The track list: any bytes read as a track list file give lines without breaks, each once,
// that the index finds and that are written back and read again unchanged; edits driven by the
// same bytes keep the index and the lines in step.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tracklist/TrackList.h"

namespace {

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void CheckWhole(const TrackList& list) {
    std::set<std::string_view> seen;
    for (size_t row = 0; row < list.Count(); ++row) {
        const std::string_view line = list.Line(row);
        Check(line.find_first_of("\r\n") == std::string_view::npos);
        Check(seen.insert(line).second);
        Check(list.Contains(line));
    }
    TrackList again;
    Check(again.Assign(list.Text()) == 0);
    Check(again.Lines() == list.Lines());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    TrackList list;
    list.Assign(text);
    CheckWhole(list);
    // Each byte picks an edit: insert a short path somewhere, remove a row or several.
    for (size_t at = 0; at + 1 < size && at < 64; at += 2) {
        const uint8_t what = data[at];
        const uint8_t arg = data[at + 1];
        if (what % 3 == 0) {
            const std::string path = "/m/" + std::to_string(arg % 16);
            const bool held = list.Contains(path);
            Check(list.Insert(list.Empty() ? 0 : arg % (list.Count() + 1), path) == !held);
            Check(list.Contains(path));
        } else if (!list.Empty()) {
            std::vector<size_t> rows = {arg % list.Count()};
            if (what % 3 == 2)
                rows.push_back((arg * 7u + 3) % list.Count());
            const std::string gone(list.Line(rows[0]));
            list.RemoveRows(rows);
            Check(!list.Contains(gone));
        }
    }
    CheckWhole(list);
    return 0;
}
