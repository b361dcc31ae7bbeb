#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "scan/FolderScanner.h"
#include "scan/NameOrder.h"
#include "tracklist/TrackList.h"

// "Update list": the places of an earlier search are searched again and what is found is
// merged into the track list, so that the list follows the folders without losing the user's
// own lines.

// What a search of some places found.
struct PlacesSearch {
    std::vector<std::string> Roots;       // the places searched, as given to the scanner
    std::vector<bool> RootRead;           // for each root: whether it could be read
    std::vector<std::string> Files;       // the files found, in the walk's order
    std::vector<std::string> Unreadable;  // the places that could not be read, in walk order
    bool Stopped = false;                 // the walk was stopped before its end
};

// Searches roots for files of kinds, as a search does. The events are passed on (for a
// window's progress); stop may be null. mergeInto, when given, is the list the search is for:
// a root that looks like a mount point with nothing mounted on it (LooksUnmounted: an empty
// folder on the file system of the folder above it) while that list holds lines below it
// counts as a place that could not be read (and is reported so), for its disk is not there.
PlacesSearch SearchPlaces(const std::vector<std::string>& roots, SearchKinds kinds,
                          FolderScanner::Events events = {},
                          const std::atomic<bool>* stop = nullptr,
                          NameOrder order = NameOrder::ForUser(),
                          const TrackList* mergeInto = nullptr);

// What an update did to the list.
struct TrackListUpdate {
    size_t Added = 0;
    size_t Removed = 0;
    std::vector<std::string> Unreadable;  // places not read: the lines below them were kept
    bool Stopped = false;                 // the search was stopped: the list is unchanged
};

// Merges a search into list:
// - a file found that the list lacks is added where the walk's order puts it among the
//   list's lines below the same searched place: before the first of them that the walk
//   meets after it, else after the last of them, and at the end when the list has none;
// - a line below a searched place (its path begins with a root as the scanner takes it,
//   SearchRoot, with a separator) that the search did not find is removed when its file no
//   longer exists (NoLongerExists).
//   A line whose file exists stays, whatever its kind, and so does every line below a root
//   that could not be read, and every line outside the searched places;
// - no line is doubled, and the lines kept keep their order.
// On Windows "/" and "\" are one separator in these comparisons: a line "C:/Music/a.mp3" lies
// below the searched place C:\Music and names the file the walk finds as C:\Music\a.mp3,
// which is therefore not added beside it.
// A stopped search changes nothing. order must be the order the search walked by.
TrackListUpdate MergeSearch(TrackList& list, const PlacesSearch& search, const NameOrder& order);

// SearchPlaces (with list as mergeInto), then MergeSearch: what the search window's "Update
// list" and "korvalen-cli scan --update" do with the places and kinds of the last search. On a
// thread of its own, run it on a copy of the list and take the copy when it ends.
TrackListUpdate UpdateTrackList(TrackList& list, const std::vector<std::string>& roots,
                                SearchKinds kinds, FolderScanner::Events events = {},
                                const std::atomic<bool>* stop = nullptr,
                                const NameOrder& order = NameOrder::ForUser());

// "korvalen-cli scan --update" of list, read from listFile: UpdateTrackList, but the file is
// read again after the walk, under its lock (TrackListLock), merged into, and handed to write,
// which puts the merged list where it goes, before the lock goes. So a list that another writer
// saved during the walk keeps what that writer gave it, and nobody writes over the merge before
// it is written. Throws FileError "Cannot open file <path>" when the file can no longer be read.
using WriteMergedList = std::function<void(const TrackList& merged, const TrackListUpdate& update)>;
TrackListUpdate UpdateTrackListFile(const std::string& listFile, TrackList& list,
                                    const std::vector<std::string>& roots, SearchKinds kinds,
                                    FolderScanner::Events events, const WriteMergedList& write);
