#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "draw/CopyOut.h"
#include "draw/DrawSettings.h"
#include "files/FileError.h"
#include "formats/PlayListFormats.h"
#include "index/IndexFill.h"

// One build of a play list, the same for the builder window and korvalen-cli: read the track
// list (each path once), draw the tracks (plainly or with the draw options), measure what the
// format needs, write the play list (replaced atomically; a device or FIFO written into; "-"
// is standard output), and keep the history of recent play lists and the length cache.
// A build is two calls, the draw and the write (DrawPlayList, WriteDrawnPlayList), so that the
// tracks drawn can be looked at, and lines removed, before anything is written; RunBuild makes
// both at once.

struct BuildRequest {
    std::string TrackListFile;
    std::string PlayListFile;
    bool ByCount = true;
    int64_t Target = 0;  // tracks (by count), milliseconds (by time) or bytes (by size)
    // By size: tracks until their files take Target bytes, never more (see SizeDraw.h).
    bool BySize = false;
    bool SizeFromFree = false;  // by size: the target is the free space of Copy.Folder
    CopyRequest Copy;           // with a folder: the tracks and the play list are copied there
    uint64_t Seed = 0;
    PlayListOptions Format;
    DrawSettings Draw;
    // Where the play list's bytes go instead of PlayListFile when set (korvalen-cli's standard
    // output, with the line ends it asks for); false when they could not be written.
    std::function<bool(std::string_view bytes)> WriteTo;
    // The track list is read from this stream instead of TrackListFile when set (korvalen-cli's
    // --list - or a pipe); TrackListFile then only tells where the history and the length cache
    // are kept.
    std::FILE* TrackListStream = nullptr;
    // Told of each entry the draw passes over (no such file, no length), on the build's
    // thread; may be empty.
    std::function<void(std::string_view path)> Skipped;
    // The time of the build in seconds since 1970, for the tracks drawn lately (0: the clock).
    int64_t Now = 0;
};

// The seed of a build that is not asked to repeat a draw (korvalen-cli without --seed, every
// build of the window): the clock's nanoseconds, so that two builds never share one.
uint64_t ClockSeed();

// Whether the target can be built (IsCountTarget / IsTimeTarget): the window's fields cannot
// leave these bounds, korvalen-cli refuses a value outside them as wrong usage.
bool IsBuildableTarget(const BuildRequest& request);

// Read by another thread while the build runs; StopRequested is set by it.
struct BuildProgress {
    std::atomic<int64_t> EntriesTotal{0};    // entries of the track list
    std::atomic<int64_t> EntriesChecked{0};  // entries drawn and looked at so far
    std::atomic<int64_t> Position{0};        // tracks taken, milliseconds or bytes gathered
    CopyProgress Copy;                       // the copy out, once it has begun
    IndexProgress Index;  // the tags read into the track index before a filter or a mode
    // Ends the build at the next entry, or while the tags are read; nothing is written then.
    std::atomic<bool> StopRequested{false};
};

struct BuildOutcome {
    enum class End {
        Written,         // the play list was written
        Stopped,         // stopped on request: no play list written (a copy keeps whole files)
        NoUsableTrack,   // no entry could be used: nothing written, an old play list stays
        ListUnreadable,  // the track list could not be read (Error says so): nothing written
        CannotWrite,     // the play list could not be written (Error says so); an old one stays
        BadTarget,       // the request is outside IsBuildableTarget: nothing read or written
        Failed,          // anything else (Error says what); nothing written
        // The copy folder holds a file the program did not write where the play list goes
        // (PlayListFile), and the request asked first (Copy.AskFirst): nothing was changed.
        AskToReplace,
    };
    End Ended = End::Written;
    int64_t Tracks = 0;
    int64_t TotalMs = 0;     // by time: the playing time of the tracks
    int64_t TotalBytes = 0;  // by size: what the tracks take
    int64_t Target = 0;      // the target aimed at (by size from free: the space found)
    CopySummary Copied;      // with a copy folder: what the copy did
    // With a copy folder: the play list names the tracks copied there, every one of them
    // whole; a copy that was stopped or failed writes none (Copied.List says what the stick
    // holds then).
    bool PlayListWritten = false;
    std::string PlayListFile;    // where the play list was written
    bool TargetReached = false;  // false when the usable entries ran out first
    bool Fitted = false;         // by time with an exact or never-over fit: the total fits
    std::string Error;           // the user's message of ListUnreadable, CannotWrite, Failed
    FileMessage ErrorMessage;    // the same message, for the windows to say in their language
    bool DrawFilesSaved = true;  // the history and the length cache were written
    std::string HistoryFile;
    std::string CacheFile;

    // By time with a fit asked for, when the total does not fit: how far it is off.
    bool MissedFit(const BuildRequest& request) const {
        return Ended == End::Written && TargetReached && !request.ByCount && !request.BySize &&
               request.Draw.Fit != TimeFit::Reach && !Fitted;
    }
};

class DrawnPlayList;

// The draw of a build: reads the track list and draws the tracks; nothing is written.
// progress may be null. Never throws.
DrawnPlayList DrawPlayList(const BuildRequest& request, BuildProgress* progress = nullptr);

// The write of a build: the tracks drawn (a copy out first, when asked for), the play list,
// the history and the length cache. The outcome says what was written. Never throws.
BuildOutcome WriteDrawnPlayList(const BuildRequest& request, DrawnPlayList& drawn,
                                BuildProgress* progress = nullptr);

// The tracks a draw took, in the order drawn, with what it knows of them, until they are
// written. Lines may be removed meanwhile. Movable; it holds the track list it drew from.
class DrawnPlayList {
public:
    DrawnPlayList();
    DrawnPlayList(DrawnPlayList&&) noexcept;
    DrawnPlayList& operator=(DrawnPlayList&&) noexcept;
    ~DrawnPlayList();

    // Ended is Written while there are tracks to write; any other end is the build's end
    // (stopped, no usable track, the list unreadable ...) and nothing can be written.
    BuildOutcome Outcome;

    bool Ready() const { return Outcome.Ended == BuildOutcome::End::Written && Count() > 0; }
    size_t Count() const;
    std::string_view Path(size_t index) const;

    // Measures the playing time of every track (and by size what each takes), for a look at
    // them before they are written; the write reuses what was measured. False when stopped.
    bool Measure(const std::atomic<bool>& stop);
    bool Measured() const;
    // After Measure: the playing time in milliseconds (0 when unknown) and, by size, the bytes
    // a track counts with.
    int64_t LengthMs(size_t index) const;
    int64_t Bytes(size_t index) const;

    // Takes the lines out (indices into the order drawn); the totals follow. The list written
    // is then the user's choice: what the draw fell short of no longer counts.
    void Remove(std::vector<size_t> indices);

    // What the build job keeps between the draw and the write.
    struct State;

private:
    friend DrawnPlayList DrawPlayList(const BuildRequest&, BuildProgress*);
    friend BuildOutcome WriteDrawnPlayList(const BuildRequest&, DrawnPlayList&, BuildProgress*);
    std::unique_ptr<State> state_;
};

// Runs the whole build on the calling thread: the draw, then the write. progress may be
// null. Never throws.
BuildOutcome RunBuild(const BuildRequest& request, BuildProgress* progress = nullptr);
