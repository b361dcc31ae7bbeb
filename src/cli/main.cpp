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
#include "playlist/PlayListBuilder.h"
#include "playlist/TrackLength.h"
#include "search/FolderScanner.h"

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

int RunScan(const ScanOptions& options) {
    int exitCode = kExitOk;
    for (const std::string& root : options.Roots) {
        if (!DirectoryExists(TrimRoot(root))) {
            Error("no such folder: " + root);
            exitCode = kExitMissingInput;
        }
    }
    std::vector<std::string> found;
    FolderScanner::Events events;
    events.FileFound = [&found](const std::string& path) { found.push_back(path); };
    FolderScanner scanner(options.Kinds, events);
    scanner.ScanRoots(options.Roots);

    if (options.Output) {
        try {
            SaveLinesToFile(*options.Output, found);
        } catch (const FileError& error) {
            Error(error.what());
            return kExitCannotWrite;
        }
    } else if (!WriteToStdout(JoinLines(found))) {
        Error(std::string("cannot write to standard output: ") + std::strerror(errno));
        return kExitCannotWrite;
    }
    return exitCode;
}

int RunLength(const LengthOptions& options) {
    int exitCode = kExitOk;
    for (const std::string& file : options.Files) {
        if (!FileExists(file)) {
            Error("no such file: " + file);
            exitCode = kExitMissingInput;
        }
        std::string line = std::to_string(GetTrackLength(file)) + "\t" + file + "\n";
        if (!WriteToStdout(line)) {
            Error(std::string("cannot write to standard output: ") + std::strerror(errno));
            return kExitCannotWrite;
        }
    }
    return exitCode;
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
    BuildResult result = options.Count ? builder.BuildByCount(std::move(entries), *options.Count)
                                       : builder.BuildByTime(std::move(entries), *options.TimeMs);
    try {
        SavePlayList(options.Output, result.Tracks);
    } catch (const FileError& error) {
        Error(error.what());
        return kExitCannotWrite;
    }
    std::string report = std::to_string(result.Tracks.size()) + " tracks";
    if (options.TimeMs)
        report += ", total time " + FormatPlayingTime(result.TotalMs);
    report += " written to " + options.Output;
    std::fprintf(stderr, "%s\n", report.c_str());
    if (!result.TargetReached)
        Error("the track list ran out of usable tracks before the target was reached");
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
            std::fputs(HelpText(command.HelpTopic).c_str(), stdout);
            return kExitOk;
        case ParsedCommand::Kind::Scan:
            return RunScan(command.Scan);
        case ParsedCommand::Kind::Length:
            return RunLength(command.Length);
        case ParsedCommand::Kind::Build:
            return RunBuild(command.Build);
    }
    return kExitFailure;
}
