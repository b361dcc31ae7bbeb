// korvalen-cli: the program's search, length measurement and play list building for scripts.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "files/FileError.h"
#include "files/FileIo.h"
#include "files/ProgramLocations.h"
#include "files/TextLines.h"
#include "draw/PlayListBuilder.h"
#include "formats/PlayListFormats.h"
#include "tracks/TrackLength.h"
#include "scan/FolderScanner.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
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

// A root that is missing or cannot be listed; nothing is written when there is one.
bool CanListFolder(const std::string& path) {
#ifdef _WIN32
    return DirectoryExists(path);
#else
    DIR* dir = opendir(path.c_str());
    if (dir)
        closedir(dir);
    return dir != nullptr;
#endif
}

int RunScan(const ScanOptions& options) {
    bool rootsReadable = true;
    for (const std::string& root : options.Roots) {
        if (!DirectoryExists(TrimRoot(root))) {
            Error("no such folder: " + root);
            rootsReadable = false;
        } else if (!CanListFolder(TrimRoot(root))) {
            Error("cannot read folder: " + root);
            rootsReadable = false;
        }
    }
    if (!rootsReadable)
        return kExitMissingInput;
    std::vector<std::string> found;
    FolderScanner::Events events;
    events.FileFound = [&found](const std::string& path) { found.push_back(path); };
    FolderScanner scanner(options.Kinds, events);
    scanner.ScanRoots(options.Roots);
    return WriteOutput(options.Output.value_or("-"), JoinLines(found));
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

// The play list's bytes in the format asked for, or the one the output's extension names.
std::string BuiltPlayList(const BuildOptions& options, const std::vector<PlayListTrack>& tracks) {
    PlayListFormat format =
        options.Format.value_or(FormatFromFileName(options.Output).value_or(PlayListFormat::M3u));
    return FormatPlayList(options.Output, tracks, {format, options.RelativePaths});
}

int RunBuild(const BuildOptions& options) {
    // The program's own track list, found by the program's rules (ProgramLocations.h).
    std::string listPath = options.List
                               ? *options.List
                               : ProgramLocationsFor(ProgramFolder()).DataDir + kTrackListFileName;
    if (!FileExists(listPath)) {
        Error("no track list: " + listPath);
        return kExitMissingInput;
    }
    std::vector<std::string> entries;
    try {
        LoadLinesFromFile(listPath, entries);
    } catch (const FileError& error) {
        Error(error.what());
        return kExitMissingInput;
    }
    uint64_t seed = options.Seed
                        ? *options.Seed
                        : uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    PlayListBuilder builder(seed);
    DrawFiles drawFiles(listPath, options.Draw);
    drawFiles.Prepare(builder);
    // Time mode measures every track; the play list's track information reuses those lengths.
    LengthMemory lengths(builder.TrackLength);
    builder.TrackLength = [&lengths](const std::string& path) { return lengths(path); };
    BuildResult result = options.Count ? builder.BuildByCount(std::move(entries), *options.Count)
                                       : builder.BuildByTime(std::move(entries), *options.TimeMs);
    if (result.Tracks.empty()) {
        // An empty play list helps no one; the old one stays.
        Error("no usable track in " + listPath + ": nothing written to " + options.Output);
        return kExitNoTrack;
    }
    if (int written =
            WriteOutput(options.Output, BuiltPlayList(options, lengths.Tracks(result.Tracks)));
        written != kExitOk)
        return written;
    std::string report = std::to_string(result.Tracks.size()) + " tracks";
    if (options.TimeMs)
        report += ", total time " + FormatPlayingTime(result.TotalMs);
    report += " written to " + options.Output;
    std::fprintf(stderr, "%s\n", report.c_str());
    if (!result.TargetReached)
        Error("the track list ran out of usable tracks before the target was reached");
    else if (options.TimeMs && options.Draw.Fit != TimeFit::Reach && !result.Fitted)
        Error("no fit: the list allows no closer total, " +
              FitMiss(result.TotalMs - *options.TimeMs));
    if (!drawFiles.Finish(result))
        Error("cannot write " + drawFiles.HistoryPath() + " or " + drawFiles.CachePath());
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
