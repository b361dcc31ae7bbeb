#pragma once

#include <string>
#include <string_view>
#include <vector>

// Line lists stored as text files: the track list file and the play lists.

// Splits text into lines: CR LF, a lone CR and a lone LF each end one line; a final line
// without a break is still a line; a break at the very end adds no empty line; a NUL ends
// the text.
std::vector<std::string> SplitLines(std::string_view text);

// Every line followed by CR LF, as one block.
std::string JoinLines(const std::vector<std::string>& lines);

// Replaces lines with the lines of the file. Throws FileError "Cannot open file <path>" when
// it cannot be read; lines are then left as they were.
void LoadLinesFromFile(const std::string& path, std::vector<std::string>& lines);

// Writes every line followed by CR LF, replacing the file atomically. Throws FileError
// "Cannot create file <path>" on failure; the old file then stays whole.
void SaveLinesToFile(const std::string& path, const std::vector<std::string>& lines);
