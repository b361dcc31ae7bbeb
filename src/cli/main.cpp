// korvalen-cli: the program's search, length measurement and play list building for scripts.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "draw/BuildJob.h"
#include "draw/PlayingTime.h"
#include "draw/SizeTarget.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/ProgramLocations.h"
#include "formats/PlayListFormats.h"
#include "scan/FolderScanner.h"
#include "scan/SearchText.h"
#include "scan/TrackListUpdate.h"
#include "tracklist/TrackList.h"
#include "tracks/TrackLength.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

void Error(const std::string& message) {
    std::fprintf(stderr, "korvalen-cli: %s\n", message.c_str());
}

bool WriteToStdout(const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

// The folder of this executable, where the program keeps FileList.dat.
std::string ProgramFolder() {
#ifdef _WIN32
    char path[32768];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return FolderOf(std::string(path, length));
#else
    std::vector<char> path(4096);
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0)
        return std::string();
    return FolderOf(std::string(path.data(), size_t(length)));
#endif
}

// Writes to standard output for "-", straight into a device or a FIFO, and replaces anything
// else atomically.
int WriteOutput(const std::string& output, const std::string& bytes) {
    if (output == "-") {
        if (WriteToStdout(bytes))
            return kExitOk;
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kExitCannotWrite;
    }
    if (WriteOutputFile(output, bytes))
        return kExitOk;
    Error(FormatFileMessage("Cannot create file %s", output));
    return kExitCannotWrite;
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

// --update: merges the walk of roots into the track list and writes it back, or to -o. The
// list is read again for the merge, under its lock, so that what another writer saved during
// the walk stays.
int RunUpdate(const ScanOptions& options, const std::vector<std::string>& roots,
              FolderScanner::Events events) {
    const std::string& listFile = *options.Update;
    const std::string output = options.Output.value_or(listFile);
    int written = kExitOk;
    auto write = [&](const TrackList& list, const TrackListUpdate& update) {
        std::string report = std::to_string(update.Added) + " tracks added, " +
                             std::to_string(update.Removed) + " removed, " +
                             std::to_string(list.Count()) + " in the list";
        if (output == listFile && update.Added == 0 && update.Removed == 0) {
            std::fprintf(stderr, "%s, %s unchanged\n", report.c_str(), listFile.c_str());
            return;
        }
        written = WriteOutput(output, list.Text());
        if (written == kExitOk)
            std::fprintf(stderr, "%s, written to %s\n", report.c_str(), output.c_str());
    };
    try {
        TrackList list;
        list.Load(listFile);  // a list that cannot be read fails before the walk
        UpdateTrackListFile(listFile, list, roots, options.Kinds, std::move(events), write);
    } catch (const FileError& error) {
        Error(FileExists(listFile) ? error.what() : "no track list: " + listFile);
        return kExitMissingInput;
    }
    return written;
}

int RunScan(const ScanOptions& options) {
    const std::vector<std::string> roots = ReadableRoots(options.Roots);
    if (roots.empty())
        return kExitMissingInput;
    FolderScanner::Events events;
    events.FolderUnreadable = [](const std::string& folder) {
        Error("cannot read folder: " + folder);
    };
    if (options.Update)
        return RunUpdate(options, roots, std::move(events));
    // The walk meets each folder once, so no path comes twice: the lines need no track list.
    // Standard output gets them as they are found, a block at a time; a file is replaced
    // atomically once the walk has ended.
    const std::string output = options.Output.value_or("-");
    const bool streamed = output == "-";
    constexpr size_t kBlock = 64 * 1024;
    std::string lines;
    std::atomic<bool> writeFailed{false};
    events.FileFound = [&](const std::string& path) {
        lines += path;
        lines += "\r\n";
        if (streamed && lines.size() >= kBlock) {
            if (std::fwrite(lines.data(), 1, lines.size(), stdout) != lines.size())
                writeFailed = true;  // stops the walk: there is nowhere to put what it finds
            lines.clear();
        }
    };
    FolderScanner scanner(options.Kinds, std::move(events), &writeFailed);
    scanner.ScanRoots(roots);
    if (streamed && !writeFailed && WriteToStdout(lines))
        return kExitOk;
    if (streamed) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kExitCannotWrite;
    }
    return WriteOutput(output, lines);
}

// Why a file cannot be measured, or "" when it can be read.
std::string UnreadableBecause(const std::string& file) {
    switch (ReadRegularFile(file, 1).Status) {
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

int RunLength(const LengthOptions& options) {
    int exitCode = kExitOk;
    for (const std::string& file : options.Files) {
        std::string problem = UnreadableBecause(file);
        if (!problem.empty()) {
            Error(problem + file);
            exitCode = kExitMissingInput;
        }
        int64_t length = problem.empty() ? GetTrackLength(file) : 0;
        if (!WriteToStdout(std::to_string(length) + "\t" + file + "\n")) {
            Error(std::string("cannot write to standard output: ") + std::strerror(errno));
            return kExitCannotWrite;
        }
    }
    return exitCode;
}

// "1.3 s under the target", "1:05:00 over the target".
std::string FitMiss(int64_t offMs) {
    int64_t ms = offMs < 0 ? -offMs : offMs;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", double(ms) / 1000);
    std::string amount = ms < 60'000 ? seconds : FormatPlayingTime(ms);
    return amount + (offMs < 0 ? " under" : " over") + " the target";
}

void ReportCopy(const CopySummary& copied) {
    std::string report = "copied " + std::to_string(copied.Copied) + " files (" +
                         FormatSize(copied.Bytes) + "), kept " + std::to_string(copied.Kept) +
                         " already there";
    if (copied.Renamed)
        report += ", " + std::to_string(copied.Renamed) +
                  " under a new name as a different file held theirs";
    std::fprintf(stderr, "%s\n", report.c_str());
    if (copied.TooLarge)
        Error(std::to_string(copied.TooLarge) +
              " files of 4 GB or more left out: FAT32 cannot hold them");
}

BuildRequest RequestOf(const BuildOptions& options) {
    BuildRequest request;
    // The program's own track list, found by the program's rules (ProgramLocations.h).
    request.TrackListFile = options.List
                                ? *options.List
                                : ProgramLocationsFor(ProgramFolder()).DataDir + kTrackListFileName;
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
    }
    request.Seed = options.Seed
                       ? *options.Seed
                       : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    request.Format = {ChooseFormat(options.Output, options.Format), options.RelativePaths};
    request.Draw = options.Draw;
    return request;
}

// The exit code of a build that did not write, after its message.
int Refused(const BuildRequest& request, const BuildOutcome& outcome) {
    using End = BuildOutcome::End;
    switch (outcome.Ended) {
        case End::NoUsableTrack:
            Error("no usable track in " + request.TrackListFile + ": nothing written to " +
                  request.PlayListFile);
            return kExitNoTrack;
        case End::ListUnreadable:
            Error(FileExists(request.TrackListFile) ? outcome.Error
                                                    : "no track list: " + request.TrackListFile);
            return kExitMissingInput;
        case End::CannotWrite:
            Error(request.PlayListFile == "-" ? "cannot write to standard output" : outcome.Error);
            return kExitCannotWrite;
        case End::BadTarget:
            Error("the target is out of range");
            return kExitUsage;
        case End::Stopped:
        case End::Failed:
        case End::Written:
            break;
    }
    if (outcome.Ended == End::Stopped) {
        if (!request.Copy.Folder.empty())
            ReportCopy(outcome.Copied);
        Error("stopped: no play list written");
        return kExitFailure;
    }
    Error(outcome.Error.empty() ? "the build failed" : outcome.Error);
    return kExitFailure;
}

int RunBuild(const BuildOptions& options) {
    const BuildRequest request = RequestOf(options);
    if (options.Format && request.Format.Format != *options.Format)
        Error(std::string("the name ") + request.PlayListFile + " asks for " +
              FormatInfo(request.Format.Format).Name + ": --format " +
              FormatInfo(*options.Format).Name + " is not used");
    // Ctrl+C stops a build as the window's Stop does: a copy out keeps only whole files.
    static BuildProgress progress;
    std::signal(SIGINT, [](int) { progress.StopRequested = true; });
    std::signal(SIGTERM, [](int) { progress.StopRequested = true; });
    const BuildOutcome outcome = ::RunBuild(request, &progress);
    if (outcome.Ended != BuildOutcome::End::Written)
        return Refused(request, outcome);
    std::string report = std::to_string(outcome.Tracks) + " tracks";
    if (request.BySize)
        report += ", total size " + FormatSize(outcome.TotalBytes) + " (target " +
                  FormatSize(outcome.Target) + ")";
    else if (!request.ByCount)
        report += ", total time " + FormatPlayingTime(outcome.TotalMs);
    report += " written to " + outcome.PlayListFile;
    std::fprintf(stderr, "%s\n", report.c_str());
    if (!request.Copy.Folder.empty())
        ReportCopy(outcome.Copied);
    if (!outcome.TargetReached)
        Error("the track list ran out of usable tracks before the target was reached");
    else if (outcome.MissedFit(request))
        Error("no fit: the list allows no closer total, " +
              FitMiss(outcome.TotalMs - request.Target));
    if (!outcome.DrawFilesSaved)
        Error("cannot write " + outcome.HistoryFile + " or " + outcome.CacheFile);
    return kExitOk;
}

}  // namespace

int main(int argc, char* argv[]) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    ParsedCommand command;
    try {
        command = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        Error(error.Message);
        std::fprintf(stderr, "Run \"korvalen-cli --help\" for usage.\n");
        return kExitUsage;
    }
    switch (command.What) {
        case ParsedCommand::Kind::Help:
            if (WriteToStdout(HelpText(command.HelpTopic)))
                return kExitOk;
            Error(std::string("cannot write to standard output: ") + std::strerror(errno));
            return kExitCannotWrite;
        case ParsedCommand::Kind::Scan:
            return RunScan(command.Scan);
        case ParsedCommand::Kind::Length:
            return RunLength(command.Length);
        case ParsedCommand::Kind::Build:
            return RunBuild(command.Build);
    }
    return kExitFailure;
}
