#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/CliOptions.h"

// korvalen-cli's outputs. What goes to standard output, or to another of the program's open
// descriptors named by -o (/dev/stdout, /dev/fd/N: the shell's redirections and pipes), is a
// stream of lines for other programs and ends its lines as LineEnds asks: as the system's
// lines end by default, so that "scan | grep 'mp3$'" finds them. Files named by -o get the
// bytes of the program's own files, CR LF lines.

// "\n" (or "\r\n" on Windows), "\r\n" or a NUL byte.
std::string_view LineEndFor(LineEnds ends);

// Writes the bytes of a file (lines ending in CR LF, or in LF alone as in XSPF) to a stream
// ("-" or a name IsStream takes) with the line ends asked for (--crlf keeps them as the file has
// them), a block at a time, so that a list of a million lines is not copied whole.
bool WriteStream(const std::string& output, std::string_view fileBytes, LineEnds ends);

// Whether output ("-" or a name given to -o) is standard output or another open descriptor.
bool IsStream(const std::string& output);
// Whether output goes to the terminal standard output is on.
bool GoesToTerminal(const std::string& output);

// Writes a file's bytes to output: "-" is standard output, a stream gets them with its line
// ends, anything else is written as WriteOutputFile writes. The exit code, after a message.
int WriteOutput(const std::string& output, std::string_view fileBytes, LineEnds ends);
