#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "index/TrackFacts.h"
#include "index/TrackIndex.h"

class TrackListFile;

// Filling the track index from a track list, on several threads: the files are read (their
// lengths and tags) by helpers while the calling thread writes what they read, a few hundred
// tracks a transaction, so that a stop or a kill keeps everything written before it.

// Read by another thread while the index is filled.
struct IndexProgress {
    std::atomic<int64_t> Entries{0};  // entries of the track list to look at
    std::atomic<int64_t> Checked{0};  // looked at so far
    std::atomic<int64_t> Read{0};     // of those, read from their files
};

enum class FillScope {
    // Every entry's file is looked at: one that is new to the index or changed since (size or
    // time of last change) is read; files gone, and lines gone from the list, leave the index.
    Whole,
    // Only the entries whose tags the index does not hold are read (what a filter needs).
    Missing,
};

struct IndexSummary {
    int64_t Entries = 0;    // entries of the list
    int64_t Read = 0;       // read from their files and kept
    int64_t Unchanged = 0;  // known and as they were
    int64_t NoFile = 0;     // naming no regular file
    int64_t Removed = 0;    // tracks the index forgot
    bool Stopped = false;   // stopped on request: what was read so far is kept
};

using FactsReader = std::function<std::optional<TrackFacts>(const std::string& path)>;

// Brings the index up to date with the list; once stop is set, it ends as soon as the files
// being read are read, keeping them. threads 0: one for each core the process may use.
// listFile names the list's file ("" for a list read from a stream): a fill of the whole list
// notes the file's state in the index, so that a build finds at once that nothing is missing
// (ListIndexed). Throws IndexError when the index cannot be read or written.
IndexSummary FillIndex(TrackIndex& index, const TrackListFile& list, FillScope scope,
                       IndexProgress& progress, const std::atomic<bool>& stop,
                       const std::string& listFile = "", unsigned threads = 0,
                       const FactsReader& read = ReadTrackFacts);

// The whole fill of the index beside a track list file, as every face runs it: the list is
// read (a stop ends that too, and the index is left alone), then the index beside it opened
// (made when missing) and filled from every entry as FillIndex fills it. Throws FileError when
// the list cannot be read, IndexError when the index cannot be opened, read or written.
IndexSummary IndexTrackList(const std::string& listFile, IndexProgress& progress,
                            const std::atomic<bool>& stop);

// Whether the index was filled from the list file as it is now (its size and time of last
// change), so that it holds every entry a filter needs.
bool ListIndexed(TrackIndex& index, const std::string& listFile);

// The threads a fill uses by default.
unsigned IndexThreads();
