#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw/DrawSettings.h"
#include "draw/PlayListBuilder.h"
#include "index/IndexFill.h"
#include "index/TrackIndex.h"
#include "index/TrackQuery.h"

class TrackListFile;

// The draw from what the track index knows of the tracks (DrawSettings::UsesIndex): only the
// tracks that match the filter, each artist or album with the same chance, whole albums,
// ratings as weights, the tracks drawn lately held back. In front of the builder's own draw:
// the filter makes its pool smaller, the modes give the pool's order (DrawOrder.h) and, for
// whole albums, make each album one entry, so that every target, fit, spread and copy works as
// it does for single tracks. The same seed gives the same play list.
//
// A filter alone draws exactly what the plain draw would draw from a list of the matching
// lines in their order.
class IndexedDraw {
public:
    // nowSeconds: the time of the build, seconds since 1970, for the tracks drawn lately.
    IndexedDraw(const DrawSettings& settings, const std::string& trackListFile, bool fromStream,
                int64_t nowSeconds);
    ~IndexedDraw();

    // Opens the index and reads into it what the list's entries lack (unless the index was
    // filled from the list file as it is), then finds the tracks to draw from. false when
    // stopped. Throws IndexError, QueryError.
    bool Prepare(const TrackListFile& list, PlayListBuilder& builder, const std::atomic<bool>& stop,
                 IndexProgress& progress);
    // The draw: by count or by time (by size, the builder measures bytes: see SizeDraw.h).
    BuildResult Draw(PlayListBuilder& builder, bool byCount, int64_t target);
    // Notes when the tracks were drawn; false when the index cannot be written.
    bool Finish(const std::vector<std::string>& tracks);

private:
    struct Track {
        uint32_t Row = 0;
        uint32_t Artist = 0;  // numbers of the folded names
        uint32_t Album = 0;
        int Disc = 0;
        int Number = 0;
        int Rating = 0;
    };
    void Gather(const TrackListFile& list);
    double WeightOf(int rating) const;
    BuildResult DrawTracks(PlayListBuilder& builder, bool byCount, int64_t target);
    BuildResult DrawAlbums(PlayListBuilder& builder, bool byCount, int64_t target);
    std::vector<std::string> PathsOf(const std::vector<size_t>& order) const;

    DrawSettings settings_;
    std::string trackListFile_;
    bool fromStream_;
    int64_t now_;
    std::unique_ptr<TrackIndex> index_;
    const TrackListFile* list_ = nullptr;
    std::vector<Track> tracks_;  // in the list's order
};

// Notes the tracks of a build without the index's draw as drawn, when the list has an index.
// false when it cannot be written.
bool NoteDrawn(const std::string& trackListFile, const std::vector<std::string>& tracks,
               int64_t nowSeconds);
