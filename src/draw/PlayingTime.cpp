#include "draw/PlayingTime.h"

#include <cstdio>

std::string FormatPlayingTime(int64_t ms) {
    const long long seconds = static_cast<long long>((ms < 0 ? 0 : ms) / 1000);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

std::string FormatTrackTime(int64_t ms) {
    const long long seconds = static_cast<long long>((ms < 0 ? 0 : ms) / 1000);
    if (seconds >= 3600)
        return FormatPlayingTime(ms);
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

std::string FormatSignedMinutes(int64_t ms) {
    const long long seconds = static_cast<long long>((ms < 0 ? -(ms / 1000) : ms / 1000));
    char text[48];
    std::snprintf(text, sizeof text, "%c%lld:%02lld", ms < 0 ? '-' : '+', seconds / 60,
                  seconds % 60);
    return text;
}
