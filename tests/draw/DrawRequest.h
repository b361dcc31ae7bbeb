#pragma once

#include <cstdint>

#include "draw/BuildJob.h"
#include "support/TempDir.h"

// A build over dir/FileList.dat into dir/out.m3u, by time unless the test says otherwise.
inline BuildRequest RequestIn(const TempDir& dir, int64_t target, uint64_t seed) {
    BuildRequest request;
    request.TrackListFile = dir / "FileList.dat";
    request.PlayListFile = dir / "out.m3u";
    request.ByCount = false;
    request.Target = target;
    request.Seed = seed;
    return request;
}
