#pragma once

#include <cstdint>

#include "tracks/FileBlocks.h"
#include "tracks/Mp4Boxes.h"

// The samples of a track that a fragmented movie (moov/mvex, then moof boxes, as written for
// streaming and to a pipe) holds in its fragments: every moof's traf of the track, their trun
// boxes' samples with the durations they, the tfhd or the trex name, as far as the file holds
// the samples' data (a cut file plays up to its last whole sample).
struct FragmentSamples {
    bool fragmented = false;  // the movie names fragments (mvex)
    uint64_t samples = 0;
    uint64_t duration = 0;  // in the media's time scale
};
// Best read once the track's own boxes have been: it reads in small blocks of its own.
FragmentSamples ReadFragments(FileBlocks& file, const Box& moov, const Box& trak);
