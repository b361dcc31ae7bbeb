#include "draw/BuildJob.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "draw/IndexedDraw.h"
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
    list.ForEachLine(rows.data(), rows.size(),
                     [&](size_t, std::string_view line) { paths.emplace_back(line); });
    return paths;
}

// A plain M3U play list of rows of the list: each path as the list holds it, CR LF. Room is
// made for lines as long as the list's on average, which is seldom outgrown by much.
std::string M3uOf(const TrackListFile& list, const std::vector<uint32_t>& rows) {
    std::string text;
    text.reserve(rows.size() * (list.FileBytes() / std::max<size_t>(1, list.Count()) + 2));
    list.ForEachLine(rows.data(), rows.size(),
                     [&](size_t, std::string_view line) { (text += line) += "\r\n"; });
    return text;
}

using Writer = std::function<bool(std::string_view bytes)>;

// To writeTo when there is one; else "-" is standard output and any other name is written as
// WriteOutputFile writes.
bool WriteBytes(const std::string& path, const std::string& bytes, const Writer& writeTo) {
    if (writeTo)
        return writeTo(bytes);
    if (path == "-")
        return WriteToStandardOutput(bytes);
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
        throw FileError(FileMessageId::CannotCreateFile, playListFile);
}

// The draw, over the rows of the list read once: no string is made for an entry the draw does
// not look at. By time it gives the lengths of the tracks it takes.
BuildResult Draw(const BuildRequest& request, PlayListBuilder& builder, const TrackListFile& list,
                 int64_t target) {
    return request.ByCount ? builder.BuildRowsByCount(list, target)
                           : builder.BuildRowsByTime(list, target);
}

void Fail(BuildOutcome& outcome, BuildOutcome::End end, std::string english, FileMessage message) {
    outcome.Ended = end;
    outcome.Error = std::move(english);
    outcome.ErrorMessage = std::move(message);
}

void Fail(BuildOutcome& outcome, BuildOutcome::End end, const FileError& error) {
    Fail(outcome, end, error.what(), error.Message());
}

void Fail(BuildOutcome& outcome, BuildOutcome::End end, const std::string& message) {
    Fail(outcome, end, message, FileMessage{FileMessageId::Text, {message}, 0});
}

}  // namespace

struct DrawnPlayList::State {
    TrackListFile List;
    std::unique_ptr<DrawFiles> Files;
    LengthMemory Lengths;
    std::mutex LengthsLock;  // a draw may measure on several threads
    // By size: what a track counts with (its bytes, or the space it takes on the copy drive).
    std::function<int64_t(const std::string&)> SizeOf;
    BuildResult Result;
    bool BySize = false;
    bool Measured = false;
    // A draw from the track index, and the time of the build for it.
    std::unique_ptr<IndexedDraw> Indexed;
    int64_t Now = 0;
    std::vector<int64_t> LengthsMs;  // after Measure, in the order drawn
    std::vector<int64_t> Sizes;

    std::string PathAt(size_t index) const {
        return Result.Rows.empty() ? Result.Tracks[index]
                                   : std::string(List.Line(Result.Rows[index]));
    }
    // Whether the draw gave the playing time of each track it took (a time build over rows).
    bool LengthsDrawn() const {
        return !BySize && !Result.LengthsMs.empty() &&
               Result.LengthsMs.size() == std::max(Result.Rows.size(), Result.Tracks.size());
    }
    int64_t LengthAt(size_t index) {
        return LengthsDrawn() ? Result.LengthsMs[index] : Lengths(PathAt(index));
    }
    // The tracks (their paths in Result.Tracks) with the lengths known of them.
    std::vector<PlayListTrack> KnownTracks() const {
        if (!LengthsDrawn())
            return Lengths.Tracks(Result.Tracks);
        std::vector<PlayListTrack> tracks;
        tracks.reserve(Result.Tracks.size());
        for (size_t i = 0; i < Result.Tracks.size(); ++i)
            tracks.push_back({Result.Tracks[i], Result.LengthsMs[i]});
        return tracks;
    }
};

namespace {

// Writes the play list of the tracks drawn (their paths in result.Tracks then, for the
// history). A plain M3U play list is the paths as the list holds them, so it is written from
// the list's bytes without reading a file.
void WritePlayList(const BuildRequest& request, DrawnPlayList::State& state,
                   const std::atomic<bool>& stop) {
    const TrackListFile& list = state.List;
    BuildResult& result = state.Result;
    if (!result.Rows.empty() && request.Format.Format == PlayListFormat::M3u &&
        !request.Format.RelativePaths) {
        if (!WriteBytes(request.PlayListFile, M3uOf(list, result.Rows), request.WriteTo))
            throw FileError(FileMessageId::CannotCreateFile, request.PlayListFile);
        if (request.Draw.FreshLists > 0)
            result.Tracks = PathsOf(list, result.Rows);
        return;
    }
    if (!result.Rows.empty())
        result.Tracks = PathsOf(list, result.Rows);
    WriteOut(request.PlayListFile, request.Format, state.KnownTracks(), state.Lengths, stop,
             request.WriteTo);
}

// The draw of the filter and the draw modes (IndexedDraw.h); false, with the outcome said,
// when it was stopped or cannot be made.
bool DrawFromIndex(const BuildRequest& request, PlayListBuilder& builder,
                   DrawnPlayList::State& state, BuildProgress& progress, int64_t target,
                   BuildOutcome& outcome) {
    state.Indexed = std::make_unique<IndexedDraw>(request.Draw, request.TrackListFile,
                                                  request.TrackListStream != nullptr, state.Now);
    try {
        if (!state.Indexed->Prepare(state.List, builder, progress.StopRequested, progress.Index)) {
            outcome.Ended = BuildOutcome::End::Stopped;
            return false;
        }
        state.Result = state.Indexed->Draw(builder, request.ByCount, target);
        return true;
    } catch (const IndexError& error) {
        if (error.Stopped())
            outcome.Ended = BuildOutcome::End::Stopped;
        else
            Fail(outcome, BuildOutcome::End::Failed, error.what(), error.Message());
    } catch (const QueryError& error) {
        Fail(outcome, BuildOutcome::End::Failed, "The query cannot be read: " + error.What);
    }
    return false;
}

// Notes when the tracks written were drawn, wherever the list has an index (for the tracks
// drawn lately); false when it cannot be written.
bool NoteWhenDrawn(const BuildRequest& request, DrawnPlayList::State& state) {
    if (!state.Indexed && !FileExists(TrackIndexPathFor(request.TrackListFile)))
        return true;
    BuildResult& result = state.Result;
    if (result.Tracks.empty() && !result.Rows.empty())
        result.Tracks = PathsOf(state.List, result.Rows);
    return state.Indexed ? state.Indexed->Finish(result.Tracks)
                         : NoteDrawn(request.TrackListFile, result.Tracks, state.Now);
}

}  // namespace

DrawnPlayList::DrawnPlayList() = default;
DrawnPlayList::DrawnPlayList(DrawnPlayList&&) noexcept = default;
DrawnPlayList& DrawnPlayList::operator=(DrawnPlayList&&) noexcept = default;
DrawnPlayList::~DrawnPlayList() = default;

size_t DrawnPlayList::Count() const {
    if (!state_)
        return 0;
    return state_->Result.Rows.empty() ? state_->Result.Tracks.size() : state_->Result.Rows.size();
}

std::string_view DrawnPlayList::Path(size_t index) const {
    return state_->Result.Rows.empty() ? std::string_view(state_->Result.Tracks[index])
                                       : state_->List.Line(state_->Result.Rows[index]);
}

bool DrawnPlayList::Measure(const std::atomic<bool>& stop) {
    if (!state_)
        return true;
    State& state = *state_;
    state.LengthsMs.clear();
    state.Sizes.clear();
    for (size_t i = 0; i < Count(); ++i) {
        if (stop)
            return false;
        state.LengthsMs.push_back(state.LengthAt(i));
        if (state.BySize)
            state.Sizes.push_back(state.SizeOf(state.PathAt(i)));
    }
    state.Measured = true;
    return true;
}

bool DrawnPlayList::Measured() const {
    return state_ && state_->Measured;
}

int64_t DrawnPlayList::LengthMs(size_t index) const {
    return Measured() ? state_->LengthsMs[index] : 0;
}

int64_t DrawnPlayList::Bytes(size_t index) const {
    return Measured() && state_->BySize ? state_->Sizes[index] : 0;
}

namespace {

// Erases the entries at the indices (sorted, each once) in one pass.
template <typename T>
void EraseAt(std::vector<T>& items, const std::vector<size_t>& indices) {
    if (items.empty())
        return;
    size_t next = 0;
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        if (next < indices.size() && indices[next] == i) {
            ++next;
            continue;
        }
        items[kept++] = std::move(items[i]);
    }
    items.resize(kept);
}

}  // namespace

void DrawnPlayList::Remove(std::vector<size_t> indices) {
    if (!state_)
        return;
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::erase_if(indices, [this](size_t index) { return index >= Count(); });
    if (indices.empty())
        return;
    State& state = *state_;
    EraseAt(state.Result.Rows, indices);
    EraseAt(state.Result.Tracks, indices);
    EraseAt(state.Result.LengthsMs, indices);
    EraseAt(state.LengthsMs, indices);
    EraseAt(state.Sizes, indices);
    Outcome.Tracks = int64_t(Count());
    if (state.Measured) {
        int64_t total = 0;
        for (int64_t value : state.BySize ? state.Sizes : state.LengthsMs)
            total += value;
        (state.BySize ? Outcome.TotalBytes : Outcome.TotalMs) = total;
        state.Result.TotalMs = total;
    }
    Outcome.TargetReached = true;
    Outcome.Fitted = true;
    if (Count() == 0)
        Outcome.Ended = BuildOutcome::End::NoUsableTrack;
}

DrawnPlayList DrawPlayList(const BuildRequest& asked, BuildProgress* progressOrNull) {
    DrawnPlayList drawn;
    // Absolute before use, so that nothing built from it depends on the current folder.
    BuildRequest request = asked;
    request.TrackListFile = MakeAbsolute(asked.TrackListFile);
    BuildOutcome& outcome = drawn.Outcome;
    if (!IsBuildableTarget(request)) {
        outcome.Ended = BuildOutcome::End::BadTarget;
        return drawn;
    }
    BuildProgress ownProgress;
    BuildProgress& progress = progressOrNull ? *progressOrNull : ownProgress;
    try {
        drawn.state_ = std::make_unique<DrawnPlayList::State>();
        DrawnPlayList::State& state = *drawn.state_;
        try {
            const bool read =
                request.TrackListStream
                    ? state.List.LoadFrom(request.TrackListStream, request.TrackListFile,
                                          &progress.StopRequested)
                    : state.List.Load(request.TrackListFile, &progress.StopRequested);
            if (!read) {
                outcome.Ended = BuildOutcome::End::Stopped;
                return drawn;
            }
        } catch (const FileError& error) {
            Fail(outcome, BuildOutcome::End::ListUnreadable, error);
            return drawn;
        }
        progress.EntriesTotal = int64_t(state.List.Count());
        PlayListBuilder builder(request.Seed);
        state.Files = std::make_unique<DrawFiles>(request.TrackListFile, request.Draw);
        outcome.HistoryFile = state.Files->HistoryPath();
        outcome.CacheFile = state.Files->CachePath();
        state.Files->Prepare(builder);
        // By time and by size, what the draw measures is 0 for an entry that names no file,
        // so it looks no further: one look at the file, not two. (The draw from the track index
        // looks at the tracks of an album apart from what they measure.) The tracks an earlier
        // fill copied are still left out.
        if (!request.ByCount && !request.Draw.UsesIndex())
            builder.FileExists = [](const std::string&) { return true; };
        LeaveOutEarlierCopies(builder, request.Copy);
        // A time build measures every track it takes; the play list's track information
        // reuses those lengths: the draw over the list's rows gives them, and those the draw
        // from the track index measures are kept as it measures them.
        state.Lengths = LengthMemory(builder.TrackLength);
        if (request.Draw.UsesIndex())
            builder.TrackLength = [&state](const std::string& path) {
                const std::lock_guard<std::mutex> lock(state.LengthsLock);
                return state.Lengths(path);
            };
        // By size the builder measures bytes; the lengths above stay the tracks' playing times.
        int64_t target = request.Target;
        if (request.BySize) {
            try {
                target = PrepareSizeDraw(builder, target, request.SizeFromFree, request.Copy);
            } catch (const FileError& error) {
                Fail(outcome, BuildOutcome::End::CannotWrite, error);
                return drawn;
            }
            state.BySize = true;
            state.SizeOf = builder.TrackLength;
        }
        outcome.Target = target;
        builder.Progress = [&progress](int64_t position, bool) { progress.Position = position; };
        builder.Skipped = request.Skipped;
        builder.Checked = [&progress](int64_t checked) {
            progress.EntriesChecked = checked;
            return !progress.StopRequested;
        };
        state.Now = request.Now ? request.Now
                                : std::chrono::duration_cast<std::chrono::seconds>(
                                      std::chrono::system_clock::now().time_since_epoch())
                                      .count();
        if (!request.Draw.UsesIndex())
            state.Result = Draw(request, builder, state.List, target);
        else if (!DrawFromIndex(request, builder, state, progress, target, outcome))
            return drawn;
        outcome.Tracks = int64_t(state.Result.Tracks.size() + state.Result.Rows.size());
        (request.BySize ? outcome.TotalBytes : outcome.TotalMs) = state.Result.TotalMs;
        outcome.TargetReached = state.Result.TargetReached;
        outcome.Fitted = state.Result.Fitted;
        if (progress.StopRequested)
            outcome.Ended = BuildOutcome::End::Stopped;
        else if (outcome.Tracks == 0)
            // An empty play list helps no one; an old one stays.
            outcome.Ended = BuildOutcome::End::NoUsableTrack;
    } catch (const std::exception& error) {
        Fail(outcome, BuildOutcome::End::Failed, error.what());
    }
    return drawn;
}

namespace {

// Ends a copy cut short: no play list is written, the stick keeps the one it had (without the
// tracks the fill removed, see CopyOut), and its record tells the next fill what is whole.
void EndCopyShort(CopyOutResult& copied, BuildOutcome& outcome) {
    FinishCopy(copied, false);
    outcome.Copied = copied.Summary;
    if (copied.Failed) {
        outcome.Ended = BuildOutcome::End::CannotWrite;
        outcome.Error = copied.Error;
        outcome.ErrorMessage = copied.ErrorMessage;
    } else {
        outcome.Ended = BuildOutcome::End::Stopped;
    }
}

// Copies the tracks out and writes the play list beside them, its paths relative to it, once
// every track is copied.
void CopyAndWrite(const BuildRequest& request, DrawnPlayList::State& state, BuildOutcome& outcome,
                  BuildProgress& progress) {
    using End = BuildOutcome::End;
    BuildResult& result = state.Result;
    if (!result.Rows.empty())
        result.Tracks = PathsOf(state.List, result.Rows);
    std::vector<PlayListTrack> tracks = state.KnownTracks();
    CopyOutResult copied =
        CopyOut(request.Copy, tracks, request.PlayListFile, progress.Copy, progress.StopRequested);
    outcome.Copied = copied.Summary;
    outcome.PlayListFile = copied.PlayListFile;
    if (copied.AskToReplace) {
        outcome.Ended = End::AskToReplace;
        return;
    }
    if (copied.Stopped && !copied.Changed)
        throw BuildStopped();
    outcome.Tracks = int64_t(tracks.size());
    if (copied.Stopped || copied.Failed)
        return EndCopyShort(copied, outcome);
    PlayListOptions format = request.Format;
    format.RelativePaths = true;
    std::optional<FileError> failure;
    try {
        if (!tracks.empty()) {  // an empty play list helps no one
            WriteOut(outcome.PlayListFile, format, tracks, state.Lengths, progress.StopRequested);
            outcome.PlayListWritten = true;
        }
    } catch (const BuildStopped&) {
        copied.Stopped = true;  // while the play list's tags were read: none is written
        return EndCopyShort(copied, outcome);
    } catch (const FileError& error) {
        failure = error;
    }
    FinishCopy(copied, outcome.PlayListWritten);
    outcome.Copied = copied.Summary;
    if (failure)
        Fail(outcome, End::CannotWrite, *failure);
    else
        outcome.Ended = End::Written;
}

}  // namespace

BuildOutcome WriteDrawnPlayList(const BuildRequest& request, DrawnPlayList& drawn,
                                BuildProgress* progressOrNull) {
    BuildOutcome outcome = drawn.Outcome;
    if (!drawn.Ready()) {
        if (outcome.Ended == BuildOutcome::End::Written)
            outcome.Ended = BuildOutcome::End::NoUsableTrack;
        return outcome;
    }
    BuildProgress ownProgress;
    BuildProgress& progress = progressOrNull ? *progressOrNull : ownProgress;
    DrawnPlayList::State& state = *drawn.state_;
    outcome.PlayListFile = request.PlayListFile;
    try {
        if (request.Copy.Folder.empty())
            WritePlayList(request, state, progress.StopRequested);
        else
            CopyAndWrite(request, state, outcome, progress);
        if (outcome.Ended != BuildOutcome::End::Written)
            return outcome;  // a copy stopped, cut short or asking first
    } catch (const BuildStopped&) {
        outcome.Ended = BuildOutcome::End::Stopped;
        return outcome;
    } catch (const FileError& error) {
        Fail(outcome, BuildOutcome::End::CannotWrite, error);
        return outcome;
    } catch (const std::exception& error) {
        Fail(outcome, BuildOutcome::End::Failed, error.what());
        return outcome;
    }
    outcome.Ended = BuildOutcome::End::Written;
    outcome.DrawFilesSaved = state.Files->Finish(state.Result);
    outcome.DrawFilesSaved = NoteWhenDrawn(request, state) && outcome.DrawFilesSaved;
    return outcome;
}

uint64_t ClockSeed() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

bool IsBuildableTarget(const BuildRequest& request) {
    if (request.BySize)
        return request.SizeFromFree ? !request.Copy.Folder.empty() : IsSizeTarget(request.Target);
    return request.ByCount ? IsCountTarget(request.Target) : IsTimeTarget(request.Target);
}

BuildOutcome RunBuild(const BuildRequest& request, BuildProgress* progress) {
    BuildProgress ownProgress;
    BuildProgress& shared = progress ? *progress : ownProgress;
    DrawnPlayList drawn = DrawPlayList(request, &shared);
    if (!drawn.Ready())
        return drawn.Outcome;
    return WriteDrawnPlayList(request, drawn, &shared);
}
