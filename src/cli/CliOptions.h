#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "draw/DrawSettings.h"
#include "draw/PlayingTime.h"
#include "formats/PlayListFormats.h"
#include "scan/FolderScanner.h"

// The command line of korvalen-cli, parsed without touching any file.

// Exit codes.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,       // anything not listed below
    kExitUsage = 2,         // unknown command or option, a missing or malformed value
    kExitMissingInput = 3,  // a root, file or track list that does not exist or cannot be read
    kExitCannotWrite = 4,   // the output file cannot be written
    kExitNoTrack = 5,       // build: no usable track in the track list, nothing written
};

struct ScanOptions {
    SearchKinds Kinds = SearchKinds::TickedAtFirst();  // the search window's defaults
    std::optional<std::string> Output;
    std::optional<std::string> Update;  // the track list to merge into (--update)
    std::vector<std::string> Roots;
};

struct LengthOptions {
    std::vector<std::string> Files;
};

struct BuildOptions {
    std::optional<int64_t> Count;
    std::optional<int64_t> TimeMs;
    std::optional<int64_t> SizeBytes;  // --size; with "free" SizeFromFree instead
    bool SizeFromFree = false;
    std::optional<std::string> CopyTo;
    bool Flat = false;
    bool Add = false;  // --add: keep what earlier fills copied into CopyTo
    std::optional<std::string> List;
    std::optional<uint64_t> Seed;
    std::string Output;  // with --copy-to: the play list's name in that folder
    DrawSettings Draw;   // --fit, --spread, --fresh, --length-cache
    // The play list's format (default: from the output's extension) and its paths.
    std::optional<PlayListFormat> Format;
    bool RelativePaths = false;
};

// The play list's name in a --copy-to folder when -o names none.
inline constexpr const char* kCopyPlayListName = "playlist.m3u";

struct ParsedCommand {
    enum class Kind { Help, Scan, Length, Build } What = Kind::Help;
    std::string HelpTopic;  // "", "scan", "length" or "build"
    ScanOptions Scan;
    LengthOptions Length;
    BuildOptions Build;
};

// Throws UsageError with a message for the user on any mistake.
struct UsageError {
    std::string Message;
};
ParsedCommand ParseCommandLine(const std::vector<std::string>& arguments);

// "mpeg,wav" -> kinds; throws UsageError for an unknown or empty name.
SearchKinds ParseKinds(const std::string& text);
// "H:MM" (MM below 60) -> milliseconds; throws UsageError.
int64_t ParsePlayingTime(const std::string& text);

// The help texts.
std::string HelpText(const std::string& topic);
