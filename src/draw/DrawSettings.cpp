/*
 * Translates the draw options to and from their names, and ties the history and the length cache
 * to one build. Reading a name tries the values against the function that writes them, so each
 * spelling stands in one place. Prepare sets up the builder before the build and Finish stores
 * what came of it; both go by the same two settings, FreshLists and RememberLengths.
 */
#include "draw/DrawSettings.h"

#include <algorithm>
#include <charconv>

#include "files/FileIo.h"
#include "files/Ascii.h"

const char* FitName(TimeFit fit) {
    switch (fit) {
        case TimeFit::Exact:
            return "exact";
        case TimeFit::Under:
            return "under";
        // Leaves the switch for the return below, which also answers for a value outside the enum.
        case TimeFit::Reach:
            break;
    }
    return "reach";
}

const char* SpreadName(Spread spread) {
    switch (spread) {
        case Spread::Folder:
            return "folder";
        case Spread::Artist:
            return "artist";
        case Spread::None:
            break;
    }
    return "none";
}

std::optional<TimeFit> FitNamed(const std::string& name) {
    for (TimeFit fit : {TimeFit::Reach, TimeFit::Exact, TimeFit::Under})
        if (EqualsIgnoringAsciiCase(name, FitName(fit)))
            return fit;
    return std::nullopt;
}

std::optional<Spread> SpreadNamed(const std::string& name) {
    for (Spread spread : {Spread::None, Spread::Folder, Spread::Artist})
        if (EqualsIgnoringAsciiCase(name, SpreadName(spread)))
            return spread;
    return std::nullopt;
}

std::optional<SpreadRule> SpreadRuleNamed(const std::string& text) {
    const size_t colon = text.find(':');
    std::optional<Spread> spread = SpreadNamed(text.substr(0, colon));
    // Without a colon, substr took the whole text and the distance is 1.
    if (!spread || colon == std::string::npos)
        return spread ? std::optional<SpreadRule>({*spread, 1}) : std::nullopt;
    const char* digits = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    int distance = 0;
    auto [stop, error] = std::from_chars(digits, end, distance);
    // The rest must be a number from first to last character: "folder:" and "folder:3x" are
    // refused, as are "none:2" and a distance outside 1 to kMaxSpreadDistance.
    if (*spread == Spread::None || digits == end || error != std::errc() || stop != end ||
        distance < 1 || distance > kMaxSpreadDistance)
        return std::nullopt;
    return SpreadRule{*spread, distance};
}

std::string SpreadRuleName(Spread spread, int distance) {
    // A distance of 1 is left out, so "artist:1" is written back as "artist".
    if (spread == Spread::None || distance <= 1)
        return SpreadName(spread);
    return std::string(SpreadName(spread)) + ":" + std::to_string(distance);
}

DrawFiles::DrawFiles(const std::string& trackListPath, const DrawSettings& settings)
    : settings_(settings),
      historyPath_(FolderOf(trackListPath) + kPlayHistoryFileName),
      cachePath_(FolderOf(trackListPath) + kLengthCacheFileName) {}

void DrawFiles::Prepare(PlayListBuilder& builder) {
    builder.Options.Fit = settings_.Fit;
    builder.Options.SpreadBy = settings_.SpreadBy;
    builder.Options.SpreadDistance = settings_.SpreadDistance;
    // Cleared even when no history is used, so a builder that served before holds nothing back
    // from its last build.
    builder.Options.Recent.clear();
    if (settings_.FreshLists > 0) {
        history_ = LoadPlayHistory(historyPath_);
        builder.Options.Recent = RecentTracks(history_, size_t(settings_.FreshLists));
    }
    if (settings_.RememberLengths) {
        cache_ = LengthCache::Load(cachePath_);
        // Wraps the length function the builder has now, so that one must be set before Prepare is
        // called.
        builder.TrackLength = cache_.Measuring(std::move(builder.TrackLength));
    }
}

bool DrawFiles::Finish(const BuildResult& result) {
    bool saved = true;
    // A build without tracks adds no list to the history.
    if (settings_.FreshLists > 0 && !result.Tracks.empty())
        saved = UpdatePlayHistory(historyPath_, result.Tracks, size_t(settings_.FreshLists));
    if (settings_.RememberLengths && cache_.Changed())
        saved = cache_.Update(cachePath_) && saved;
    return saved;
}
