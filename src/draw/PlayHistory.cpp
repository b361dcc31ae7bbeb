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

std::optional<PlayHistory> Parse(std::string_view text) {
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

}  // namespace

PlayHistory LoadPlayHistory(const std::string& path) {
    std::optional<std::string> bytes = ReadWholeFile(path);
    if (!bytes)
        return {};
    return Parse(*bytes).value_or(PlayHistory());
}

bool SavePlayHistory(const std::string& path, const PlayHistory& history) {
    std::string text(kHeader);
    text += '\n';
    for (const std::vector<std::string>& tracks : history) {
        text += "list " + std::to_string(tracks.size()) + '\n';
        for (const std::string& track : tracks) {
            text += track;
            text += '\n';
        }
    }
    text += "end " + std::to_string(history.size()) + '\n';
    return WriteFileAtomically(path, text);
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
