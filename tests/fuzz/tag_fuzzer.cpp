// The tag reader (ID3v2, APE, ID3v1, RIFF chunks, ASF objects, Vorbis comments of FLAC and Ogg,
// MP4 items), through its entry points: the first byte picks the extension (a form the first
// bytes do not name is read by it), the rest is the file. ReadArtist gives the tags' artist
// without the blanks at its ends.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "FuzzFile.h"
#include "tracks/TrackTags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const char* const kExtensions[] = {".mp3", ".flac", ".ogg", ".wav",
                                              ".wma", ".m4a",  ".ape", ""};
    std::string path = WriteFuzzFile(data + 1, size - 1, kExtensions[data[0] % 8]);
    const std::optional<TrackTags> tags = ReadTrackTags(path);
    const std::string artist = ReadArtist(path);
    std::remove(path.c_str());
    const std::string named = tags ? tags->Artist : std::string();
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const size_t first = named.find(artist);
    if (first == std::string::npos)
        std::abort();  // the artist is not the tags' artist trimmed
    for (size_t i = 0; i < named.size(); ++i)
        if ((i < first || i >= first + artist.size()) && !blank(named[i]))
            std::abort();
    return 0;
}
