/*
 * Translates the draw settings to and from their names, and ties a draw to the files kept between
 * runs. Prepare comes before the draw: it sets the builder's options and wraps its TrackLength, so
 * that lengths are looked up in the index before they are measured. New lengths gather in
 * measured_ during the draw, and Finish stores them with the play history afterwards. The wrapped
 * function holds a pointer to the DrawFiles object, which must therefore live as long as the
 * builder may call it.
 */
#include "draw/DrawSettings.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "files/Ascii.h"
#include "files/FileIo.h"

// Reach leaves the switch and shares the last return, so a value outside the enumeration is named
// "reach" as well.
const char* FitName(TimeFit fit) {
    switch (fit) {
        case TimeFit::Exact:
            return "exact";
        case TimeFit::Under:
            return "under";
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

const char* PerName(DrawPer per) {
    return per == DrawPer::Artist ? "artist" : per == DrawPer::Album ? "album" : "none";
}

const char* WeightName(DrawWeight weight) {
    return weight == DrawWeight::Rating ? "rating" : "none";
}

// Compares with what PerName gives, so each spelling stands in one place. A new value must also
// join the list here, or its name is not recognised. The three functions below work the same way.
std::optional<DrawPer> PerNamed(const std::string& name) {
    for (DrawPer per : {DrawPer::None, DrawPer::Artist, DrawPer::Album})
        if (EqualsIgnoringAsciiCase(name, PerName(per)))
            return per;
    return std::nullopt;
}

std::optional<DrawWeight> WeightNamed(const std::string& name) {
    for (DrawWeight weight : {DrawWeight::None, DrawWeight::Rating})
        if (EqualsIgnoringAsciiCase(name, WeightName(weight)))
            return weight;
    return std::nullopt;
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

// "artist" gives a distance of 1 and "artist:3" a distance of 3. Without a colon, substr takes the
// whole text.
std::optional<SpreadRule> SpreadRuleNamed(const std::string& text) {
    const size_t colon = text.find(':');
    std::optional<Spread> spread = SpreadNamed(text.substr(0, colon));
    if (!spread || colon == std::string::npos)
        return spread ? std::optional<SpreadRule>({*spread, 1}) : std::nullopt;
    const char* digits = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    int distance = 0;
    auto [stop, error] = std::from_chars(digits, end, distance);
    // Refuses "none:2", "artist:", "artist:0", "artist:3x" and a distance above the limit. A blank
    // after the colon is refused too, as from_chars skips none.
    if (*spread == Spread::None || digits == end || error != std::errc() || stop != end ||
        distance < 1 || distance > kMaxSpreadDistance)
        return std::nullopt;
    return SpreadRule{*spread, distance};
}

// The way back from SpreadRuleNamed: a distance of 1 is left out, so "artist:1" comes back as
// "artist".
std::string SpreadRuleName(Spread spread, int distance) {
    if (spread == Spread::None || distance <= 1)
        return SpreadName(spread);
    return std::string(SpreadName(spread)) + ":" + std::to_string(distance);
}

DrawFiles::DrawFiles(const std::string& trackListPath, const DrawSettings& settings)
    : settings_(settings),
      historyPath_(FolderOf(trackListPath) + kPlayHistoryFileName),
      cachePath_(FolderOf(trackListPath) + kLengthCacheFileName),
      indexPath_(TrackIndexPathFor(trackListPath)) {}

DrawFiles::~DrawFiles() = default;

namespace {

constexpr const char* kCarriedOverNote = "LengthCache.dat";

}  // namespace

// The lengths of LengthCache.dat, which the index replaces, go into it the first time.
void DrawFiles::CarryOverLengthCache() {
    // A note that is not empty means the lengths were carried over in an earlier run.
    if (!index_->Note(kCarriedOverNote).empty())
        return;
    if (FileExists(cachePath_)) {
        std::vector<TrackIndex::Length> lengths;
        LengthCache::Load(cachePath_)
            .ForEach([&](const std::string& path, const FileStamp& stamp, int64_t ms) {
                lengths.push_back({path, stamp, ms});
            });
        index_->PutLengths(lengths);
    }
    // Set last, so that a failure while storing the lengths leaves the note unset and the next run
    // tries again. It is set without an old cache file too.
    index_->SetNote(kCarriedOverNote, "carried over");
}

void DrawFiles::Prepare(PlayListBuilder& builder) {
    builder.Options.Fit = settings_.Fit;
    builder.Options.SpreadBy = settings_.SpreadBy;
    builder.Options.SpreadDistance = settings_.SpreadDistance;
    // Cleared first, so that a builder used before does not keep the tracks of an earlier draw
    // when FreshLists is 0.
    builder.Options.Recent.clear();
    if (settings_.FreshLists > 0) {
        history_ = LoadPlayHistory(historyPath_);
        builder.Options.Recent = RecentTracks(history_, size_t(settings_.FreshLists));
    }
    if (!settings_.RememberLengths)
        return;
    try {
        index_ = std::make_unique<TrackIndex>(indexPath_);
        CarryOverLengthCache();
    } catch (const IndexError&) {
        // An index that opened but failed while taking over the old lengths is dropped too, and
        // the builder keeps its own TrackLength.
        index_.reset();
        indexFailed_ = true;  // measured as without the option, and said at the end
        return;
    }
    // A draw may measure on several threads at once: the index is asked, and what was
    // measured noted, one thread at a time.
    builder.TrackLength = [this,
                           measure = std::move(builder.TrackLength)](const std::string& path) {
        // Taken before measuring: if the file changes meanwhile, the length is noted under the old
        // stamp, which will not match next time, and the file is measured again.
        std::optional<FileStamp> stamp = StampOf(path);
        if (!stamp)
            return measure(path);
        try {
            // Held for the lookup alone. The measuring below runs without the lock, so that
            // several threads can measure at once.
            const std::lock_guard<std::mutex> lock(lengthsLock_);
            std::optional<KnownTrack> known = index_->Find(path);
            if (known && known->Stamp == *stamp && known->LengthMs > 0)
                return known->LengthMs;
        } catch (const IndexError&) {
            // The draw goes on: the track is measured below, and Finish reports the failure.
            indexFailed_ = true;
        }
        const int64_t ms = measure(path);
        // A length of 0 or less is not noted, so such a file is measured anew in the next draw.
        if (ms > 0) {
            const std::lock_guard<std::mutex> lock(lengthsLock_);
            measured_.push_back({path, *stamp, ms});
        }
        return ms;
    };
}

// A failure to save the history does not keep the lengths from being stored; either failure gives
// false. measured_ is read without the lock here, so the threads of the draw must have ended.
bool DrawFiles::Finish(const BuildResult& result) {
    bool saved = true;
    // A draw without tracks leaves the history as it was.
    if (settings_.FreshLists > 0 && !result.Tracks.empty())
        saved = UpdatePlayHistory(historyPath_, result.Tracks, size_t(settings_.FreshLists));
    if (index_ && !measured_.empty()) {
        try {
            index_->PutLengths(measured_);
        } catch (const IndexError&) {
            indexFailed_ = true;
        }
    }
    return saved && !indexFailed_;
}
