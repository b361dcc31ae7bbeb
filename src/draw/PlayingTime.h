#pragma once

#include <cstdint>
#include <string>

// Targets of a build and how playing times are written, the same for the window and
// korvalen-cli.

// The largest targets: the builder window's fields and korvalen-cli's options stop here.
inline constexpr int64_t kMaxTrackCount = 9'999'999;
inline constexpr int64_t kMaxHours = 99'999;
inline constexpr int64_t kMaxMinutes = 59;

// The playing time hours:minutes in milliseconds.
constexpr int64_t PlayingTimeMs(int64_t hours, int64_t minutes) {
    return (hours * 3600 + minutes * 60) * 1000;
}

// Whether a build may aim at this: at least one track, or a playing time of at least a
// minute, and no more than the largest target.
constexpr bool IsCountTarget(int64_t count) {
    return count >= 1 && count <= kMaxTrackCount;
}
constexpr bool IsTimeTarget(int64_t ms) {
    return ms >= PlayingTimeMs(0, 1) && ms <= PlayingTimeMs(kMaxHours, kMaxMinutes);
}

// Milliseconds as H:MM:SS ("1:05:00"), whole seconds; the hours take as many digits as they
// need.
std::string FormatPlayingTime(int64_t ms);
// Milliseconds as players show a track's length: M:SS under an hour ("3:05"), H:MM:SS from
// an hour on ("1:02:03"); whole seconds.
std::string FormatTrackTime(int64_t ms);
// A difference of playing times as +M:SS or -M:SS ("-1:05"): the sign, whole minutes, seconds.
std::string FormatSignedMinutes(int64_t ms);
