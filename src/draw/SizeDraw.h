#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "draw/CopyOut.h"
#include "draw/PlayListBuilder.h"

// A build by size is the time build's never-over fit counted in bytes instead of
// milliseconds: tracks are drawn at random until the total comes near the target, then the
// last one to three are chosen so that the total never passes it and comes as close as the
// list allows. Spread and fresh tracks apply as they do by time. A track counts with the size
// of its file; with a folder to copy to, with the space it takes on that drive (whole
// blocks), and a file the drive cannot hold counts as unusable.

// Sets the builder up for a build by size (after DrawFiles::Prepare) and gives the target in
// bytes: target itself, or with fromFree the free space of the copy folder less some room
// (SpaceForTracks). Throws FileError when the copy folder's drive cannot be asked.
int64_t PrepareSizeDraw(PlayListBuilder& builder, int64_t target, bool fromFree,
                        const CopyRequest& copy);
