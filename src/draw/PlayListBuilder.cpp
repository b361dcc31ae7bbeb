#include "draw/PlayListBuilder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "files/FileIo.h"
#include "files/TextLines.h"
#include "draw/OptionDraw.h"
#include "tracks/TrackLength.h"
#include "tracks/TrackTags.h"

uint64_t RandomIndex::operator()(uint64_t bound) {
    if (bound == 0)
        return 0;
    return std::uniform_int_distribution<uint64_t>(0, bound - 1)(engine_);
}

void RemoveKeepingLastLast(std::vector<std::string>& pool, size_t r) {
    size_t size = pool.size();
    if (size >= 2 && r < size - 1) {
        if (r < size - 2)
            pool[r] = std::move(pool[size - 2]);
        pool[size - 2] = std::move(pool[size - 1]);
    }
    pool.pop_back();
}

PlayListBuilder::PlayListBuilder(uint64_t seed)
    : FileExists([](const std::string& path) { return ::FileExists(path); }),
      TrackLength([](const std::string& path) { return GetTrackLength(path); }),
      Random(RandomIndex(seed)),
      Artist([](const std::string& path) { return ReadArtist(path); }) {}

// Skipped entries stay in the track list as far as the draw is concerned: the last line can
// be drawn only once it is the only entry left, so while a skipped entry remains it cannot.
bool PlayListBuilder::CanDraw(const std::vector<std::string>& pool, size_t skipped) {
    return pool.size() > 1 || (pool.size() == 1 && skipped == 0);
}

bool PlayListBuilder::GoOn(int64_t& checked) {
    ++checked;
    return !Checked || Checked(checked);
}

size_t PlayListBuilder::Draw(size_t poolSize) {
    if (poolSize <= 1)
        return 0;
    uint64_t r = Random(poolSize - 1);
    // A random source that breaks its promise must not take us out of the pool.
    return r < poolSize - 1 ? size_t(r) : poolSize - 2;
}

BuildResult PlayListBuilder::BuildByCount(std::vector<std::string> entries, int64_t count) {
    if (!Options.IsPlain())
        return OptionDraw(*this, std::move(entries)).ByCount(count);
    BuildResult result;
    result.Tracks.reserve(size_t(std::clamp<int64_t>(count, 0, int64_t(entries.size()))));
    size_t skipped = 0;
    int64_t checked = 0;
    bool goOn = true;
    while (goOn && int64_t(result.Tracks.size()) < count && CanDraw(entries, skipped)) {
        size_t r = Draw(entries.size());
        if (FileExists(entries[r])) {
            result.Tracks.push_back(std::move(entries[r]));
            int64_t written = int64_t(result.Tracks.size());
            if (Progress)
                Progress(written, (written - 1) % 10 == 0);
        } else {
            ++skipped;
        }
        RemoveKeepingLastLast(entries, r);
        goOn = GoOn(checked);
    }
    result.TargetReached = int64_t(result.Tracks.size()) >= count;
    return result;
}

BuildResult PlayListBuilder::BuildByTime(std::vector<std::string> entries, int64_t targetMs) {
    if (!Options.IsPlain())
        return OptionDraw(*this, std::move(entries)).ByTime(targetMs);
    BuildResult result;
    size_t skipped = 0;
    int64_t checked = 0;
    bool goOn = true;
    while (goOn && result.TotalMs < targetMs && CanDraw(entries, skipped)) {
        size_t r = Draw(entries.size());
        int64_t length = FileExists(entries[r]) ? TrackLength(entries[r]) : 0;
        if (length > 0) {
            result.TotalMs =
                length > INT64_MAX - result.TotalMs ? INT64_MAX : result.TotalMs + length;
            result.Tracks.push_back(std::move(entries[r]));
            if (Progress)
                Progress(result.TotalMs, true);
        } else {
            ++skipped;
        }
        RemoveKeepingLastLast(entries, r);
        goOn = GoOn(checked);
    }
    result.TargetReached = result.TotalMs >= targetMs;
    return result;
}

void SavePlayList(const std::string& path, const std::vector<std::string>& tracks) {
    SaveLinesToFile(path, tracks);
}
