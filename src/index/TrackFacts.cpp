/*
 * Gathers what the index stores about one file; without a stamp there are no facts, while
 * unreadable tags just stay empty.
 */
#include "index/TrackFacts.h"

#include <algorithm>

#include "tracks/FileKinds.h"
#include "tracks/TrackLength.h"

int StarsOf(const TrackTags& tags) {
    if (!tags.Rating || *tags.Rating <= 0)
        return 0;
    // Rounds to the nearest star but never down to none: 50 gives 60 / 20 = 3, and 1 gives 0,
    // raised to 1.
    return std::clamp((*tags.Rating + 10) / 20, 1, 5);  // a star is 20
}

std::optional<TrackFacts> ReadTrackFacts(const std::string& path) {
    std::optional<FileStamp> stamp = StampOf(path);
    if (!stamp)
        return std::nullopt;
    TrackFacts facts;
    facts.Stamp = *stamp;
    facts.LengthMs = GetTrackLength(path);
    if (std::optional<TrackTags> tags = ReadTrackTags(path))
        facts.Tags = std::move(*tags);
    for (const FileKindInfo& info : FileKinds())
        if (SearchKinds{info.Kind}.Matches(path))
            facts.Kind = info.Name;
    return facts;
}
