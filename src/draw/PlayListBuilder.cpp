#include "draw/PlayListBuilder.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <utility>

#include "draw/OptionDraw.h"
#include "files/FileIo.h"
#include "files/UsableCores.h"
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
    if (Options.InOrder)  // the pool is kept in reverse: the next entry is the last one
        return poolSize > 0 ? poolSize - 1 : 0;
    if (poolSize <= 1)
        return 0;
    uint64_t r = Random(poolSize - 1);
    // A random source that breaks its promise must not take us out of the pool.
    return r < poolSize - 1 ? size_t(r) : poolSize - 2;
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
    std::vector<uint32_t> rows;
    rows.reserve(count);
    PreferHugePages(rows.data(), count * sizeof(uint32_t));
    for (size_t row = 0; row < count; ++row)
        rows.push_back(uint32_t(row));
    return rows;
}

// The path of a row, in one string kept for the checks of a build.
auto PathOfRow(const TrackListFile& list, std::string& path) {
    return [&list, &path](uint32_t row) -> const std::string& {
        const std::string_view line = list.Line(row);
        path.assign(line.data(), line.size());
        return path;
    };
}

// Checks of entries drawn ahead, on helper threads and on the thread that takes the results:
// each takes the next entry nobody has checked yet. Exists(i) waits for entry i only when a
// helper holds it and there is no other entry left to check meanwhile. The helpers end when
// every entry is checked or when the checks are dropped.
class ChecksAhead {
public:
    ChecksAhead(const TrackListFile& list, const std::vector<uint32_t>& rows,
                const PlayListBuilder::FileExistsFunction& exists, unsigned helpers)
        : list_(list),
          rows_(rows),
          exists_(exists),
          results_(std::make_unique<std::atomic<uint8_t>[]>(rows.size())) {
        for (size_t i = 0; i < rows.size(); ++i)
            results_[i].store(kPending, std::memory_order_relaxed);
        helpers_.reserve(helpers);
        for (unsigned i = 0; i < helpers; ++i)
            helpers_.emplace_back([this] {
                std::string path;
                while (CheckNext(path)) {
                }
            });
    }
    ~ChecksAhead() {
        next_.store(rows_.size());  // nothing more is taken on
        for (std::thread& helper : helpers_)
            helper.join();
    }

    bool Exists(size_t i) {
        uint8_t result = results_[i].load(std::memory_order_acquire);
        while (result == kPending) {
            if (!CheckNext(path_))
                results_[i].wait(kPending, std::memory_order_acquire);
            result = results_[i].load(std::memory_order_acquire);
        }
        return result == kExists;
    }

private:
    static constexpr uint8_t kPending = 0, kExists = 1, kMissing = 2;

    // Checks the next entry nobody has taken; false when there is none.
    bool CheckNext(std::string& path) {
        const size_t i = next_.fetch_add(1);
        if (i >= rows_.size())
            return false;
        const std::string_view line = list_.Line(rows_[i]);
        path.assign(line.data(), line.size());
        results_[i].store(exists_(path) ? kExists : kMissing, std::memory_order_release);
        results_[i].notify_all();
        return true;
    }

    const TrackListFile& list_;
    const std::vector<uint32_t>& rows_;
    const PlayListBuilder::FileExistsFunction& exists_;
    std::unique_ptr<std::atomic<uint8_t>[]> results_;
    std::atomic<size_t> next_{0};
    std::string path_;
    std::vector<std::thread> helpers_;
};

// Helper threads for the checks of a number of entries drawn ahead: one a core beside this
// one, and at least three, so that a slow drive has several checks to answer at once; none for
// a few entries, where starting a thread costs more than it saves.
unsigned CheckHelpersFor(size_t entries) {
    constexpr size_t kEntriesWorthAThread = 256;
    constexpr unsigned kLeastHelpers = 3, kMostHelpers = 7;
    const unsigned cores = UsableCores();
    const unsigned helpers = std::clamp(cores - 1, kLeastHelpers, kMostHelpers);
    return unsigned(std::min<size_t>(helpers, entries / kEntriesWorthAThread));
}

}  // namespace

// Which entries the draw takes does not depend on what the checks find: an entry leaves the
// pool whether it is written or skipped. So the entries still wanted are drawn ahead, checked
// on several threads at once (on a big list the checks are most of a build's time), and then
// taken in the order drawn, exactly as one draw after another takes them. Only the list's last
// entry is not drawn ahead: whether it can be drawn depends on the skips before it.
BuildResult PlayListBuilder::BuildRowsByCount(const TrackListFile& list, int64_t count,
                                              std::vector<uint32_t>* rows) {
    constexpr size_t kMostAhead = size_t(1) << 16;
    BuildResult result;
    std::vector<uint32_t> pool = rows ? std::move(*rows) : AllRows(list.Count());
    std::vector<uint32_t>& taken = result.Rows;
    taken.reserve(size_t(std::clamp<int64_t>(count, 0, int64_t(pool.size()))));
    std::vector<uint32_t> drawn;
    size_t skipped = 0;
    int64_t checked = 0;
    bool goOn = true;
    while (goOn && int64_t(taken.size()) < count && CanDraw(pool.size(), skipped)) {
        const size_t wanted = size_t(std::min<int64_t>(count - int64_t(taken.size()), kMostAhead));
        drawn.clear();
        while (drawn.size() < wanted && pool.size() > 1) {
            const size_t r = Draw(pool.size());
            drawn.push_back(pool[r]);
            RemoveKeepingLastLast(pool, r);
        }
        if (drawn.empty()) {  // the last entry, which CanDraw allows now
            drawn.push_back(pool.back());
            pool.pop_back();
        }
        ChecksAhead checks(list, drawn, FileExists, CheckHelpersFor(drawn.size()));
        for (size_t i = 0; i < drawn.size() && goOn; ++i) {
            if (checks.Exists(i)) {
                taken.push_back(drawn[i]);
                const int64_t written = int64_t(taken.size());
                if (Progress)
                    Progress(written, (written - 1) % 10 == 0);
            } else {
                ++skipped;
                if (Skipped)
                    Skipped(list.Line(drawn[i]));
            }
            goOn = GoOn(checked);
        }
    }
    result.TargetReached = int64_t(taken.size()) >= count;
    return result;
}

BuildResult PlayListBuilder::BuildRowsByTime(const TrackListFile& list, int64_t targetMs,
                                             std::vector<uint32_t>* rows) {
    BuildResult result;
    std::vector<uint32_t> pool = rows ? std::move(*rows) : AllRows(list.Count());
    std::string path;
    result.TotalMs = PlainByTime(pool, result.Rows, targetMs, PathOfRow(list, path));
    result.TargetReached = result.TotalMs >= targetMs;
    return result;
}
