#include "draw/PlayHistory.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

#include "files/FileIo.h"

namespace {

constexpr std::string_view kHeader = "KorvalenHistory 1";

// The next line (without its LF); nothing at the end or when the text breaks the format.
std::optional<std::string_view> NextLine(std::string_view& text) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos)
        return std::nullopt;
    std::string_view line = text.substr(0, end);
    if (line.find('\r') != std::string_view::npos)
        return std::nullopt;
    text.remove_prefix(end + 1);
    return line;
}

// The number after prefix in line, or nothing.
std::optional<size_t> NumberAfter(std::string_view line, std::string_view prefix) {
    if (line.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    line.remove_prefix(prefix.size());
    size_t value = 0;
    auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (error != std::errc() || end != line.data() + line.size())
        return std::nullopt;
    return value;
}

// The bytes a list takes in the file.
size_t ListSize(const std::vector<std::string>& tracks) {
    size_t size = 5 + std::to_string(tracks.size()).size() + 1;
    for (const std::string& track : tracks)
        size += track.size() + 1;
    return size;
}

void AppendList(std::string& text, const std::string* tracks, size_t count) {
    text += "list " + std::to_string(count) + '\n';
    for (size_t i = 0; i < count; ++i) {
        text += tracks[i];
        text += '\n';
    }
}

}  // namespace

std::optional<PlayHistory> ParsePlayHistory(std::string_view text) {
    if (NextLine(text) != kHeader)
        return std::nullopt;
    PlayHistory history;
    while (std::optional<std::string_view> line = NextLine(text)) {
        if (std::optional<size_t> lists = NumberAfter(*line, "end ")) {
            if (*lists != history.size() || !text.empty())
                return std::nullopt;
            return history;
        }
        std::optional<size_t> count = NumberAfter(*line, "list ");
        // Each track takes at least two bytes, which bounds what a damaged count can ask for.
        if (!count || *count > text.size() / 2)
            return std::nullopt;
        std::vector<std::string>& tracks = history.emplace_back();
        tracks.reserve(*count);
        for (size_t i = 0; i < *count; ++i) {
            std::optional<std::string_view> track = NextLine(text);
            if (!track || track->empty())
                return std::nullopt;
            tracks.emplace_back(*track);
        }
    }
    return std::nullopt;
}

PlayHistory LoadPlayHistory(const std::string& path) {
    FileContents file = ReadRegularFile(path, kMaxPlayHistoryFileSize);
    if (file.Status != ReadStatus::Ok)
        return {};
    return ParsePlayHistory(file.Data).value_or(PlayHistory());
}

std::string FormatPlayHistory(const PlayHistory& history, size_t maxSize) {
    // The newest lists that fit; when not even the newest does, its first tracks.
    constexpr size_t kEndLine = 32;  // "end ", the number and LF, at most
    const size_t room =
        std::max(maxSize, kHeader.size() + 1 + kEndLine) - kHeader.size() - 1 - kEndLine;
    size_t first = history.size();
    size_t used = 0;
    while (first > 0 && used + ListSize(history[first - 1]) <= room)
        used += ListSize(history[--first]);
    size_t partial = 0;
    if (first == history.size() && !history.empty()) {
        const std::vector<std::string>& newest = history.back();
        used = 5 + std::to_string(newest.size()).size() + 1;
        while (partial < newest.size() && used + newest[partial].size() + 1 <= room)
            used += newest[partial++].size() + 1;
    }
    std::string text(kHeader);
    text.reserve(used + kHeader.size() + kEndLine);
    text += '\n';
    for (size_t i = first; i < history.size(); ++i)
        AppendList(text, history[i].data(), history[i].size());
    if (partial > 0)
        AppendList(text, history.back().data(), partial);
    size_t lists = history.size() - first + (partial > 0 ? 1 : 0);
    text += "end " + std::to_string(lists) + '\n';
    return text;
}

bool SavePlayHistory(const std::string& path, const PlayHistory& history) {
    return WriteFileAtomically(path, FormatPlayHistory(history));
}

bool UpdatePlayHistory(const std::string& path, std::vector<std::string> tracks, size_t keep) {
    FileLock lock(path + ".lock", kUpdateLockWait);
    PlayHistory history = LoadPlayHistory(path);
    RememberPlayList(history, std::move(tracks), keep);
    return SavePlayHistory(path, history);
}

void RememberPlayList(PlayHistory& history, std::vector<std::string> tracks, size_t keep) {
    // A track that cannot stand on a line of its own is not remembered.
    std::erase_if(tracks, [](const std::string& track) {
        return track.empty() || track.find_first_of("\r\n") != std::string::npos;
    });
    if (keep == 0 || tracks.empty())
        return;
    history.push_back(std::move(tracks));
    if (history.size() > keep)
        history.erase(history.begin(), history.end() - std::ptrdiff_t(keep));
}

std::unordered_set<std::string> RecentTracks(const PlayHistory& history, size_t lists) {
    std::unordered_set<std::string> recent;
    size_t first = history.size() - std::min(lists, history.size());
    for (size_t i = first; i < history.size(); ++i)
        recent.insert(history[i].begin(), history[i].end());
    return recent;
}
