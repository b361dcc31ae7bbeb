#include "draw/PlayListBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "draw/LooksAhead.h"
#include "draw/OptionDraw.h"
#include "files/FileIo.h"
#include "tracklist/TrackListFile.h"
#include "tracks/TrackLength.h"
#include "tracks/TrackTags.h"

uint64_t RandomIndex::operator()(uint64_t bound) {
    if (bound == 0)
        return 0;
    return std::uniform_int_distribution<uint64_t>(0, bound - 1)(engine_);
}

PlayListBuilder::PlayListBuilder(uint64_t seed)
    : FileExists([](const std::string& path) { return ::FileExists(path); }),
      TrackLength([](const std::string& path) { return GetTrackLength(path); }),
      Random(RandomIndex(seed)),
      Artist([](const std::string& path) { return ReadArtist(path); }) {}

// Skipped entries stay in the track list as far as the draw is concerned: the last line can
// be drawn only once it is the only entry left, so while a skipped entry remains it cannot.
bool PlayListBuilder::CanDraw(size_t poolSize, size_t skipped) const {
    if (Options.InOrder)
        return poolSize > 0;
    return poolSize > 1 || (poolSize == 1 && skipped == 0);
}

size_t PlayListBuilder::Drawable(size_t poolSize) const {
    if (Options.InOrder)
        return std::max<size_t>(poolSize, 1);
    return poolSize > 1 ? poolSize - 1 : 1;
}

bool PlayListBuilder::GoOn(int64_t& checked) {
    ++checked;
    return !Checked || Checked(checked);
}

size_t PlayListBuilder::Draw(size_t poolSize) {
    return DrawWith(Random, poolSize);
}

size_t PlayListBuilder::DrawWith(const RandomFunction& random, size_t poolSize) const {
    if (Options.InOrder)  // the pool is kept in reverse: the next entry is the last one
        return poolSize > 0 ? poolSize - 1 : 0;
    if (poolSize <= 1)
        return 0;
    uint64_t r = random(poolSize - 1);
    // A random source that breaks its promise must not take us out of the pool.
    return r < poolSize - 1 ? size_t(r) : poolSize - 2;
}

std::optional<PlayListBuilder::RandomFunction> PlayListBuilder::RandomAhead() const {
    if (const RandomIndex* own = Random.target<RandomIndex>())
        return RandomFunction(*own);
    if (Options.InOrder)
        return RandomFunction([](uint64_t) -> uint64_t { return 0; });  // never asked
    return std::nullopt;
}

template <typename Entry, typename PathOf>
void PlayListBuilder::PlainByCount(std::vector<Entry>& pool, std::vector<Entry>& taken,
                                   int64_t count, PathOf pathOf) {
    taken.reserve(size_t(std::clamp<int64_t>(count, 0, int64_t(pool.size()))));
    size_t skipped = 0;
    int64_t checked = 0;
    bool goOn = true;
    while (goOn && int64_t(taken.size()) < count && CanDraw(pool.size(), skipped)) {
        size_t r = Draw(pool.size());
        if (FileExists(pathOf(pool[r]))) {
            taken.push_back(std::move(pool[r]));
            int64_t written = int64_t(taken.size());
            if (Progress)
                Progress(written, (written - 1) % 10 == 0);
        } else {
            ++skipped;
            if (Skipped)
                Skipped(pathOf(pool[r]));
        }
        RemoveKeepingLastLast(pool, r);
        goOn = GoOn(checked);
    }
}

// Returns the total length of the tracks taken.
template <typename Entry, typename PathOf>
int64_t PlayListBuilder::PlainByTime(std::vector<Entry>& pool, std::vector<Entry>& taken,
                                     int64_t targetMs, PathOf pathOf) {
    int64_t totalMs = 0;
    size_t skipped = 0;
    int64_t checked = 0;
    bool goOn = true;
    while (goOn && totalMs < targetMs && CanDraw(pool.size(), skipped)) {
        size_t r = Draw(pool.size());
        const std::string& path = pathOf(pool[r]);
        int64_t length = FileExists(path) ? TrackLength(path) : 0;
        if (length > 0) {
            totalMs = length > INT64_MAX - totalMs ? INT64_MAX : totalMs + length;
            taken.push_back(std::move(pool[r]));
            if (Progress)
                Progress(totalMs, true);
        } else {
            ++skipped;
            if (Skipped)
                Skipped(path);
        }
        RemoveKeepingLastLast(pool, r);
        goOn = GoOn(checked);
    }
    return totalMs;
}

BuildResult PlayListBuilder::BuildByCount(std::vector<std::string> entries, int64_t count) {
    if (!Options.IsPlain())
        return OptionDraw(*this, std::move(entries)).ByCount(count);
    BuildResult result;
    PlainByCount(entries, result.Tracks, count,
                 [](const std::string& path) -> const std::string& { return path; });
    result.TargetReached = int64_t(result.Tracks.size()) >= count;
    return result;
}

BuildResult PlayListBuilder::BuildByTime(std::vector<std::string> entries, int64_t targetMs) {
    if (!Options.IsPlain())
        return OptionDraw(*this, std::move(entries)).ByTime(targetMs);
    BuildResult result;
    result.TotalMs =
        PlainByTime(entries, result.Tracks, targetMs,
                    [](const std::string& path) -> const std::string& { return path; });
    result.TargetReached = result.TotalMs >= targetMs;
    return result;
}

namespace {

// The rows 0 .. count - 1 of a list: the pool of a draw over it.
std::vector<uint32_t> AllRows(size_t count) {
    std::vector<uint32_t> rows(count);
    for (size_t row = 0; row < count; ++row)
        rows[row] = uint32_t(row);
    return rows;
}

// What an entry counts with when the draw meets it: a track is taken when it is above 0.
using LookFunction = std::function<int64_t(const std::string& path)>;

}  // namespace

// Draws up to wanted entries of the pool as one draw after another takes them, the last
// entry left aside (whether it can be drawn depends on the skips before it). The random
// numbers of a few draws are drawn first, so that their entries are fetched from memory
// together.
void PlayListBuilder::DrawAhead(std::vector<uint32_t>& pool, size_t wanted,
                                std::vector<uint32_t>& drawn) {
    constexpr size_t kAtOnce = 16;
    drawn.clear();
    while (drawn.size() < wanted && pool.size() > 1) {
        const size_t count = std::min({kAtOnce, wanted - drawn.size(), pool.size() - 1});
        size_t picks[kAtOnce];
        for (size_t i = 0; i < count; ++i) {
            picks[i] = Draw(pool.size() - i);
            __builtin_prefetch(pool.data() + picks[i]);
        }
        for (size_t i = 0; i < count; ++i) {
            drawn.push_back(pool[picks[i]]);
            RemoveKeepingLastLast(pool, picks[i]);
        }
    }
}

// Which entries the draw takes does not depend on what it finds: an entry leaves the pool
// whether it is written or skipped. So the entries the build may still want are drawn ahead,
// looked at on several threads at once (on a big list the checks are most of a build's time),
// and then taken in the order drawn, exactly as one draw after another takes them, until the
// build has what it wants. wanted(result, checked) says how many to draw ahead, enough(result)
// whether the build has what it wants, taken(result, value) notes an entry written.
template <typename Wanted, typename Enough, typename Taken>
BuildResult PlayListBuilder::DrawRowsAhead(const TrackListFile& list, std::vector<uint32_t> pool,
                                           const std::function<int64_t(const std::string&)>& look,
                                           size_t worthAThread, Wanted wanted, Enough enough,
                                           Taken taken) {
    BuildResult result;
    std::vector<uint32_t> drawn;
    size_t skipped = 0;
    int64_t checked = 0;
    bool goOn = true;
    while (goOn && !enough(result) && CanDraw(pool.size(), skipped)) {
        DrawAhead(pool, wanted(result, checked), drawn);
        if (drawn.empty()) {  // the last entry, which CanDraw allows now
            drawn.push_back(pool.back());
            pool.pop_back();
        }
        LooksAhead<int64_t> looks(
            drawn.size(),
            [&](size_t first, size_t count, int64_t* values) {
                std::string path;
                list.ForEachLine(drawn.data() + first, count, [&](size_t i, std::string_view line) {
                    path.assign(line.data(), line.size());
                    values[i] = std::max<int64_t>(0, look(path));
                });
            },
            LookHelpersFor(drawn.size(), worthAThread));
        for (size_t i = 0; i < drawn.size() && goOn && !enough(result); ++i) {
            if (const int64_t value = looks.At(i); value > 0) {
                result.Rows.push_back(drawn[i]);
                taken(result, value);
            } else {
                ++skipped;
                if (Skipped)
                    Skipped(list.Line(drawn[i]));
            }
            goOn = GoOn(checked);
        }
    }
    return result;
}

BuildResult PlayListBuilder::BuildRowsByCount(const TrackListFile& list, int64_t count,
                                              std::vector<uint32_t>* rows) {
    if (!Options.IsPlain())
        return OptionDraw(*this, list, rows ? std::move(*rows) : AllRows(list.Count()))
            .ByCount(count);
    constexpr size_t kMostAhead = size_t(1) << 16;
    constexpr size_t kChecksWorthAThread = 256;
    const LookFunction exists = [this](const std::string& path) -> int64_t {
        return FileExists(path) ? 1 : 0;
    };
    BuildResult result = DrawRowsAhead(
        list, rows ? std::move(*rows) : AllRows(list.Count()), exists, kChecksWorthAThread,
        [count](const BuildResult& sofar, int64_t) {
            return size_t(std::min<int64_t>(count - int64_t(sofar.Rows.size()), kMostAhead));
        },
        [count](const BuildResult& sofar) { return int64_t(sofar.Rows.size()) >= count; },
        [this](const BuildResult& sofar, int64_t) {
            const int64_t written = int64_t(sofar.Rows.size());
            if (Progress)
                Progress(written, (written - 1) % 10 == 0);
        });
    result.TargetReached = int64_t(result.Rows.size()) >= count;
    return result;
}

// A time build measures the tracks drawn ahead as a count build checks them: as many as the
// time left takes at the mean length measured so far (four minutes before any), with as many
// more as were skipped so far and an eighth to spare, so that few are measured in vain.
BuildResult PlayListBuilder::BuildRowsByTime(const TrackListFile& list, int64_t targetMs,
                                             std::vector<uint32_t>* rows) {
    if (!Options.IsPlain())
        return OptionDraw(*this, list, rows ? std::move(*rows) : AllRows(list.Count()))
            .ByTime(targetMs);
    constexpr size_t kMostAhead = size_t(1) << 14;
    constexpr size_t kLengthsWorthAThread = 16;
    constexpr double kAssumedMeanMs = 240'000;
    const LookFunction length = [this](const std::string& path) -> int64_t {
        return FileExists(path) ? TrackLength(path) : 0;
    };
    BuildResult result = DrawRowsAhead(
        list, rows ? std::move(*rows) : AllRows(list.Count()), length, kLengthsWorthAThread,
        [targetMs](const BuildResult& sofar, int64_t checked) {
            const double taken = double(sofar.Rows.size());
            const double mean = taken > 0 ? double(sofar.TotalMs) / taken : kAssumedMeanMs;
            const double usable = (taken + 1) / (double(checked) + 1);
            const double left = double(targetMs - sofar.TotalMs) / mean / usable;
            return size_t(std::clamp(left + left / 8 + 1, 1.0, double(kMostAhead)));
        },
        [targetMs](const BuildResult& sofar) { return sofar.TotalMs >= targetMs; },
        [this](BuildResult& sofar, int64_t length) {
            sofar.LengthsMs.push_back(length);
            sofar.TotalMs = length > INT64_MAX - sofar.TotalMs ? INT64_MAX : sofar.TotalMs + length;
            if (Progress)
                Progress(sofar.TotalMs, true);
        });
    result.TargetReached = result.TotalMs >= targetMs;
    return result;
}
