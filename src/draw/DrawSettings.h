#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "draw/LengthCache.h"
#include "draw/PlayHistory.h"
#include "draw/PlayListBuilder.h"
#include "index/TrackIndex.h"

// The draw options as the settings file keeps them (see Settings.h), in section [CreatePlayList]:
//   Fit=reach|exact|under      how a time build ends (reach: the plain rule)
//   Spread=none|folder|artist  tracks that must not follow one another; with folder:N or
//                              artist:N none within N places of each other (folder:1 is folder)
//   FreshLists=N               hold back the tracks of the last N play lists (0: off)
//   RememberLengths=0|1        keep measured lengths in the track index
//   Where=QUERY                draw only the tracks that match (TrackQuery.h; "": all)
//   Per=none|artist|album      the same chance for each artist or album
//   Albums=0|1                 whole albums
//   Weight=none|rating         tracks rated high come more often
//   FreshDays=N                hold back the tracks drawn in the last N days (0: off)
// A missing key or a value not listed gives the default, which is the plain draw.
enum class DrawPer { None, Artist, Album };
enum class DrawWeight { None, Rating };

struct DrawSettings {
    TimeFit Fit = TimeFit::Reach;
    Spread SpreadBy = Spread::None;
    int FreshLists = 0;
    bool RememberLengths = false;
    int SpreadDistance = 1;  // with SpreadBy: the N of folder:N and artist:N
    std::string Where;
    DrawPer Per = DrawPer::None;
    bool Albums = false;
    DrawWeight Weight = DrawWeight::None;
    int FreshDays = 0;

    // Whether the draw needs what the track index knows of the tracks.
    bool UsesIndex() const {
        return !Where.empty() || Per != DrawPer::None || Albums || Weight != DrawWeight::None ||
               FreshDays > 0;
    }
};

inline constexpr int kMaxFreshLists = 999;
inline constexpr int kMaxFreshDays = 9999;
inline constexpr int kMaxSpreadDistance = 99;

// The names used by the settings file and korvalen-cli; nothing for an unknown name.
const char* FitName(TimeFit fit);
const char* SpreadName(Spread spread);
const char* PerName(DrawPer per);
const char* WeightName(DrawWeight weight);
std::optional<TimeFit> FitNamed(const std::string& name);
std::optional<Spread> SpreadNamed(const std::string& name);
std::optional<DrawPer> PerNamed(const std::string& name);
std::optional<DrawWeight> WeightNamed(const std::string& name);

// A spread with its distance as the settings file and korvalen-cli name it: "none", "folder",
// "artist", or "folder:N" / "artist:N" with N from 1 to kMaxSpreadDistance ("artist" is
// "artist:1"); nothing for anything else.
struct SpreadRule {
    Spread By = Spread::None;
    int Distance = 1;
};
std::optional<SpreadRule> SpreadRuleNamed(const std::string& text);
std::string SpreadRuleName(Spread spread, int distance);

// The files of a build with settings, kept beside the track list: the history of recent play
// lists (read when FreshLists > 0) and the lengths measured, in the track index (when
// RememberLengths; the lengths of an older LengthCache.dat beside it are carried over once).
// Neither is ever an error: a missing or damaged file is read as empty (a damaged index is set
// aside and made anew), a failed write only reported.
//
//   DrawFiles files(trackListPath, settings);
//   files.Prepare(builder);                  // options, recent tracks, cached lengths
//   BuildResult result = builder.BuildByTime(...);
//   bool saved = files.Finish(result);       // false when a file could not be written
//
// The object must outlive the build (the builder's length function refers to it).
class DrawFiles {
public:
    DrawFiles(const std::string& trackListPath, const DrawSettings& settings);

    void Prepare(PlayListBuilder& builder);
    bool Finish(const BuildResult& result);

    const std::string& HistoryPath() const { return historyPath_; }
    const std::string& CachePath() const { return indexPath_; }
    ~DrawFiles();

private:
    void CarryOverLengthCache();

    DrawSettings settings_;
    std::string historyPath_;
    std::string cachePath_;  // LengthCache.dat, read once into the index
    std::string indexPath_;
    PlayHistory history_;
    std::unique_ptr<TrackIndex> index_;
    std::vector<TrackIndex::Length> measured_;  // lengths to keep
    std::mutex lengthsLock_;                    // over index_ and measured_ while a draw runs
    std::atomic<bool> indexFailed_{false};
};
