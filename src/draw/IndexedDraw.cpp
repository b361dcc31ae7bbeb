/*
 * Draws a play list from the tracks an index knows, by narrowing and ordering the pool and leaving
 * the choice itself to the play list builder. Prepare opens the index, fills it where tags are
 * needed, hands recently drawn paths to the builder and gathers the matching tracks. Draw then
 * passes the builder rows, paths or one entry per album, and Finish records what was drawn. The
 * calls must come in that order, since Draw and Finish use the list and the index that Prepare set
 * up. The builder is changed on the way: its options, and for whole albums its file functions too.
 */
#include "draw/IndexedDraw.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "draw/DrawOrder.h"
#include "files/FileIo.h"
#include "index/ListRows.h"
#include "tracklist/TrackListFile.h"

namespace {

constexpr int64_t kSecondsPerDay = 86'400;
// A track not rated counts as this many stars when ratings are weights.
constexpr int kUnratedStars = 3;

// Numbers for names, in the order met.
class Names {
public:
    // The size is read before the insertion, so a new name gets the next number from 0 up; a name
    // met before keeps its own and the number offered is dropped.
    uint32_t Of(std::string_view name) {
        auto [found, added] = numbers_.try_emplace(std::string(name), uint32_t(numbers_.size()));
        return found->second;
    }

private:
    std::unordered_map<std::string, uint32_t> numbers_;
};

}  // namespace

IndexedDraw::IndexedDraw(const DrawSettings& settings, const std::string& trackListFile,
                         bool fromStream, int64_t nowSeconds)
    : settings_(settings),
      trackListFile_(trackListFile),
      fromStream_(fromStream),
      now_(nowSeconds) {}

IndexedDraw::~IndexedDraw() = default;

bool IndexedDraw::Prepare(const TrackListFile& list, PlayListBuilder& builder,
                          const std::atomic<bool>& stop, IndexProgress& progress) {
    // Only the address is kept, and PathsOf and DrawTracks read lines through it later, so the
    // list must outlive the draw.
    list_ = &list;
    index_ = std::make_unique<TrackIndex>(TrackIndexPathFor(trackListFile_));
    index_->SetStop(&stop);
    const bool needsTags = !settings_.Where.empty() || settings_.Per != DrawPer::None ||
                           settings_.Albums || settings_.Weight != DrawWeight::None;
    // A stream has no list file to compare the index with, so its entries are always looked
    // through and no file name is passed on. With FreshDays alone no tags are needed and the fill
    // is skipped.
    if (needsTags && (fromStream_ || !ListIndexed(*index_, trackListFile_))) {
        const IndexSummary filled = FillIndex(*index_, list, FillScope::Missing, progress, stop,
                                              fromStream_ ? "" : trackListFile_);
        if (filled.Stopped)
            return false;
    }
    // With FreshDays = 7 the limit is now_ - 604800 seconds. The paths join whatever Recent
    // already holds.
    if (settings_.FreshDays > 0)
        for (std::string path : index_->DrawnSince(now_ - settings_.FreshDays * kSecondsPerDay))
            builder.Options.Recent.insert(std::move(path));
    Gather(list);
    return !stop;
}

// The tracks of the list that the filter matches, with what the modes need, in the list's order;
// without tags to look at (fresh days alone) every entry.
void IndexedDraw::Gather(const TrackListFile& list) {
    tracks_.clear();
    const bool needsTags = !settings_.Where.empty() || settings_.Per != DrawPer::None ||
                           settings_.Albums || settings_.Weight != DrawWeight::None;
    if (!needsTags) {
        // Only Row is set here. The other fields stay 0, which does no harm, as each setting that
        // reads them makes needsTags true.
        tracks_.resize(list.Count());
        for (size_t row = 0; row < list.Count(); ++row)
            tracks_[row].Row = uint32_t(row);
        return;
    }
    const TrackQuery query = ParseTrackQuery(settings_.Where);
    const ListRows rows(list);
    Names artists, albums;
    std::string key;
    index_->ForEachMatching(query, [&](const IndexedTrack& indexed) {
        // The index may know tracks that this list does not have; they are passed over.
        std::optional<uint32_t> row = rows.Find(indexed.Path);
        if (!row)
            return;
        Track track;
        track.Row = *row;
        // An artist the tags do not name stands for the folder's; so does an album.
        const std::string_view artist =
            !indexed.Artist.empty() ? indexed.Artist : indexed.AlbumArtist;
        const std::string folder = FolderOf(std::string(indexed.Path));
        // The leading control character keeps a folder's key apart from an artist whose name reads
        // the same as the folder.
        track.Artist = artist.empty() ? artists.Of("\x1e" + folder) : artists.Of(artist);
        if (indexed.Album.empty()) {
            key = "\x1e" + folder;
        } else {
            // The artist is part of the key, so two albums called "Best Of" by different artists
            // stay two. The album artist goes first, which holds an album together when its tracks
            // name different artists.
            key.assign(!indexed.AlbumArtist.empty() ? indexed.AlbumArtist : artist);
            (key += '\x1f') += indexed.Album;
        }
        track.Album = albums.Of(key);
        track.Disc = indexed.Disc;
        track.Number = indexed.Track;
        track.Rating = indexed.Rating;
        tracks_.push_back(track);
    });
    // Put back in list order, so that the pool, and with it what a seed gives, does not hang on
    // the order in which the index visits its tracks.
    std::sort(tracks_.begin(), tracks_.end(),
              [](const Track& a, const Track& b) { return a.Row < b.Row; });
}

double IndexedDraw::WeightOf(int rating) const {
    if (settings_.Weight != DrawWeight::Rating)
        return 1;
    // A rating of 5 weighs five times a rating of 1; a rating of 0 weighs 3.
    return rating > 0 ? rating : kUnratedStars;
}

// The order holds positions in tracks_, not rows of the list; the row is looked up here.
std::vector<std::string> IndexedDraw::PathsOf(const std::vector<size_t>& order) const {
    std::vector<std::string> paths;
    paths.reserve(order.size());
    for (size_t i : order)
        paths.emplace_back(list_->Line(tracks_[i].Row));
    return paths;
}

BuildResult IndexedDraw::Draw(PlayListBuilder& builder, bool byCount, int64_t target) {
    if (settings_.Albums)
        return DrawAlbums(builder, byCount, target);
    return DrawTracks(builder, byCount, target);
}

BuildResult IndexedDraw::DrawTracks(PlayListBuilder& builder, bool byCount, int64_t target) {
    const bool weighed = settings_.Per != DrawPer::None || settings_.Weight != DrawWeight::None;
    // With nothing to weigh and plain options the builder can work on row numbers, so no path is
    // copied for the pool.
    if (!weighed && builder.Options.IsPlain()) {
        std::vector<uint32_t> rows;
        rows.reserve(tracks_.size());
        for (const Track& track : tracks_)
            rows.push_back(track.Row);
        return byCount ? builder.BuildRowsByCount(*list_, target, &rows)
                       : builder.BuildRowsByTime(*list_, target, &rows);
    }
    std::vector<size_t> order(tracks_.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (weighed) {
        std::vector<OrderItem> items;
        items.reserve(tracks_.size());
        for (const Track& track : tracks_)
            items.push_back({settings_.Per == DrawPer::Album ? track.Album : track.Artist,
                             WeightOf(track.Rating)});
        order = WeightedOrder(items, settings_.Per != DrawPer::None, builder.Random);
        // Tells the builder to keep to the weighted order. Without weights the entries go over in
        // list order and the option is left as it was.
        builder.Options.InOrder = true;
    }
    std::vector<std::string> entries = PathsOf(order);
    return byCount ? builder.BuildByCount(std::move(entries), target)
                   : builder.BuildByTime(std::move(entries), target);
}

// Whole albums: each album is one entry of the draw, named by its first track, that exists
// while one of its tracks does and that lasts (or takes, or counts) what its tracks do
// together; the albums drawn then give their tracks in disc and track order.
BuildResult IndexedDraw::DrawAlbums(PlayListBuilder& builder, bool byCount, int64_t target) {
    std::unordered_map<uint32_t, std::vector<size_t>> byAlbum;
    std::vector<uint32_t> albumOrder;  // the albums as the list first names them
    for (size_t i = 0; i < tracks_.size(); ++i) {
        auto [found, added] = byAlbum.try_emplace(tracks_[i].Album);
        if (added)
            albumOrder.push_back(tracks_[i].Album);
        found->second.push_back(i);
    }
    std::vector<std::vector<std::string>> albumTracks;
    std::vector<OrderItem> items;
    for (uint32_t album : albumOrder) {
        std::vector<size_t>& members = byAlbum[album];
        // Stable, so tracks with the same disc and number, such as those where both are 0, stay in
        // list order.
        std::stable_sort(members.begin(), members.end(), [&](size_t a, size_t b) {
            const Track &x = tracks_[a], &y = tracks_[b];
            return std::tie(x.Disc, x.Number) < std::tie(y.Disc, y.Number);
        });
        // The mean, not the sum, so a long album is not favoured for its length: ratings of 5, 4
        // and 0 give (5 + 4 + 3) / 3 = 4.
        double weight = 0;
        for (size_t i : members)
            weight += WeightOf(tracks_[i].Rating);
        items.push_back({tracks_[members.front()].Artist, weight / double(members.size())});
        albumTracks.push_back(PathsOf(members));
    }
    // Only Per=artist needs grouping here; for Per=album each album is already a single entry.
    const std::vector<size_t> order =
        WeightedOrder(items, settings_.Per == DrawPer::Artist, builder.Random);
    std::unordered_map<std::string, size_t> albumOf;  // by the album's first track
    std::vector<std::string> entries;
    for (size_t album : order) {
        albumOf.emplace(albumTracks[album].front(), album);
        entries.push_back(albumTracks[album].front());
    }
    // Each track is looked at once.
    auto exists = std::make_shared<std::unordered_map<std::string, bool>>();
    // Takes a copy of the builder's FileExists before it is replaced below; calling the member
    // instead would lead back into the album version. The answers sit behind a shared pointer, so
    // all copies of this function share them.
    auto trackExists = [exists, fileExists = builder.FileExists](const std::string& path) {
        auto [found, added] = exists->try_emplace(path, false);
        if (added)
            found->second = fileExists(path);
        return found->second;
    };
    // This function and the next refer to locals of this method, so they serve this one draw only:
    // the builder needs new ones before another build.
    builder.FileExists = [&, trackExists](const std::string& entry) {
        for (const std::string& track : albumTracks[albumOf.at(entry)])
            if (trackExists(track))
                return true;
        return false;
    };
    // By count each existing track adds 1, so an album of 12 with 2 files missing lasts 10.
    // Otherwise missing tracks are left out, but one existing track without a usable length makes
    // the whole album 0.
    builder.TrackLength = [&, trackExists,
                           measure = builder.TrackLength](const std::string& entry) {
        int64_t total = 0;
        for (const std::string& track : albumTracks[albumOf.at(entry)]) {
            if (!trackExists(track))
                continue;
            const int64_t length = byCount ? 1 : measure(track);
            if (length <= 0 && !byCount)
                return int64_t(0);  // an album is whole or not drawn
            total += length;
        }
        return total;
    };
    builder.Options.InOrder = true;
    // Used for counts as well: the lengths are then numbers of tracks, and so is the target.
    BuildResult drawn = builder.BuildByTime(std::move(entries), target);
    BuildResult result;
    for (const std::string& entry : drawn.Tracks)
        for (const std::string& track : albumTracks[albumOf.at(entry)])
            if (trackExists(track))
                result.Tracks.push_back(track);
    // By count the builder's total is a number of tracks, not a time, so it is not passed on.
    result.TotalMs = byCount ? 0 : drawn.TotalMs;
    result.TargetReached = drawn.TargetReached;
    result.Fitted = drawn.Fitted;
    return result;
}

bool IndexedDraw::Finish(const std::vector<std::string>& tracks) {
    try {
        // Lets go of the stop flag given in Prepare, so that a stop asked for late does not reach
        // the recording.
        index_->SetStop(nullptr);
        index_->RecordDrawn(tracks, now_);
        return true;
    } catch (const IndexError&) {
        return false;
    }
}

bool NoteDrawn(const std::string& trackListFile, const std::vector<std::string>& tracks,
               int64_t nowSeconds) {
    const std::string path = TrackIndexPathFor(trackListFile);
    // No index is not a failure: there is nothing to note in, and none is made for it.
    if (tracks.empty() || !FileExists(path))
        return true;
    try {
        TrackIndex index(path);
        index.RecordDrawn(tracks, nowSeconds);
        return true;
    } catch (const IndexError&) {
        return false;
    }
}
