#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The tracks of the last play lists built, kept in a file beside the track list, so that a
// build can hold back what was played lately (DrawOptions::Recent).
//
// The file: a line "KorvalenHistory 1"; per play list, oldest first, a line "list COUNT" and
// its COUNT tracks, one per line (bytes as in the track list; a path holds no CR or LF); then
// "end LISTS". Lines end with LF. A file that breaks any of this is damaged: it is ignored as
// a whole, and the next save writes a sound one. So is a file longer than
// kMaxPlayHistoryFileSize, which a save never writes (the oldest lists give way first), so
// that a damaged or planted file of any size costs no more memory than that to look at.

inline constexpr const char* kPlayHistoryFileName = "PlayHistory.dat";
inline constexpr size_t kMaxPlayHistoryFileSize = size_t(64) << 20;

using PlayHistory = std::vector<std::vector<std::string>>;  // play lists, oldest first

// The history in the file at path; empty when the file is missing or damaged. Never throws.
PlayHistory LoadPlayHistory(const std::string& path);
// Replaces the file atomically; false when it cannot be written.
bool SavePlayHistory(const std::string& path, const PlayHistory& history);
// Adds a play list to the history in the file at path as RememberPlayList does: the file is
// read, changed and written under a lock (FileLock on path + ".lock"), so that builds that end
// at the same moment in two copies of the program each add their list. False when the file
// cannot be written.
bool UpdatePlayHistory(const std::string& path, std::vector<std::string> tracks, size_t keep);

// The file's text and back; nothing for a damaged text. The text is never longer than
// maxSize: the oldest lists give way first, and a newest list that does not fit alone keeps
// its first tracks.
std::string FormatPlayHistory(const PlayHistory& history, size_t maxSize = kMaxPlayHistoryFileSize);
std::optional<PlayHistory> ParsePlayHistory(std::string_view text);

// Adds a play list as the newest and keeps only the newest keep lists. An empty play list or
// keep = 0 adds nothing.
void RememberPlayList(PlayHistory& history, std::vector<std::string> tracks, size_t keep);
// The tracks of the newest lists play lists of the history.
std::unordered_set<std::string> RecentTracks(const PlayHistory& history, size_t lists);
