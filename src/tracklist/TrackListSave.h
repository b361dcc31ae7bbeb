#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/FileIo.h"
#include "tracklist/TrackList.h"

// Writing a track list file that another copy of the program, or korvalen-cli, may write too.

// How long a writer of a track list file waits for another one: about as long as a list of a
// million lines takes to be read, merged and written on a slow drive.
inline constexpr std::chrono::milliseconds kTrackListLockWait{10000};

// The lock that every read-modify-write of a track list file holds, a FileLock on the file's
// path + ".lock" (FileList.dat.lock): korvalen-cli scan --update from its read of the list to
// its write, the search window's save from its look at the file to its write. Like every
// FileLock, one that cannot be had in time is not held, and the writer goes on without it.
class TrackListLock {
public:
    explicit TrackListLock(const std::string& listFile)
        : lock_(listFile + ".lock", kTrackListLockWait) {}
    bool Held() const { return lock_.Held(); }

private:
    FileLock lock_;
};

class TrackListFile;

// What a list knows of the track list file: a fingerprint of the paths, in order, that the file
// held when the list was last read from it or written to it (eight bytes, whatever the list's
// size), so that a later save can tell whether the file is still as the list knew it.
class KnownTrackList {
public:
    // The file now holds the lines of list.
    void Remember(const TrackList& list);
    // Whether the file's paths are those remembered.
    bool Holds(const TrackListFile& file) const;

private:
    std::optional<uint64_t> fingerprint_;
};

// What a checked save found in the track list file it was to replace.
struct TrackListSaveCheck {
    bool Saved = false;    // the list was written
    size_t FileLines = 0;  // the paths the file holds, each once (none for a missing file)
    // Of them, the lines that the list lacks, when the file is not as the list knew it (never
    // read, or written by someone else since): lines the save would lose unseen. None when the
    // file is as the list knew it: what the list lacks of it then, the user took out.
    size_t Lost = 0;
};

// Under the track list lock: reads the file at path and writes list over it, unless that would
// lose lines (Lost > 0): then nothing is written, so that the caller can ask first. A file that
// is missing, or cannot be read, loses nothing. Throws FileError "Cannot create file <path>"
// when the write fails; the old file then stays whole.
TrackListSaveCheck SaveTrackListChecked(const TrackList& list, const std::string& path,
                                        const KnownTrackList& known);

// Under the track list lock: writes list over the file at path, whatever the file holds. Throws
// as TrackList::Save does.
void ReplaceTrackList(const TrackList& list, const std::string& path);
