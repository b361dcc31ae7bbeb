// The play history reader on any bytes, and its promise to the writer: what it reads, written
// again, reads back the same, within the size the reader takes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "draw/PlayHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::optional<PlayHistory> history = ParsePlayHistory(text);
    if (!history)
        return 0;
    for (const std::vector<std::string>& tracks : *history)
        for (const std::string& track : tracks)
            if (track.empty() || track.find_first_of("\r\n") != std::string::npos)
                __builtin_trap();
    std::string written = FormatPlayHistory(*history);
    if (written.size() > kMaxPlayHistoryFileSize || ParsePlayHistory(written) != history)
        __builtin_trap();
    RememberPlayList(*history, {"/new.mp3"}, 3);
    if (history->size() > 3 || RecentTracks(*history, 1).count("/new.mp3") != 1)
        __builtin_trap();
    return 0;
}
