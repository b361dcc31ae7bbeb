#include "files/TextLines.h"

#include <algorithm>
#include <cstring>

#include "files/FileError.h"
#include "files/FileIo.h"

std::vector<std::string> SplitLines(std::string_view text) {
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> lines;
    // One allocation of the vector for a million lines: count the LFs (or CRs of a CR-only
    // file) first, which costs a fraction of splitting.
    size_t lineFeeds = size_t(std::count(text.begin(), text.end(), '\n'));
    lines.reserve((lineFeeds ? lineFeeds : size_t(std::count(text.begin(), text.end(), '\r'))) + 1);
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // The line ends at its first CR or LF; both are looked for with memchr.
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = lf ? lf : end;
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', size_t(stop - p)));
        if (cr)
            stop = cr;
        lines.emplace_back(p, stop);
        p = stop;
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
        throw FileError(FileMessageId::CannotOpenFile, path);
    lines = SplitLines(*text);
}

void SaveLinesToFile(const std::string& path, const std::vector<std::string>& lines) {
    if (!WriteFileAtomically(path, JoinLines(lines)))
        throw FileError(FileMessageId::CannotCreateFile, path);
}
