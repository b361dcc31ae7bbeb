#include "files/FileError.h"

#include <cstring>

std::string FormatFileMessage(const char* format, const std::string& path) {
    std::string text = format;
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, path);
    return text;
}
