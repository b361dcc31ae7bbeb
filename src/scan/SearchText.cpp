#include "scan/SearchText.h"

#include <filesystem>
#include <system_error>

#include "scan/FolderScanner.h"

std::string GetToken(std::string_view text, char separator, int index) {
    if (index < 0)
        return {};
    size_t start = 0;
    for (int field = 0; field < index; ++field) {
        size_t next = text.find(separator, start);
        if (next == std::string_view::npos)
            return {};
        start = next + 1;
    }
    size_t end = text.find(separator, start);
    return std::string(text.substr(start, end == std::string_view::npos ? end : end - start));
}

std::vector<std::string> DriveRoots(std::string_view driveText) {
    std::vector<std::string> roots;
    size_t start = 0;
    while (start <= driveText.size()) {
        size_t end = driveText.find(';', start);
        if (end == std::string_view::npos)
            end = driveText.size();
        std::string_view field = driveText.substr(start, end - start);
        if (field.empty())
            break;
        if (field != "drive")
            roots.emplace_back(field);
        start = end + 1;
    }
    return roots;
}

namespace {

// Everything up to and including the second separator; empty with fewer than two.
std::string_view PathHead(std::string_view path, char separator) {
    size_t first = path.find(separator);
    if (first == std::string_view::npos)
        return {};
    size_t second = path.find(separator, first + 1);
    if (second == std::string_view::npos)
        return {};
    return path.substr(0, second + 1);
}

}  // namespace

// The candidates are the head, "..." and a separator, then what follows the n-th separator,
// for n = 3, 4, ... until one fits. A deep path has thousands of them, so they are not each
// measured whole: the tail is built from the end, one folder name at a time, for as long as
// the summed widths fit. Only the names that fit are measured, and only the candidate found
// is measured whole (kerning across the joins can make it a little wider than the sum; the
// next shorter one is then taken).
std::string ShortenPath(const std::string& path, int limit, const TextWidth& width,
                        char separator) {
    if (width(path) <= limit)
        return path;
    std::string head(PathHead(path, separator));
    head += "...";
    head += separator;
    const long long headWidth = width(head);

    // Where the text after each separator starts.
    std::vector<size_t> starts;
    for (size_t at = path.find(separator); at != std::string::npos;
         at = path.find(separator, at + 1))
        starts.push_back(at + 1);
    constexpr size_t kFirstTail = 3;

    size_t longest = starts.size() + 1;  // the n of the longest tail that fits: none yet
    long long tailWidth = 0;
    for (size_t n = starts.size(); n >= kFirstTail; --n) {
        const size_t end = n < starts.size() ? starts[n] : path.size();
        tailWidth += width(std::string_view(path).substr(starts[n - 1], end - starts[n - 1]));
        if (headWidth + tailWidth > limit)
            break;
        longest = n;
    }
    for (size_t n = longest; n <= starts.size(); ++n) {
        std::string candidate = head;
        candidate.append(path, starts[n - 1]);
        if (width(candidate) <= limit)
            return candidate;
    }
    // Nothing fits: the shortest candidate, with an empty tail, anyway.
    return head;
}

FolderAccess CheckSearchPlace(std::string_view place) {
    namespace fs = std::filesystem;
    const std::string path = SearchRoot(place);
    if (path.empty())
        return FolderAccess::Missing;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        return FolderAccess::Missing;
    if (!error && status.type() != fs::file_type::directory)
        return FolderAccess::Missing;
    if (error) {
        // A path through a file is as missing as a name that is not there; anything else
        // (a link loop, a name too long, no permission on the way) is there but unreadable.
        return error == std::errc::not_a_directory ? FolderAccess::Missing
                                                   : FolderAccess::Unreadable;
    }
    fs::directory_iterator listing(path, error);
    // The kernel's views are never searched.
    return error || OnKernelView(path) ? FolderAccess::Unreadable : FolderAccess::Readable;
}
