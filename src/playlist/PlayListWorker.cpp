#include "playlist/PlayListWorker.h"

#include <exception>
#include <utility>
#include <vector>

#include "files/TextLines.h"
#include "draw/PlayListBuilder.h"

namespace {

// Thrown while the play list's track information is read, when the user stops the build.
struct BuildStopped {};

}  // namespace

PlayListWorker::PlayListWorker(Job job, QObject* parent) : QThread(parent), job_(std::move(job)) {}

PlayListWorker::~PlayListWorker() {
    RequestStop();
    wait();
}

void PlayListWorker::run() {
    try {
        Build();
    } catch (const BuildStopped&) {
        outcome_.Written = false;
    } catch (const std::exception& error) {
        outcome_.Error = error.what();
    } catch (...) {
        outcome_.Error = "Unknown error";
    }
}

void PlayListWorker::Build() {
    std::vector<std::string> entries;
    LoadLinesFromFile(job_.TrackListFile, entries);
    entriesTotal_ = int64_t(entries.size());
    PlayListBuilder builder(job_.Seed);
    DrawFiles drawFiles(job_.TrackListFile, job_.Draw);
    drawFiles.Prepare(builder);
    // A time build measures every track it takes; the play list's track information reuses
    // those lengths.
    LengthMemory lengths(builder.TrackLength);
    builder.TrackLength = [&lengths](const std::string& path) { return lengths(path); };
    builder.Progress = [this](int64_t position, bool) { position_ = position; };
    builder.Checked = [this](int64_t checked) {
        entriesChecked_ = checked;
        return !stopRequested_;
    };
    BuildResult result = job_.ByCount ? builder.BuildByCount(std::move(entries), job_.Target)
                                      : builder.BuildByTime(std::move(entries), job_.Target);
    outcome_.Tracks = int64_t(result.Tracks.size());
    outcome_.TotalMs = result.TotalMs;
    outcome_.TargetReached = result.TargetReached;
    outcome_.Fitted = result.Fitted;
    if (stopRequested_)
        return;
    // Tags and lengths can take long on a slow drive: a stop ends the reading, and a tag that
    // cannot be read gives the file name (the formats see to that).
    TrackInfoReaders readers;
    readers.Tags = [this, tags = readers.Tags](const std::string& path) {
        if (stopRequested_)
            throw BuildStopped();
        return tags(path);
    };
    readers.Length = [this, &lengths](const std::string& path) {
        if (stopRequested_)
            throw BuildStopped();
        return lengths(path);
    };
    // Replaced atomically: a play list is written whole or not at all.
    WritePlayList(job_.PlayListFile, lengths.Tracks(result.Tracks), job_.Format, readers);
    outcome_.Written = true;
    outcome_.DrawFilesSaved = drawFiles.Finish(result);
}

TrackListCounter::TrackListCounter(std::string file, QObject* parent)
    : QThread(parent), file_(std::move(file)) {}

void TrackListCounter::run() {
    try {
        std::vector<std::string> lines;
        LoadLinesFromFile(file_, lines);
        count_ = int64_t(lines.size());
    } catch (...) {
        count_ = -1;
    }
}
