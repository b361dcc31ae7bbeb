// korvalen-cli: the program's search, length measurement and play list building for scripts.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliDocs.h"
#include "cli/CliOptions.h"
#include "cli/CliOutput.h"
#include "cli/CliReport.h"
#include "draw/BuildJob.h"
#include "draw/PlayingTime.h"
#include "draw/SizeTarget.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/ProgramLocations.h"
#include "formats/PlayListFormats.h"
#include "index/IndexFill.h"
#include "index/TrackIndex.h"
#include "scan/FolderScanner.h"
#include "scan/SearchText.h"
#include "scan/TrackListUpdate.h"
#include "tracklist/TrackList.h"
#include "tracks/TrackLength.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
UINT consoleCodePage = 0;

void RestoreConsoleCodePage() {
    SetConsoleOutputCP(consoleCodePage);
}

// Standard output carries bytes as they are: lines end in CR LF once, not in CR CR LF. A console
// shows them in UTF-8, the code page the program's manifest asks for, until the program ends.
void PrepareStandardOutput() {
    _setmode(_fileno(stdout), _O_BINARY);
    consoleCodePage = GetConsoleOutputCP();
    if (consoleCodePage != 0 && consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreConsoleCodePage);
}
#else
void PrepareStandardOutput() {}
#endif

using Clock = std::chrono::steady_clock;

// The program's own track list, found by the program's rules (ProgramLocations.h).
std::string OwnTrackList() {
    return ProgramLocationsFor(ExecutablePath()).DataDir + kTrackListFileName;
}

// The roots that can be read, each other one named on standard error. A root that does not
// exist (a typo, a drive not there) fails the whole scan: none is returned.
std::vector<std::string> ReadableRoots(const std::vector<std::string>& roots) {
    bool missing = false;
    std::vector<std::string> readable;
    std::vector<std::string> unreadable;
    for (const std::string& root : roots) {
        switch (CheckSearchPlace(root)) {
            case FolderAccess::Readable:
                readable.push_back(root);
                break;
            case FolderAccess::Missing:
                Error("no such folder: " + root);
                missing = true;
                break;
            case FolderAccess::Unreadable:
                unreadable.push_back(root);
                break;
        }
    }
    if (missing)
        readable.clear();
    // Folders that exist but cannot be read (a mount for its owner alone) are passed over
    // like such folders below a root, as long as there is another root to search.
    const char* skipped = readable.empty() ? "" : " (skipped)";
    for (const std::string& root : unreadable)
        Error("cannot read folder: " + root + skipped);
    return readable;
}

// The events of a scan that korvalen-cli tells of, and the counts its progress line shows.
struct ScanWatch {
    std::atomic<int64_t> Folders{0};
    std::atomic<int64_t> Found{0};

    FolderScanner::Events Events() {
        FolderScanner::Events events;
        events.FolderUnreadable = [](const std::string& folder) {
            Error("cannot read folder: " + folder);
        };
        events.FolderEntered = [this](const std::string&) { ++Folders; };
        if (Report().Options().Verbose)
            events.PassedOver = [](const std::string& path, FolderScanner::PassedOver why) {
                using Why = FolderScanner::PassedOver;
                Report().PassedOver(std::string(why == Why::Hidden      ? "hidden, passed over: "
                                                : why == Why::LineBreak ? "name holds a line "
                                                                          "break, passed over: "
                                                                        : "walked before: ") +
                                    Printable(path));
            };
        return events;
    }
    std::string Text() const {
        return "searched " + Counted(Folders, "folder", "folders") + ", " +
               Counted(Found, "file", "files") + " found";
    }
};

// --update: merges the walk of roots into the track list and writes it back, or to -o. The
// list is read again for the merge, under its lock, so that what another writer saved during
// the walk stays.
int RunUpdate(const ScanOptions& options, const CommonOptions& common,
              const std::vector<std::string>& roots, ScanWatch& watch) {
    const std::string& listFile = *options.Update;
    const std::string output = options.Output.value_or(listFile);
    int written = kExitOk;
    auto write = [&](const TrackList& list, const TrackListUpdate& update) {
        std::string report = Counted(update.Added, "track", "tracks") + " added, " +
                             std::to_string(update.Removed) + " removed, " +
                             std::to_string(list.Count()) + " in the list";
        if (output == listFile && update.Added == 0 && update.Removed == 0) {
            Report().Summary(report + ", " + listFile + " unchanged");
            return;
        }
        written = WriteOutput(output, list.Text(), common.Ends);
        if (written == kExitOk)
            Report().Summary(report + ", written to " + output);
    };
    try {
        TrackList list;
        list.Load(listFile);  // a list that cannot be read fails before the walk
        ProgressLine progress(Report().ShowsProgress(GoesToTerminal(output)),
                              [&watch] { return watch.Text(); });
        UpdateTrackListFile(listFile, list, roots, options.Kinds, watch.Events(), write);
    } catch (const FileError& error) {
        Error(FileExists(listFile) ? error.what() : "no track list: " + listFile);
        return kExitMissingInput;
    }
    return written;
}

int RunScan(const ScanOptions& options, const CommonOptions& common) {
    const std::vector<std::string> roots = ReadableRoots(options.Roots);
    if (roots.empty())
        return kExitMissingInput;
    ScanWatch watch;
    watch.Folders = int64_t(roots.size());
    if (options.Update)
        return RunUpdate(options, common, roots, watch);
    // The walk meets each folder once, so no path comes twice: the lines need no track list.
    // Standard output gets them as they are found, a block at a time; a file is replaced
    // atomically once the walk has ended.
    const std::string output = options.Output.value_or("-");
    const bool streamed = output == "-";
    // Lines streamed get the stream's line ends at once, the others those of a file.
    const std::string lineEnd(streamed ? LineEndFor(common.Ends) : "\r\n");
    constexpr size_t kBlock = 64 * 1024;
    std::string lines;
    std::atomic<bool> writeFailed{false};
    FolderScanner::Events events = watch.Events();
    events.FileFound = [&](const std::string& path) {
        ++watch.Found;
        (lines += path) += lineEnd;
        if (streamed && lines.size() >= kBlock) {
            if (!WriteToStandardOutput(lines))
                writeFailed = true;  // stops the walk: there is nowhere to put what it finds
            lines.clear();
        }
    };
    {
        ProgressLine progress(Report().ShowsProgress(GoesToTerminal(output)),
                              [&watch] { return watch.Text(); });
        FolderScanner scanner(options.Kinds, std::move(events), &writeFailed);
        scanner.ScanRoots(roots);
    }
    if (streamed && !writeFailed && WriteToStandardOutput(lines))
        return kExitOk;
    if (streamed) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kExitCannotWrite;
    }
    return WriteOutput(output, lines, common.Ends);
}

// Why a file cannot be measured.
std::string UnreadableBecause(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
        case ReadStatus::TooLarge:
            return "";
        case ReadStatus::Missing:
            return "no such file: ";
        case ReadStatus::NotRegular:
            return "not a regular file: ";
        case ReadStatus::Failed:
            break;
    }
    return "cannot read file: ";
}

int RunLength(const LengthOptions& options, const CommonOptions& common) {
    std::atomic<int64_t> measured{0};
    const int64_t files = int64_t(options.Files.size());
    ProgressLine progress(Report().ShowsProgress(GoesToTerminal("-")), [&] {
        return "measured " + std::to_string(measured) + " of " + Counted(files, "file", "files");
    });
    const std::string lineEnd(LineEndFor(common.Ends));
    int exitCode = kExitOk;
    for (const std::string& file : options.Files) {
        // Each file is opened and read once: the measure tells whether it could be read.
        const TrackMeasure measure = MeasureTrack(file);
        if (measure.Status != ReadStatus::Ok) {
            Error(UnreadableBecause(measure.Status) + file);
            exitCode = kExitMissingInput;
        }
        const int64_t length = measure.Ms;
        ++measured;
        if (!WriteToStandardOutput(std::to_string(length) + "\t" + file + lineEnd)) {
            Error(std::string("cannot write to standard output: ") + std::strerror(errno));
            return kExitCannotWrite;
        }
    }
    return exitCode;
}

// "1.3 s under the target", "1:05:00 over the target".
std::string FitMiss(int64_t offMs) {
    // The sign only picks the word at the end; the amount is printed without it. A total of
    // 3,598,700 ms against a target of 3,600,000 gives -1300, so "1.3 s under the target".
    int64_t ms = offMs < 0 ? -offMs : offMs;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", double(ms) / 1000);
    std::string amount = ms < 60'000 ? seconds : FormatPlayingTime(ms);
    return amount + (offMs < 0 ? " under" : " over") + " the target";
}

void ReportCopy(const BuildOutcome& outcome) {
    const CopySummary& copied = outcome.Copied;
    std::string report = "copied " + Counted(copied.Copied, "file", "files") + " (" +
                         FormatSize(copied.Bytes) + "), kept " + std::to_string(copied.Kept) +
                         " already there";
    if (copied.Removed)
        report += ", removed " + std::to_string(copied.Removed) + " of earlier fills";
    if (copied.Renamed)
        report += ", " + std::to_string(copied.Renamed) +
                  " under a new name as a different file held theirs";
    Report().Summary(report);
    if (copied.TooLarge)
        Error(Counted(copied.TooLarge, "file", "files") +
              " of 4 GB or more left out: FAT32 cannot hold them");
    if (copied.LeftOut)
        Error(Counted(copied.LeftOut, "entry", "entries") +
              " left out: " + (copied.LeftOut == 1 ? "it names" : "they name") +
              " no file with data (missing, empty, or not a regular file)");
    if (copied.NotCopied)
        Error(Counted(copied.NotCopied, "track", "tracks") + " not copied; " +
              Counted(copied.OnStick, "track is", "tracks are") + " whole in the folder");
}

// Whether a copy that failed had begun: it then tells what it left.
bool CopyWasUnderWay(const CopySummary& copied) {
    return copied.NotCopied + copied.OnStick + copied.Copied + copied.Removed > 0;
}

// A build that wrote no play list; for a copy, what the stick holds instead.
std::string NoPlayListText(const BuildOutcome& outcome) {
    const CopySummary& copied = outcome.Copied;
    std::string text = "no play list written";
    if (copied.List == StickList::Trimmed)
        text += "; the play list " + copied.ListFile + " on the stick now names only the " +
                Counted(copied.Listed, "track", "tracks") + " left of the last fill";
    else if (copied.List == StickList::AsItWas)
        text += "; the play list " + copied.ListFile + " on the stick was left as it was";
    return text;
}

// Where the track list comes from: "-" is standard input, and a FIFO or a socket (a pipe
// such as <(grep ...)) is read as it comes; a track list file is read by the core.
struct ListSource {
    std::string Name;  // for messages
    std::FILE* Stream = nullptr;
    bool OwnStream = false;
    ~ListSource() {
        if (OwnStream && Stream)
            std::fclose(Stream);
    }
};

bool IsPipe(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
#endif
}

void OpenListSource(const BuildOptions& options, ListSource& source) {
    if (!options.List)
        return;
    source.Name = *options.List == "-" ? "standard input" : *options.List;
    if (*options.List == "-") {
        source.Stream = stdin;
    } else if (IsPipe(*options.List)) {
        source.Stream = std::fopen(options.List->c_str(), "rb");
        source.OwnStream = source.Stream != nullptr;
    }
}

BuildRequest RequestOf(const BuildOptions& options, const ListSource& source) {
    BuildRequest request;
    // The program's own track list, found by the program's rules (ProgramLocations.h); a list
    // from a pipe keeps its history and length cache beside that one.
    const std::string ownList = OwnTrackList();
    request.TrackListFile = options.List && !source.Stream ? *options.List : ownList;
    request.TrackListStream = source.Stream;
    request.PlayListFile = options.Output;
    request.ByCount = options.Count.has_value();
    request.BySize = options.SizeBytes.has_value();
    request.SizeFromFree = options.SizeFromFree;
    request.Target = options.Count    ? *options.Count
                     : options.TimeMs ? *options.TimeMs
                                      : options.SizeBytes.value_or(0);
    if (options.CopyTo) {
        request.Copy.Folder = *options.CopyTo;
        request.Copy.Flat = options.Flat;
        request.Copy.Add = options.Add;
    }
    request.Seed = options.Seed ? *options.Seed : ClockSeed();
    request.Format = {ChooseFormat(options.Output, options.Format), options.RelativePaths};
    request.Draw = options.Draw;
    return request;
}

// The exit code of a build that did not write, after its message.
int Refused(const BuildRequest& request, const BuildOutcome& outcome, const std::string& list) {
    using End = BuildOutcome::End;
    switch (outcome.Ended) {
        case End::NoUsableTrack:
            Error("no usable track in " + list + ": nothing written to " + request.PlayListFile);
            return kExitNoTrack;
        case End::ListUnreadable:
            Error(request.TrackListStream             ? "cannot read the track list from " + list
                  : FileExists(request.TrackListFile) ? outcome.Error
                                                      : "no track list: " + list);
            return kExitMissingInput;
        case End::CannotWrite:
            Error(request.PlayListFile == "-" ? "cannot write to standard output" : outcome.Error);
            // What a copy cut short by a full or pulled drive left there.
            if (!request.Copy.Folder.empty() && CopyWasUnderWay(outcome.Copied)) {
                ReportCopy(outcome);
                Error(NoPlayListText(outcome));
            }
            return kExitCannotWrite;
        case End::BadTarget:
            Error("the target is out of range");
            return kExitUsage;
        case End::Stopped:
        case End::Failed:
        case End::Written:
        case End::AskToReplace:  // korvalen-cli does not ask: -o names what it replaces
            break;
    }
    if (outcome.Ended == End::Stopped) {
        if (!request.Copy.Folder.empty())
            ReportCopy(outcome);
        Error("stopped: " + NoPlayListText(outcome));
        return kExitFailure;
    }
    Error(outcome.Error.empty() ? "the build failed" : outcome.Error);
    return kExitFailure;
}

// The build's line of progress: the entries checked and what was gathered, or the bytes
// copied, and the time left.
std::string BuildProgressText(const BuildRequest& request, const BuildProgress& progress,
                              Clock::time_point start) {
    const auto elapsed = Clock::now() - start;
    auto withLeft = [&](std::string text, double fraction) {
        const std::string left = TimeLeft(fraction, elapsed);
        return left.empty() ? text : text + ", " + left;
    };
    if (progress.Copy.Copying) {
        // The pace of the copy alone, from when it was first seen under way.
        static const Clock::time_point copyStart = Clock::now();
        const int64_t total = progress.Copy.BytesTotal, done = progress.Copy.BytesDone;
        const std::optional<int64_t> left = CopySecondsLeft(
            done, total, std::chrono::duration<double>(Clock::now() - copyStart).count());
        return "copied " + FormatSize(done) + " of " + FormatSize(total) + ", " +
               std::to_string(progress.Copy.TracksDone) + " of " +
               Counted(progress.Copy.TracksTotal, "track", "tracks") +
               (left && *left > 0 ? ", " + FormatPlayingTime(*left * 1000) + " left" : "");
    }
    if (progress.EntriesTotal == 0 && progress.EntriesChecked == 0)
        return "reading the track list";
    const int64_t toIndex = progress.Index.Entries, indexed = progress.Index.Checked;
    if (toIndex > 0 && indexed < toIndex && progress.EntriesChecked == 0)
        return withLeft("reading the tags of " + std::to_string(indexed) + " of " +
                            Counted(toIndex, "file", "files") + " into the track index",
                        double(indexed) / double(toIndex));
    const int64_t position = progress.Position, target = request.Target;
    const std::string gathered =
        request.ByCount  ? std::to_string(position) + " of " + Counted(target, "track", "tracks")
        : request.BySize ? FormatSize(position) + " of " + FormatSize(target)
                         : FormatPlayingTime(position) + " of " + FormatPlayingTime(target);
    return withLeft("checked " + std::to_string(progress.EntriesChecked) + " of " +
                        Counted(progress.EntriesTotal, "entry", "entries") + ", " + gathered,
                    target > 0 && !request.SizeFromFree ? double(position) / double(target) : 0);
}

// -v: each entry the draw passes over, and why.
void TellSkipped(BuildRequest& request) {
    if (!Report().Options().Verbose)
        return;
    const bool byTime = !request.ByCount && !request.BySize;
    const bool bySize = request.BySize;
    request.Skipped = [byTime, bySize](std::string_view entry) {
        const std::string path(entry);
        const char* why = !FileExists(path) ? "no such file, skipped: "
                          : byTime          ? "no playing length, skipped: "
                          : bySize          ? "no size that fits, skipped: "
                                            : "skipped: ";
        Report().PassedOver(why + path);
    };
}

void ReportBuild(const BuildRequest& request, const BuildOutcome& outcome) {
    std::string report = Counted(outcome.Tracks, "track", "tracks");
    if (request.BySize)
        report += ", total size " + FormatSize(outcome.TotalBytes) + " (target " +
                  FormatSize(outcome.Target) + ")";
    else if (!request.ByCount)
        report += ", total time " + FormatPlayingTime(outcome.TotalMs);
    report += " written to " + outcome.PlayListFile;
    Report().Summary(report);
    if (!request.Copy.Folder.empty())
        ReportCopy(outcome);
    if (!outcome.TargetReached)
        Error("the track list ran out of usable tracks before the target was reached");
    else if (outcome.MissedFit(request))
        Error("no fit: the list allows no closer total, " +
              FitMiss(outcome.TotalMs - request.Target));
    if (!outcome.DrawFilesSaved)
        Error("cannot write " + outcome.HistoryFile + " or " + outcome.CacheFile);
}

// Ctrl+C (SIGINT) and SIGTERM stop the long work of the process as the window's Stop stops
// it: the work sees its stop flag set, ends what it is writing, and writes nothing half. A
// second signal ends the program at once (every write replaces its file whole and every write
// to the index is a transaction, so that leaves nothing half-written either).
std::atomic<bool>* stopOnSignal = nullptr;
volatile std::sig_atomic_t stopSignal = 0;
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void StopOnSignal(int signal) {
    stopSignal = signal;
    *stopOnSignal = true;
    std::signal(signal, SIG_DFL);
}

// Ends the program as the signal ends one that does not catch it, so that the shell sees
// 128 + its number (130, 143) and a loop of builds stops with it.
[[noreturn]] void EndBySignal(int signal) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifndef _WIN32
    std::signal(signal, SIG_DFL);
    std::raise(signal);
#endif
    std::_Exit(kExitSignalBase + signal);
}

// Runs work with Ctrl+C and SIGTERM setting stop; once it has ended (said what it did and
// gave its exit code), a signal that came, even as it ended, ends the program by that signal.
int StoppedBySignals(std::atomic<bool>& stop, const std::function<int()>& work) {
    stopOnSignal = &stop;
    std::signal(SIGINT, StopOnSignal);
    std::signal(SIGTERM, StopOnSignal);
    const int exitCode = work();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    if (stopSignal != 0)
        EndBySignal(stopSignal);
    return exitCode;
}

int RunBuild(const BuildOptions& options, const CommonOptions& common) {
    ListSource source;
    OpenListSource(options, source);
    BuildRequest request = RequestOf(options, source);
    if (options.Format && request.Format.Format != *options.Format)
        Error(std::string("the name ") + request.PlayListFile + " asks for " +
              FormatInfo(request.Format.Format).Name + ": --format " +
              FormatInfo(*options.Format).Name + " is not used");
    // Standard output and the shell's descriptors get the play list as a stream of lines.
    if (request.Copy.Folder.empty() && IsStream(request.PlayListFile)) {
        const std::string output = request.PlayListFile;
        request.WriteTo = [output, ends = common.Ends](std::string_view bytes) {
            return WriteStream(output, bytes, ends);
        };
    }
    TellSkipped(request);
    BuildProgress progress;
    return StoppedBySignals(progress.StopRequested, [&]() -> int {
        BuildOutcome outcome;
        {
            const Clock::time_point start = Clock::now();
            ProgressLine line(Report().ShowsProgress(GoesToTerminal(request.PlayListFile)),
                              [&] { return BuildProgressText(request, progress, start); });
            outcome = ::RunBuild(request, &progress);
        }
        const std::string listName = source.Name.empty() ? request.TrackListFile : source.Name;
        if (outcome.Ended != BuildOutcome::End::Written)
            return Refused(request, outcome, listName);
        ReportBuild(request, outcome);
        return kExitOk;
    });
}

void ReportIndex(const IndexSummary& summary, const std::string& indexFile) {
    std::string report = "indexed " + Counted(summary.Entries, "entry", "entries") + ": " +
                         std::to_string(summary.Read) + " read, " +
                         std::to_string(summary.Unchanged) + " unchanged";
    if (summary.NoFile)
        report += ", " + std::to_string(summary.NoFile) + " without a file";
    if (summary.Removed)
        report += ", " + std::to_string(summary.Removed) + " left the index";
    Report().Summary(report + "; " + indexFile);
}

// The fill's line of progress: the files looked at, and the time left from when the list and
// the index were read.
std::string IndexProgressText(const IndexProgress& progress,
                              std::optional<Clock::time_point>& filling) {
    const int64_t total = progress.Entries, done = progress.Checked;
    if (total == 0)
        return "reading the track list";
    if (!filling)
        filling = Clock::now();
    const std::string text = "looked at " + std::to_string(done) + " of " +
                             Counted(total, "file", "files") + ", " +
                             std::to_string(progress.Read) + " read";
    const std::string left = TimeLeft(double(done) / double(total), Clock::now() - *filling);
    return left.empty() ? text : text + ", " + left;
}

int RunIndex(const IndexOptions& options) {
    const std::string listFile = MakeAbsolute(options.List.value_or(OwnTrackList()));
    std::atomic<bool> stop{false};
    return StoppedBySignals(stop, [&]() -> int {
        IndexProgress progress;
        IndexSummary summary;
        try {
            std::optional<Clock::time_point> filling;
            ProgressLine line(Report().ShowsProgress(false),
                              [&] { return IndexProgressText(progress, filling); });
            summary = IndexTrackList(listFile, progress, stop);
        } catch (const FileError& error) {
            Error(FileExists(listFile) ? error.what() : "no track list: " + listFile);
            return kExitMissingInput;
        } catch (const IndexError& error) {
            Error(error.what());
            return kExitCannotWrite;
        }
        ReportIndex(summary, TrackIndexPathFor(listFile));
        if (summary.Stopped) {
            Error("stopped: what was read so far is kept in the index");
            return kExitFailure;
        }
        return kExitOk;
    });
}

int PrintText(const std::string& text) {
    if (WriteToStandardOutput(text))
        return kExitOk;
    Error(std::string("cannot write to standard output: ") + std::strerror(errno));
    return kExitCannotWrite;
}

}  // namespace

int main(int argc, char* argv[]) {
    PrepareStandardOutput();
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ParsedCommand command;
    try {
        command = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        Error(error.Message);
        std::fprintf(stderr, "Run \"korvalen-cli --help\" for usage.\n");
        return kExitUsage;
    }
    Report().Configure(command.Common);
    switch (command.What) {
        case ParsedCommand::Kind::Help:
            return PrintText(HelpText(command.HelpTopic));
        case ParsedCommand::Kind::Version:
            return PrintText(VersionText(CliProgram()));
        case ParsedCommand::Kind::Scan:
            return RunScan(command.Scan, command.Common);
        case ParsedCommand::Kind::Length:
            return RunLength(command.Length, command.Common);
        case ParsedCommand::Kind::Build:
            return RunBuild(command.Build, command.Common);
        case ParsedCommand::Kind::Index:
            return RunIndex(command.Index);
    }
    return kExitFailure;
}
