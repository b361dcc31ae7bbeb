/*
 * Lets a test describe tracks as plain rows and get a filled index on disk without making any
 * audio. The rows become both the lines of a list file and a map from path to facts, and the
 * ordinary fill then runs with a reader that answers from that map instead of opening files. The
 * index is closed again when the helper returns, so a test opens its own TrackIndex on the same
 * folder afterwards.
 */
#pragma once

// A track index filled with tags the test chooses, for the queries and the draw.

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "files/TextLines.h"
#include "index/IndexFill.h"
#include "index/TrackIndex.h"
#include "support/TempDir.h"
#include "tracklist/TrackListFile.h"

struct FixtureTrack {
    FixtureTrack(std::string name, std::string artist, std::string album, std::string genre = "",
                 int year = 0, int rating = 0, int64_t lengthMs = 180'000, int track = 0,
                 int disc = 0, std::string title = "")
        : Name(std::move(name)),
          Artist(std::move(artist)),
          Album(std::move(album)),
          Genre(std::move(genre)),
          Year(year),
          Rating(rating),
          LengthMs(lengthMs),
          Track(track),
          Disc(disc),
          Title(std::move(title)) {}

    std::string Name;  // below the folder
    std::string Artist;
    std::string Album;
    std::string Genre;
    int Year = 0;
    // In stars; 0 leaves the track unrated.
    int Rating = 0;
    int64_t LengthMs = 180'000;
    int Track = 0;
    int Disc = 0;
    std::string Title;
};

// Writes dir/FileList.dat with the tracks' paths and fills the index beside it with their
// tags (the files themselves need not exist unless the test makes them).
inline void FillFixtureIndex(const TempDir& dir, const std::vector<FixtureTrack>& tracks) {
    std::vector<std::string> lines;
    std::map<std::string, TrackFacts> facts;
    for (const FixtureTrack& track : tracks) {
        const std::string path = dir / track.Name;
        lines.push_back(path);
        // Two rows with the same name share this entry, and the later row's values replace the
        // earlier ones.
        TrackFacts& f = facts[path];
        // A path without a file has no stamp, so 1, 1 stands in for it.
        f.Stamp = StampOf(path).value_or(FileStamp{1, 1});
        f.LengthMs = track.LengthMs;
        f.Tags.Artist = track.Artist;
        f.Tags.Album = track.Album;
        f.Tags.Genre = track.Genre;
        f.Tags.Year = track.Year;
        // Stars are stored in steps of 20, so 4 stars become 80.
        if (track.Rating > 0)
            f.Tags.Rating = track.Rating * 20;
        f.Tags.Track = track.Track;
        f.Tags.Disc = track.Disc;
        f.Tags.Title = track.Title;
        // Any other ending counts as mpeg, not just .mp3.
        f.Kind = track.Name.ends_with(".flac")  ? "flac"
                 : track.Name.ends_with(".wav") ? "wav"
                                                : "mpeg";
    }
    SaveLinesToFile(dir / "FileList.dat", lines);
    TrackListFile list;
    list.Load(dir / "FileList.dat");
    TrackIndex index(dir / kTrackIndexFileName);
    IndexProgress progress;
    std::atomic<bool> stop{false};
    FillIndex(index, list, FillScope::Missing, progress, stop, dir / "FileList.dat", 2,
              [&](const std::string& path) -> std::optional<TrackFacts> {
                  auto found = facts.find(path);
                  return found == facts.end() ? std::nullopt : std::optional(found->second);
              });
}
