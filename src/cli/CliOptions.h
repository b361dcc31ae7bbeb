#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/OptionTable.h"
#include "draw/DrawSettings.h"
#include "draw/PlayingTime.h"
#include "formats/PlayListFormats.h"
#include "scan/FolderScanner.h"

// The command line of korvalen-cli, parsed as GNU tools parse theirs (getopt_long over the
// option table of OptionTable.h: "-n3", bundled short options, "--count=3", unambiguous
// abbreviations of long options, options and operands in any order, "--" ending the options),
// without touching any file. The parser uses getopt's global state: one parse at a time.

// Exit codes.
enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,       // anything not listed below
    kExitUsage = 2,         // unknown command or option, a missing or malformed value
    kExitMissingInput = 3,  // a root, file or track list that does not exist or cannot be read
    kExitCannotWrite = 4,   // the output file cannot be written
    kExitNoTrack = 5,       // build: no usable track in the track list, nothing written
    // A build or an index fill stopped by a signal ends by that signal, which the shell sees as
    // 128 + its number: 130 for Ctrl+C (SIGINT), 143 for SIGTERM.
    kExitSignalBase = 128,
};

// How the lines written to standard output end; files always get CR LF.
enum class LineEnds {
    System,  // the system's line end: LF, or CR LF on Windows
    CrLf,    // --crlf: as in a file
    Nul,     // -0: a NUL byte, for xargs -0
};

// Options every command takes.
struct CommonOptions {
    LineEnds Ends = LineEnds::System;
    bool Quiet = false;    // no progress line and no summary
    bool Verbose = false;  // what is passed over, and why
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
    DrawSettings Draw;   // --fit, --spread, --fresh, --length-cache, --where and the modes
    // The play list's format (default: from the output's extension) and its paths.
    std::optional<PlayListFormat> Format;
    bool RelativePaths = false;
};

struct IndexOptions {
    std::optional<std::string> List;
};

struct ParsedCommand {
    enum class Kind { Help, Version, Scan, Length, Build, Index } What = Kind::Help;
    std::string HelpTopic;  // "", "scan", "length", "build" or "index"
    CommonOptions Common;
    ScanOptions Scan;
    LengthOptions Length;
    BuildOptions Build;
    IndexOptions Index;
};

// Throws UsageError with a message for the user on any mistake.
struct UsageError {
    std::string Message;
};
ParsedCommand ParseCommandLine(const std::vector<std::string>& arguments);

// The argument with its line breaks shown as \r and \n, for messages.
std::string Printable(const std::string& argument);

// korvalen's own options: Help or Version when an argument before "--" is spelled as one of
// them in the option table; nothing otherwise (every other argument is Qt's).
std::optional<OptionId> DesktopOptionAsked(const std::vector<std::string>& arguments);

// "mpeg,wav" -> kinds; throws UsageError for an unknown or empty name.
SearchKinds ParseKinds(const std::string& text);
// "H:MM" (MM below 60) -> milliseconds; throws UsageError.
int64_t ParsePlayingTime(const std::string& text);
