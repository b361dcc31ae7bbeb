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
#include "tracklist/TrackListFile.h"

namespace {

// Thrown while the play list's track information is read, when the user stops the build.
struct BuildStopped {};

// The paths of rows of the list.
std::vector<std::string> PathsOf(const TrackListFile& list, const std::vector<uint32_t>& rows) {
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (uint32_t row : rows)
        paths.emplace_back(list.Line(row));
    return paths;
}

// A plain M3U play list of rows of the list: each path as the list holds it, CR LF.
std::string M3uOf(const TrackListFile& list, const std::vector<uint32_t>& rows) {
    size_t size = 0;
    for (uint32_t row : rows)
        size += list.Line(row).size() + 2;
    std::string text;
    text.reserve(size);
    PreferHugePages(text.data(), size);
    for (uint32_t row : rows)
        (text += list.Line(row)) += "\r\n";
    return text;
}

using Writer = std::function<bool(std::string_view bytes)>;

// To writeTo when there is one; else "-" is standard output and any other name is written as
// WriteOutputFile writes.
bool WriteBytes(const std::string& path, const std::string& bytes, const Writer& writeTo) {
    if (writeTo)
        return writeTo(bytes);
    if (path == "-")
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
               std::fflush(stdout) == 0;
    return WriteOutputFile(path, bytes);
}

// Reads the tags and lengths the format needs and writes the play list.
void WriteOut(const std::string& playListFile, const PlayListOptions& format,
              const std::vector<PlayListTrack>& tracks, LengthMemory& lengths,
              const std::atomic<bool>& stop, const Writer& writeTo = {}) {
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
    if (!WriteBytes(playListFile, bytes, writeTo))
        throw FileError(FormatFileMessage("Cannot create file %s", playListFile));
}

// The draw: over the rows of the list read once for the plain draw, over a string per entry
// for the draw options (and the draw by size, which fits under its target).
BuildResult Draw(const BuildRequest& request, PlayListBuilder& builder, const TrackListFile& list,
                 int64_t target) {
    if (builder.Options.IsPlain())
        return request.ByCount ? builder.BuildRowsByCount(list, target)
                               : builder.BuildRowsByTime(list, target);
    return request.ByCount ? builder.BuildByCount(list.Lines(), target)
                           : builder.BuildByTime(list.Lines(), target);
}

// Writes the play list of the tracks drawn (their paths in result.Tracks then, for the
// history). A plain M3U play list is the paths as the list holds them, so it is written from
// the list's bytes without reading a file.
void WritePlayList(const BuildRequest& request, const TrackListFile& list, BuildResult& result,
                   LengthMemory& lengths, const std::atomic<bool>& stop) {
    if (!result.Rows.empty() && request.Format.Format == PlayListFormat::M3u &&
        !request.Format.RelativePaths) {
        if (!WriteBytes(request.PlayListFile, M3uOf(list, result.Rows), request.WriteTo))
            throw FileError(FormatFileMessage("Cannot create file %s", request.PlayListFile));
        if (request.Draw.FreshLists > 0)
            result.Tracks = PathsOf(list, result.Rows);
        return;
    }
    if (!result.Rows.empty())
        result.Tracks = PathsOf(list, result.Rows);
    WriteOut(request.PlayListFile, request.Format, lengths.Tracks(result.Tracks), lengths, stop,
             request.WriteTo);
}

void Build(const BuildRequest& request, BuildProgress& progress, BuildOutcome& outcome) {
    TrackListFile list;
    try {
        const bool read = request.TrackListStream
                              ? list.LoadFrom(request.TrackListStream, request.TrackListFile,
                                              &progress.StopRequested)
                              : list.Load(request.TrackListFile, &progress.StopRequested);
        if (!read) {
            outcome.Ended = BuildOutcome::End::Stopped;
            return;
        }
    } catch (const FileError& error) {
        outcome.Ended = BuildOutcome::End::ListUnreadable;
        outcome.Error = error.what();
        return;
    }
    progress.EntriesTotal = int64_t(list.Count());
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
    builder.Skipped = request.Skipped;
    builder.Checked = [&progress](int64_t checked) {
        progress.EntriesChecked = checked;
        return !progress.StopRequested;
    };
    BuildResult result = Draw(request, builder, list, target);
    outcome.Tracks = int64_t(result.Tracks.size() + result.Rows.size());
    (request.BySize ? outcome.TotalBytes : outcome.TotalMs) = result.TotalMs;
    outcome.TargetReached = result.TargetReached;
    outcome.Fitted = result.Fitted;
    if (progress.StopRequested) {
        outcome.Ended = BuildOutcome::End::Stopped;
        return;
    }
    if (outcome.Tracks == 0) {
        // An empty play list helps no one; an old one stays.
        outcome.Ended = BuildOutcome::End::NoUsableTrack;
        return;
    }
    outcome.PlayListFile = request.PlayListFile;
    try {
        if (request.Copy.Folder.empty()) {
            WritePlayList(request, list, result, lengths, progress.StopRequested);
        } else {
            if (!result.Rows.empty())
                result.Tracks = PathsOf(list, result.Rows);
            std::vector<PlayListTrack> tracks = lengths.Tracks(result.Tracks);
            CopyOutResult copied = CopyOut(request.Copy, tracks, request.PlayListFile,
                                           progress.Copy, progress.StopRequested);
            outcome.Copied = copied.Summary;
            if (copied.Stopped)
                throw BuildStopped();
            outcome.Tracks = int64_t(tracks.size());
            outcome.PlayListFile = copied.PlayListFile;
            PlayListOptions format = request.Format;
            format.RelativePaths = true;
            WriteOut(outcome.PlayListFile, format, tracks, lengths, progress.StopRequested);
        }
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
        // Absolute before use, so that nothing built from it depends on the current folder.
        BuildRequest absolute = request;
        absolute.TrackListFile = MakeAbsolute(request.TrackListFile);
        Build(absolute, progress ? *progress : ownProgress, outcome);
    } catch (const std::exception& error) {
        outcome.Ended = BuildOutcome::End::Failed;
        outcome.Error = error.what();
    }
    return outcome;
}
