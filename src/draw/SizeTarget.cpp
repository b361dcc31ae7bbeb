#include "draw/SizeTarget.h"

#include <cmath>
#include <cstdio>

std::optional<int64_t> ParseSize(const std::string& text) {
    size_t i = 0;
    double whole = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        whole = whole * 10 + (text[i] - '0');
    if (i < text.size() && text[i] == '.') {
        double scale = 0.1;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            whole += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    if (digits == 0 || digits > 20)
        return std::nullopt;
    double unit = 1;
    if (i < text.size()) {
        switch (text[i]) {
            case 'k':
            case 'K':
                unit = 1024.0;
                break;
            case 'm':
            case 'M':
                unit = 1024.0 * 1024;
                break;
            case 'g':
            case 'G':
                unit = 1024.0 * 1024 * 1024;
                break;
            default:
                return std::nullopt;
        }
        ++i;
    }
    if (i != text.size())
        return std::nullopt;
    const double bytes = std::floor(whole * unit);
    if (!(bytes >= 1) || bytes > double(kMaxSizeTarget))
        return std::nullopt;
    return int64_t(bytes);
}

std::optional<int64_t> SizeOfMegabytes(double megabytes) {
    // Whole tenths, written without the C library, whose decimal point follows the locale.
    const double tenths = std::round(megabytes * 10);
    if (!(tenths >= 0 && tenths < 1e18))
        return std::nullopt;
    const int64_t whole = int64_t(tenths);
    return ParseSize(std::to_string(whole / 10) + "." + std::to_string(whole % 10) + "M");
}

std::string FormatSize(int64_t bytes) {
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    if (bytes < 1024)
        return std::to_string(bytes) + " B";
    double value = double(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}
