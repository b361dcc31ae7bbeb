#include "files/TextLines.h"

#include <cstring>

#include "files/FileError.h"
#include "files/FileIo.h"

std::vector<std::string> SplitLines(std::string_view text) {
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> lines;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* start = p;
        while (p < end && *p != '\r' && *p != '\n')
            ++p;
        lines.emplace_back(start, p);
        if (p < end && *p == '\r')
            ++p;
        if (p < end && *p == '\n')
            ++p;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.resize(size);
    char* out = text.data();
    for (const std::string& line : lines) {
        std::memcpy(out, line.data(), line.size());
        out += line.size();
        *out++ = '\r';
        *out++ = '\n';
    }
    return text;
}

void LoadLinesFromFile(const std::string& path, std::vector<std::string>& lines) {
    std::optional<std::string> text = ReadWholeFile(path);
    if (!text)
        throw FileError(FormatFileMessage("Cannot open file %s", path));
    lines = SplitLines(*text);
}

void SaveLinesToFile(const std::string& path, const std::vector<std::string>& lines) {
    if (!WriteFileAtomically(path, JoinLines(lines)))
        throw FileError(FormatFileMessage("Cannot create file %s", path));
}
