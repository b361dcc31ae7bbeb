#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "draw/CopyRecord.h"
#include "files/FileCopy.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "formats/PlayListFormats.h"

// Copying the tracks of a build out to a folder (a USB stick, a phone, a memory card) with
// the play list beside them, the same for the window and korvalen-cli.
//
// The tracks keep their folders below the common root of the tracks drawn, or go flat into
// the folder with names made unique. On FAT and exFAT (and always on Windows) every name is
// mended to one those file systems take: the characters they refuse, control characters and
// bytes that are not UTF-8 become "_", trailing dots and blanks go, and a device name (CON,
// NUL, COM1 ...) gets a "_". Names count as equal in any letter case, as on those drives.
// A file already at a track's place is kept when it holds the same bytes, and never
// overwritten when it differs: the track takes a new name ("name (2).mp3"); the play list
// never takes the place of a track either. A file too large for FAT (4 GB and over) is left
// out with its track, and so is an entry that names no file with bytes (missing, empty, a
// device, a file of the system such as /proc/self/environ). Every place is found from the
// track's path made absolute and without "." and ".." parts, so nothing is ever written
// outside the folder; links on the way are followed only as the play list writer follows them.
// The free space is checked before anything is copied. Each file is written as a temporary
// file of the file layer and named once it is whole on the drive, so that a stop, a kill or a
// pulled drive leaves only whole files under the tracks' names. One copy at a time writes
// into a folder: a second one waits a little for the first, then is refused.
//
// A fill keeps a record in the folder of the files it copied there (CopyRecord.h), so that
// the next fill into it can refill the stick: it counts the space of those files as free,
// removes the ones it does not draw again, keeps the ones it draws again where they are, and
// ends with one play list naming all of them; or, adding, keeps them all. Only files the
// record names and that are unchanged are ever removed.

class PlayListBuilder;

struct CopyRequest {
    std::string Folder;  // where to copy; "" copies nothing
    bool Flat = false;   // every track straight into Folder
    // The drive of Folder; empty asks the file system (QueryVolume). Tests put a figure here.
    std::function<std::optional<VolumeInfo>(const std::string& folder)> Volume;
    // Keep what earlier fills copied there and add to it; otherwise a fill replaces the
    // earlier fills' copies that it does not draw again (see CopyRecord.h).
    bool Add = false;
    // When the play list's place holds a file the program did not write there: stop before
    // anything is changed and say so (CopyOutResult::AskToReplace), rather than replace it.
    bool AskFirst = false;
};

// Read by another thread while the copy runs.
struct CopyProgress {
    std::atomic<int64_t> BytesTotal{0};  // of the files to copy
    std::atomic<int64_t> BytesDone{0};
    std::atomic<int64_t> TracksTotal{0};  // to copy
    std::atomic<int64_t> TracksDone{0};   // copied
    std::atomic<bool> Copying{false};     // set once the copy has begun
};

// The program's play list on the stick once a copy ended.
enum class StickList {
    None,     // there is none
    Written,  // this fill's, naming every track the program put there
    // A copy cut short (stopped, or failed) writes none and leaves an earlier fill's:
    AsItWas,  // as it was, since this fill removed none of its tracks
    Trimmed,  // without the tracks this fill removed (see CopyOut)
};

struct CopySummary {
    int64_t Copied = 0;     // files copied
    int64_t Kept = 0;       // found there already with the same bytes
    int64_t Renamed = 0;    // copied under a new name, as a different file held theirs
    int64_t TooLarge = 0;   // left out: too large for the drive's file system
    int64_t LeftOut = 0;    // left out: no file with bytes (missing, empty, not a regular file)
    int64_t Bytes = 0;      // bytes copied
    int64_t Removed = 0;    // copies of earlier fills removed, as this one did not draw them
    int64_t NotCopied = 0;  // to be copied, but the copy stopped or failed first
    int64_t OnStick = 0;    // the tracks of this fill whole in the folder
    StickList List = StickList::None;
    std::string ListFile;  // the play list of List, unless None
    int64_t Listed = 0;    // Trimmed: the tracks it still names
};

// One track's place in the folder.
struct CopyItem {
    std::string Source;
    std::string Target;  // relative to the folder, '/' between names
    int64_t Size = 0;
    bool Keep = false;  // the same file is there already
    bool Renamed = false;
    bool Earlier = false;         // an earlier fill's copy, kept in its place
    std::optional<int64_t> Time;  // an earlier fill's copy: its time in the record
};

struct CopyPlan {
    std::vector<CopyItem> Items;  // in the play list's order
    std::string PlayList;         // the play list's name in the folder
    int64_t TooLarge = 0;
    int64_t LeftOut = 0;
    int64_t BytesToCopy = 0;
    int64_t SpaceNeeded = 0;         // the files to copy, new folders and the play list, in blocks
    std::string Root;                // the folder the places were taken below ("" for flat)
    std::vector<CopiedFile> Remove;  // earlier fills' copies that this fill does not keep
    int64_t SpaceFreed = 0;          // what they take
    // The play list an earlier fill wrote, while it is unchanged; replaced or removed.
    std::optional<CopiedFile> OldPlayList;
    // The play list's place holds a file the program did not write.
    bool ReplacesOthersFile = false;
};

// The largest file FAT32 holds.
inline constexpr int64_t kFatLargestFile = 0xFFFFFFFFLL;

// The folder all paths lie in, with its separator ("" when they share none).
std::string CommonRoot(const std::vector<std::string>& paths);
// One name mended for FAT and exFAT (see above); "_" for a name that mends to nothing.
std::string MendFatName(const std::string& name);
bool MendsNames(const VolumeInfo& volume);
// The space a file of size bytes takes on the drive: whole blocks; 0 for a file the drive
// cannot hold (FAT: 4 GB and over).
int64_t SpaceTaken(int64_t size, const VolumeInfo& volume);
// What a build by size aims at with "free": the free space less room for the folders and the
// play list.
int64_t SpaceForTracks(const VolumeInfo& volume);

// The drive of the request's folder as a fill sees it: unless the request adds to what is
// there, the space that the earlier fills' copies take counts as free. Nothing when the drive
// cannot be asked.
std::optional<VolumeInfo> VolumeOf(const CopyRequest& request);

// The earlier fills' copies in the request's folder, as the record names them and still
// unchanged.
CopyRecord EarlierCopies(const CopyRequest& request);

// An adding fill draws none of the tracks already copied there: the builder counts them as
// missing files.
void LeaveOutEarlierCopies(PlayListBuilder& builder, const CopyRequest& request);

// The places of the tracks and of the play list (the file name of playListName) in the folder
// (looks at what the folder holds). Tracks an earlier fill copied (earlier, from the record)
// keep their places; with request.Add every earlier copy is kept, before the new ones, else
// those not drawn again go (plan.Remove).
CopyPlan PlanCopy(const std::vector<std::string>& tracks, const CopyRequest& request,
                  const VolumeInfo& volume, const std::string& playListName = "playlist.m3u",
                  const CopyRecord& earlier = {});

// The copy step of a build: checks the space, removes the earlier copies the plan does not
// keep, copies the tracks as planned, and points the tracks at their copies in the play
// list's order (earlier copies kept by an adding fill first; those left out leave), by
// absolute paths. The play list goes into the folder under the file name of playListName,
// or a new name when a track holds that one; returned in PlayListFile. Throws FileError with
// the user's message, before anything is changed, when another copy into the folder goes on
// or the space does not suffice. A copy that is stopped or fails later (a full or pulled
// drive) ends with Stopped or Failed, and tracks naming the copies that are whole; no play
// list is due then. Every change in the folder is written to its record first.
//
// The stick's play list never names a file that is not there, whatever ends the copy (a stop,
// a kill, a full or pulled stick): before an earlier copy goes, the earlier fill's play list
// is written without it (its other entries as they were, in their order), or, when it would
// name nothing then or cannot be written, it goes. Summary.List tells what it is.
struct CopyOutResult {
    bool Stopped = false;
    bool Failed = false;
    std::string Error;         // the user's message of a failure
    FileMessage ErrorMessage;  // the same, for the windows to say in their language
    // The request asked first (AskFirst) and the play list's place holds a file the program
    // did not write: PlayListFile names it, and nothing was changed.
    bool AskToReplace = false;
    // Something in the folder was changed; a stop before that changed nothing.
    bool Changed = false;
    CopySummary Summary;
    std::string PlayListFile;
    std::string PlayListPlace;  // its name in the folder
    std::string Folder;         // as the system names it, with its separator
    CopyRecord Record;          // what the folder holds of this program's, once the copy ended
    std::optional<CopiedFile> OldPlayList;
    // Keeps other copies out of the folder until the result goes, so that the play list is
    // written under it too.
    std::unique_ptr<FileLock> FolderLock;
};
CopyOutResult CopyOut(const CopyRequest& request, std::vector<PlayListTrack>& tracks,
                      const std::string& playListName, CopyProgress& progress,
                      const std::atomic<bool>& stop);

// Ends a copy whose play list was written (or not, playListWritten): writes the folder's
// record, with the play list, and removes an earlier play list of another name. False when
// the record cannot be written.
bool FinishCopy(CopyOutResult& result, bool playListWritten);

// The seconds a copy still takes at the pace it went so far; nothing until it has gone long
// enough to tell.
std::optional<int64_t> CopySecondsLeft(int64_t bytesDone, int64_t bytesTotal, double secondsGone);

// What a build by size counts for a track: its size in bytes, or with a drive to copy to
// the space it takes there; 0 for a file that is missing or that the drive cannot hold.
std::function<int64_t(const std::string& path)> TrackSizeMeasure(
    const std::optional<VolumeInfo>& volume);
