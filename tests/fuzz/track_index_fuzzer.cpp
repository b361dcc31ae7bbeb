// The track index opened from any bytes, as a damaged or foreign file under its name: it is
// set aside and a new index made, or it opens and every read and write either works or ends
// in IndexError. Nothing else may happen: no crash, no leak, no other exception.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzFile.h"
#include "index/TrackIndex.h"
#include "index/TrackQuery.h"

namespace {

void UseEveryPart(TrackIndex& index) {
    index.CountTagged();
    index.Find("/music/a.mp3");
    index.ForEachKnown([](std::string_view, const KnownTrack&) {});
    for (const char* text : {"", "genre:jazz year:1990.. -rating:0", "nirvana path:live"}) {
        const TrackQuery query = ParseTrackQuery(text);
        index.Count(query);
        index.ForEachMatching(query, [](const IndexedTrack& track) {
            if (track.Path.size() > (size_t(1) << 31))
                __builtin_trap();
        });
    }
    index.DrawnSince(0);
    index.Note("ListIndexed");
    TrackIndex::Entry entry{"/music/a.mp3", {}};
    entry.Facts.Stamp = {10, 20};
    entry.Facts.Tags.Artist = "Nirvana";
    index.Put({entry});
    index.PutLengths({{"/music/b.mp3", {1, 2}, 3000}, {"/music/a.mp3", {11, 20}, 4000}});
    index.RecordDrawn({"/music/a.mp3"}, 100);
    index.SetNote("ListIndexed", "x");
    index.Remove({"/music/a.mp3", "/music/b.mp3"});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string folder =
        FuzzFolder() + "korvalen-index-" + std::to_string(getpid()) + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = folder + kTrackIndexFileName;
    if (std::FILE* out = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, out);
        std::fclose(out);
    }
    try {
        TrackIndex index(file);
        UseEveryPart(index);
    } catch (const IndexError& error) {
        if (std::string(error.what()).empty())
            __builtin_trap();
    }
    std::filesystem::remove_all(folder);
    return 0;
}
