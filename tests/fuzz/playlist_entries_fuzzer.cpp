// Taking tracks out of a stick's play list, on any bytes (the play list comes from the stick):
// names of tracks below /stick/ up to a NUL, one a line, then the play list's bytes; the byte
// before them chooses its name. What it gives reads back with nothing more to take out (where
// the name's extension tells the format), and a play list the program writes of those tracks
// gives them all back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/PlayListEntries.h"
#include "formats/PlayListFormats.h"

namespace {

std::vector<std::string> TracksOf(std::string_view names) {
    std::vector<std::string> tracks;
    size_t start = 0;
    while (start < names.size() && tracks.size() < 8) {
        const size_t end = std::min(names.find('\n', start), names.size());
        if (end > start)
            tracks.push_back("/stick/" + std::string(names.substr(start, end - start)));
        start = end + 1;
    }
    return tracks;
}

// Names as the program places them on a stick: each once, with no control character.
bool ArePlaceable(const std::vector<std::string>& tracks) {
    for (size_t i = 0; i < tracks.size(); ++i) {
        for (unsigned char c : tracks[i])
            if (c < 0x20)
                return false;
        for (size_t k = 0; k < i; ++k)
            if (tracks[k] == tracks[i])
                return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    if (nul == std::string_view::npos || nul + 1 >= input.size())
        return 0;
    const std::vector<std::string> tracks = TracksOf(input.substr(0, nul));
    static const char* const kNames[] = {"car.m3u", "car.m3u8", "car.pls", "car.xspf", "car"};
    const std::string list = std::string("/stick/") + kNames[uint8_t(input[nul + 1]) % 5];
    const std::string_view bytes = input.substr(nul + 2);
    // Without an extension the bytes tell the format, which the entries taken out can change.
    const auto trimmed = PlayListWithout(list, bytes, tracks, true);
    if (trimmed && list != "/stick/car") {
        const auto again = PlayListWithout(list, trimmed->Bytes, tracks, true);
        if (!again || again->Dropped != 0 || again->Kept != trimmed->Kept ||
            again->Bytes != trimmed->Bytes)
            __builtin_trap();
    }
    if (!ArePlaceable(tracks))
        return 0;
    std::vector<PlayListTrack> entries;
    for (const std::string& track : tracks)
        entries.push_back({track, 1000});
    TrackInfoReaders none;
    none.Tags = nullptr;
    none.Length = nullptr;
    for (const PlayListFormatInfo& info : PlayListFormats()) {
        const std::string path = std::string("/stick/car.") + info.Extension;
        const std::string written = FormatPlayList(path, entries, {info.Format, true}, none);
        const auto all = PlayListWithout(path, written, tracks, true);
        if (!all || all->Kept != 0 || all->Dropped != tracks.size())
            __builtin_trap();
    }
    return 0;
}
