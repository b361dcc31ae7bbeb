#include "draw/BuildJob.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "draw/PlayListBuilder.h"
#include "draw/SizeDraw.h"
#include "draw/SizeTarget.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "tracklist/TrackList.h"

namespace {

// Thrown while the play list's track information is read, when the user stops the build.
struct BuildStopped {};

// The entries of the track list, each path once; FileError when it cannot be read.
std::vector<std::string> ReadEntries(const std::string& trackListFile) {
    TrackList list;
    list.Load(trackListFile);
    return list.Lines();
}

// "-" is standard output; any other name is written as WriteOutputFile writes.
bool WriteBytes(const std::string& path, const std::string& bytes) {
    if (path == "-")
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
               std::fflush(stdout) == 0;
    return WriteOutputFile(path, bytes);
}

// Reads the tags and lengths the format needs and writes the play list.
void WriteOut(const std::string& playListFile, const PlayListOptions& format,
              const std::vector<PlayListTrack>& tracks, LengthMemory& lengths,
              const std::atomic<bool>& stop) {
    // Tags and lengths can take long on a slow drive: a stop ends the reading, and a tag that
    // cannot be read gives the file name (the formats see to that).
    TrackInfoReaders readers;
    readers.Tags = [&stop, tags = readers.Tags](const std::string& path) {
        if (stop)
            throw BuildStopped();
        return tags(path);
    };
    readers.Length = [&stop, &lengths](const std::string& path) {
        if (stop)
            throw BuildStopped();
        return lengths(path);
    };
    const std::string bytes = FormatPlayList(playListFile, tracks, format, readers);
    if (!WriteBytes(playListFile, bytes))
        throw FileError(FormatFileMessage("Cannot create file %s", playListFile));
}

void Build(const BuildRequest& request, BuildProgress& progress, BuildOutcome& outcome) {
    std::vector<std::string> entries;
    try {
        entries = ReadEntries(request.TrackListFile);
    } catch (const FileError& error) {
        outcome.Ended = BuildOutcome::End::ListUnreadable;
        outcome.Error = error.what();
        return;
    }
    progress.EntriesTotal = int64_t(entries.size());
    PlayListBuilder builder(request.Seed);
    DrawFiles drawFiles(request.TrackListFile, request.Draw);
    outcome.HistoryFile = drawFiles.HistoryPath();
    outcome.CacheFile = drawFiles.CachePath();
    drawFiles.Prepare(builder);
    // A time build measures every track it takes; the play list's track information reuses
    // those lengths.
    LengthMemory lengths(builder.TrackLength);
    builder.TrackLength = [&lengths](const std::string& path) { return lengths(path); };
    // By size the builder measures bytes; the lengths above stay the tracks' playing times.
    int64_t target = request.Target;
    if (request.BySize) {
        try {
            target = PrepareSizeDraw(builder, target, request.SizeFromFree, request.Copy);
        } catch (const FileError& error) {
            outcome.Ended = BuildOutcome::End::CannotWrite;
            outcome.Error = error.what();
            return;
        }
    }
    outcome.Target = target;
    builder.Progress = [&progress](int64_t position, bool) { progress.Position = position; };
    builder.Checked = [&progress](int64_t checked) {
        progress.EntriesChecked = checked;
        return !progress.StopRequested;
    };
    BuildResult result = request.ByCount
                             ? builder.BuildByCount(std::move(entries), request.Target)
                             : builder.BuildByTime(std::move(entries), target);
    outcome.Tracks = int64_t(result.Tracks.size());
    (request.BySize ? outcome.TotalBytes : outcome.TotalMs) = result.TotalMs;
    outcome.TargetReached = result.TargetReached;
    outcome.Fitted = result.Fitted;
    if (progress.StopRequested) {
        outcome.Ended = BuildOutcome::End::Stopped;
        return;
    }
    if (result.Tracks.empty()) {
        // An empty play list helps no one; an old one stays.
        outcome.Ended = BuildOutcome::End::NoUsableTrack;
        return;
    }
    std::vector<PlayListTrack> tracks = lengths.Tracks(result.Tracks);
    PlayListOptions format = request.Format;
    outcome.PlayListFile = request.PlayListFile;
    try {
        if (!request.Copy.Folder.empty()) {
            CopyOutResult copied = CopyOut(request.Copy, tracks, request.PlayListFile,
                                           progress.Copy, progress.StopRequested);
            outcome.Copied = copied.Summary;
            if (copied.Stopped)
                throw BuildStopped();
            outcome.Tracks = int64_t(tracks.size());
            outcome.PlayListFile = copied.PlayListFile;
            format.RelativePaths = true;
        }
        WriteOut(outcome.PlayListFile, format, tracks, lengths, progress.StopRequested);
    } catch (const BuildStopped&) {
        outcome.Ended = BuildOutcome::End::Stopped;
        return;
    } catch (const FileError& error) {
        outcome.Ended = BuildOutcome::End::CannotWrite;
        outcome.Error = error.what();
        return;
    }
    outcome.Ended = BuildOutcome::End::Written;
    outcome.DrawFilesSaved = drawFiles.Finish(result);
}

}  // namespace

bool IsBuildableTarget(const BuildRequest& request) {
    if (request.BySize)
        return request.SizeFromFree ? !request.Copy.Folder.empty() : IsSizeTarget(request.Target);
    return request.ByCount ? IsCountTarget(request.Target) : IsTimeTarget(request.Target);
}

BuildOutcome RunBuild(const BuildRequest& request, BuildProgress* progress) {
    BuildOutcome outcome;
    if (!IsBuildableTarget(request)) {
        outcome.Ended = BuildOutcome::End::BadTarget;
        return outcome;
    }
    BuildProgress ownProgress;
    try {
        Build(request, progress ? *progress : ownProgress, outcome);
    } catch (const std::exception& error) {
        outcome.Ended = BuildOutcome::End::Failed;
        outcome.Error = error.what();
    }
    return outcome;
}
