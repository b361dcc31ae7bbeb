#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "draw/PlayingTime.h"

class TrackListFile;

// Random play lists drawn from a track list: a number of tracks (count mode) or tracks until
// a total playing time is reached (time mode).
//
// The draw: with k entries left, the entry taken is a uniform random index r, 0 <= r < k - 1,
// so every entry but the last can be drawn, and the last one only when it is the only entry
// left. An entry that names no existing file (or, in time mode, a file whose length reads as
// 0) is skipped: it is not written. It is checked once and then leaves the pool, yet it still
// counts as left in the list, so the last line is never drawn while a skipped entry remains.
// A build whose pool holds nothing more that can be drawn stops there and says so
// (BuildResult::TargetReached). Each entry taken out of the pool is replaced by the
// last-but-one entry, and the last one moves up a place: no step shifts the list, and the
// track list's last line stays last.
//
// Entries are bytes and are written exactly as they were read.

struct BuildResult {
    std::vector<std::string> Tracks;  // the entries written, in the order drawn
    // A build over a TrackListFile (BuildRowsByCount, BuildRowsByTime): the rows of the
    // entries written, in the order drawn, in place of Tracks.
    std::vector<uint32_t> Rows;
    int64_t TotalMs = 0;  // time mode: the sum of their lengths; count mode: 0
    // Time mode (BuildRowsByTime, and a draw with options): the length of each entry
    // written, in the order drawn.
    std::vector<int64_t> LengthsMs;
    bool TargetReached = false;  // false when the usable entries ran out first
    // With an exact or never-over fit: whether the total ended within its bounds. When it did
    // not, TotalMs - target says how close the list allowed it to come.
    bool Fitted = false;
};

// How a time build ends.
enum class TimeFit {
    Reach,  // at the first track that reaches the target (the total may pass it by a track)
    Exact,  // within kFitToleranceMs of the target, above or below
    Under,  // at or below the target, as close to it as the list allows
};
inline constexpr int64_t kFitToleranceMs = 1000;

// Which tracks must not follow one another.
enum class Spread { None, Folder, Artist };

// Options of a draw. The default is the plain draw described above, unchanged.
//
// With any option set, the tracks in Recent form a second pool that is drawn from only when
// the first holds nothing more that can be drawn; each pool keeps the draw rule above for
// itself. Spread keeps tracks of the same folder (or of the same artist, an unknown artist
// matching nobody) more than SpreadDistance places apart wherever the list allows: the draw
// prefers tracks of other keys than the last ones taken, and the tracks drawn are then put in
// an order with no two of one key that close wherever they allow it, else with as few such
// pairs as can be (with distance 1 the fewest possible), at random among such orders. A fit
// draws as usual until the time left is about two tracks long, then chooses the last tracks
// (up to three) from a random sample of the pool so that the total fits; when no sample
// allows it, from every track of the pool (see FitChoice), and when none allows it, it takes
// the closest total the samples gave, or, when they gave none, one from a sample of the usable
// tracks of the pool.
//
// InOrder: the entries come in the order in which they are to be drawn (a draw that weighs the
// tracks made it), so each draw takes the next entry of its pool, the last one included, and
// a fit's sample of the pool is the entries next in that order.
struct DrawOptions {
    TimeFit Fit = TimeFit::Reach;
    Spread SpreadBy = Spread::None;
    int SpreadDistance = 1;                  // places: 1 keeps neighbours apart
    std::unordered_set<std::string> Recent;  // tracks of the last play lists
    bool InOrder = false;

    bool IsPlain() const {
        return Fit == TimeFit::Reach && SpreadBy == Spread::None && Recent.empty() && !InOrder;
    }
};

// Uniform random indices from a Mersenne twister. The program seeds it from the clock.
class RandomIndex {
public:
    explicit RandomIndex(uint64_t seed) : engine_(seed) {}
    // A uniform integer r with 0 <= r < bound; 0 when bound is 0.
    uint64_t operator()(uint64_t bound);

private:
    std::mt19937_64 engine_;
};

class PlayListBuilder {
public:
    // Whether a track list entry names an existing regular file.
    using FileExistsFunction = std::function<bool(const std::string& path)>;
    // The playing length in milliseconds, 0 when it cannot be read.
    using TrackLengthFunction = std::function<int64_t(const std::string& path)>;
    // A uniform integer r with 0 <= r < bound (bound >= 1).
    using RandomFunction = std::function<uint64_t(uint64_t bound)>;
    // Called after every track written with the progress so far: tracks written (count mode)
    // or milliseconds gathered (time mode; the last track may carry it past the target).
    // repaintNow asks for an immediate repaint: after the 1st, 11th, 21st ... track in count
    // mode, after every track in time mode.
    using ProgressFunction = std::function<void(int64_t position, bool repaintNow)>;
    // The artist named in the file's tags, "" when unknown (used by Spread::Artist).
    using ArtistFunction = std::function<std::string(const std::string& path)>;
    // Called after every entry checked, written or skipped, with the number checked so far;
    // returning false ends the build there (the user stopped it).
    using CheckedFunction = std::function<bool(int64_t checked)>;
    // Called for each entry the draw skips (no such file, or by time no length), as it meets
    // it, on the thread of the build.
    using SkippedFunction = std::function<void(std::string_view path)>;

    // The real file checks (FileExists) and lengths (GetTrackLength), and a RandomIndex
    // seeded with seed.
    explicit PlayListBuilder(uint64_t seed);

    // Each may be replaced before a build; Progress and Checked may stay empty.
    FileExistsFunction FileExists;
    TrackLengthFunction TrackLength;
    RandomFunction Random;
    ProgressFunction Progress;
    ArtistFunction Artist;  // TagLib's reading of the tags by default

    DrawOptions Options;
    CheckedFunction Checked;
    SkippedFunction Skipped;  // may stay empty

    // Up to count tracks; track lengths are not read.
    BuildResult BuildByCount(std::vector<std::string> entries, int64_t count);
    // Tracks until their total length reaches targetMs: the total is then at least targetMs
    // and exceeds it by less than the length of the last track. targetMs <= 0 writes nothing.
    BuildResult BuildByTime(std::vector<std::string> entries, int64_t targetMs);

    // The draw over a track list read once: the same tracks that BuildByCount and BuildByTime
    // draw from list.Lines(), given as rows of the list in BuildResult::Rows (by time with
    // their lengths in BuildResult::LengthsMs); no string is made for an entry that is not
    // looked at. The entries are looked at ahead on other threads as well: FileExists,
    // TrackLength and Artist are called from several threads at once, and also for entries
    // drawn ahead that the build does not reach (it ended, was stopped, or the draw took
    // another entry first).
    // With rows, the draw is over those rows of the list alone (in the list's order), as it
    // would be over a list of their lines.
    BuildResult BuildRowsByCount(const TrackListFile& list, int64_t count,
                                 std::vector<uint32_t>* rows = nullptr);
    BuildResult BuildRowsByTime(const TrackListFile& list, int64_t targetMs,
                                std::vector<uint32_t>* rows = nullptr);

private:
    friend class OptionDraw;
    // Whether the draw can still reach an entry, after skipped entries left the pool.
    bool CanDraw(size_t poolSize, size_t skipped) const;
    // How many entries of a pool of this size a draw can reach now: all but the last, or with
    // InOrder all (at least 1).
    size_t Drawable(size_t poolSize) const;
    // The plain draws over a pool of any kind of entry; PathOf gives an entry's path.
    template <typename Entry, typename PathOf>
    void PlainByCount(std::vector<Entry>& pool, std::vector<Entry>& taken, int64_t count,
                      PathOf pathOf);
    template <typename Entry, typename PathOf>
    int64_t PlainByTime(std::vector<Entry>& pool, std::vector<Entry>& taken, int64_t targetMs,
                        PathOf pathOf);
    // The plain draws over rows of a list, looked at ahead (see BuildRowsByCount).
    void DrawAhead(std::vector<uint32_t>& pool, size_t wanted, std::vector<uint32_t>& drawn);
    template <typename Wanted, typename Enough, typename Taken>
    BuildResult DrawRowsAhead(const TrackListFile& list, std::vector<uint32_t> pool,
                              const std::function<int64_t(const std::string&)>& look,
                              size_t worthAThread, Wanted wanted, Enough enough, Taken taken);
    // Tells Checked about one more entry checked; false when the build is to end.
    bool GoOn(int64_t& checked);
    // Draws an index of the pool as the draw rule says (the pool is not empty).
    size_t Draw(size_t poolSize);
    // The same from another random source.
    size_t DrawWith(const RandomFunction& random, size_t poolSize) const;
    // A copy of the random source, which draws the numbers it will draw, where it can be
    // copied so (a RandomIndex); nothing for another source (its state may be shared).
    std::optional<RandomFunction> RandomAhead() const;
};

// Takes entry r out of the pool in constant time: the last-but-one entry moves into its
// place and the last entry moves up one, so the last entry stays last.
template <typename Entry>
void RemoveKeepingLastLast(std::vector<Entry>& pool, size_t r) {
    const size_t size = pool.size();
    if (size >= 2 && r < size - 1) {
        if (r < size - 2)
            pool[r] = std::move(pool[size - 2]);
        pool[size - 2] = std::move(pool[size - 1]);
    }
    pool.pop_back();
}
