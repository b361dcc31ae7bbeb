#include "scan/TrackListUpdate.h"

#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "files/FileIo.h"
#include "tracklist/TrackListSave.h"

namespace {

// Every character that parts a path's folders (IsPathSeparator).
constexpr std::string_view kSeparators = kPathSeparator == '/' ? "/" : "/\\";

// Whether path lies below folder (which ends in a separator), either separator taken for the
// other where both are separators: "C:/Music/a.mp3" lies below "C:\Music\".
bool LiesBelow(std::string_view folder, std::string_view path) {
    if (folder.empty() || path.size() <= folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (path[i] != folder[i] && !(IsPathSeparator(path[i]) && IsPathSeparator(folder[i])))
            return false;
    return true;
}

// Where a path lies among the searched places.
struct Place {
    size_t Root;            // the first root whose folder holds it: the walk reached it there
    std::string_view Rest;  // the path after that root's folder
    bool Kept;              // below a root that could not be read: left as it is
};

class Places {
public:
    explicit Places(const PlacesSearch& search) {
        for (size_t root = 0; root < search.Roots.size(); ++root) {
            // As the scanner forms the paths it finds: the root as it takes it, a separator added.
            std::string folder = SearchRoot(search.Roots[root]);
            if (!folder.empty() && !IsPathSeparator(folder.back()))
                folder.push_back(kPathSeparator);
            const bool read = root < search.RootRead.size() ? search.RootRead[root] : true;
            folders_.push_back({std::move(folder), read});
        }
    }

    std::optional<Place> Of(std::string_view path) const {
        std::optional<Place> place;
        bool kept = false;
        for (size_t root = 0; root < folders_.size(); ++root) {
            if (!LiesBelow(folders_[root].Path, path))
                continue;
            if (!place)
                place = Place{root, path.substr(folders_[root].Path.size()), false};
            kept = kept || !folders_[root].Read;
        }
        if (place)
            place->Kept = kept;
        return place;
    }

private:
    struct Folder {
        std::string Path;  // ends in a separator; empty for a root that names no place
        bool Read;
    };
    std::vector<Folder> folders_;
};

// The order in which a walk meets two paths below the searched places: by root, then folder
// by folder, each folder's names in the walk's name order.
int CompareInWalk(const Place& a, const Place& b, const NameOrder& order) {
    if (a.Root != b.Root)
        return a.Root < b.Root ? -1 : 1;
    std::string_view restA = a.Rest, restB = b.Rest;
    for (;;) {
        const size_t endA = restA.find_first_of(kSeparators),
                     endB = restB.find_first_of(kSeparators);
        const std::string_view nameA = restA.substr(0, endA), nameB = restB.substr(0, endB);
        if (nameA != nameB)
            return order.Compare(nameA, nameB);
        if (endA == std::string_view::npos || endB == std::string_view::npos)
            return (endB == std::string_view::npos) - (endA == std::string_view::npos);
        restA.remove_prefix(endA + 1);
        restB.remove_prefix(endB + 1);
    }
}

void AppendLine(std::string& text, std::string_view line) {
    text.append(line);
    text.append("\r\n");
}

// Whether a line of the list lies below folder.
bool HoldsLineBelow(const TrackList& list, std::string folder) {
    if (!IsPathSeparator(folder.back()))
        folder.push_back(kPathSeparator);
    for (size_t row = 0; row < list.Count(); ++row)
        if (LiesBelow(folder, list.Line(row)))
            return true;
    return false;
}

}  // namespace

PlacesSearch SearchPlaces(const std::vector<std::string>& roots, SearchKinds kinds,
                          FolderScanner::Events events, const std::atomic<bool>* stop,
                          NameOrder order, const TrackList* mergeInto) {
    PlacesSearch search;
    search.Roots = roots;
    auto fileFound = std::move(events.FileFound);
    events.FileFound = [&search, &fileFound](const std::string& file) {
        search.Files.push_back(file);
        if (fileFound)
            fileFound(file);
    };
    auto folderUnreadable = std::move(events.FolderUnreadable);
    auto notRead = [&search, &folderUnreadable](const std::string& folder) {
        search.Unreadable.push_back(folder);
        if (folderUnreadable)
            folderUnreadable(folder);
    };
    events.FolderUnreadable = notRead;
    FolderScanner scanner(kinds, std::move(events), stop, std::move(order));
    for (const std::string& root : roots) {
        const size_t foundBefore = search.Files.size();
        bool read = scanner.ScanRoot(root);
        // An empty folder where a disk is mounted when it is there: its lines are not gone.
        const std::string folder = SearchRoot(root);
        if (read && mergeInto && search.Files.size() == foundBefore && !folder.empty() &&
            LooksUnmounted(folder) && HoldsLineBelow(*mergeInto, folder)) {
            notRead(folder);
            read = false;
        }
        search.RootRead.push_back(read);
    }
    search.Stopped = stop && stop->load();
    return search;
}

TrackListUpdate MergeSearch(TrackList& list, const PlacesSearch& search, const NameOrder& order) {
    TrackListUpdate update;
    update.Unreadable = search.Unreadable;
    update.Stopped = search.Stopped;
    if (search.Stopped)
        return update;
    const Places places(search);
    TrackList found;
    found.Append(search.Files);

    // Which lines stay, and the last of them that the walk's order can place new files by.
    enum class Row : char { Removed, Kept, Placed };
    std::vector<Row> rows(list.Count(), Row::Kept);
    size_t lastPlaced = list.Count();
    for (size_t row = 0; row < list.Count(); ++row) {
        const std::string_view line = list.Line(row);
        const std::optional<Place> place = places.Of(line);
        if (!place || place->Kept)
            continue;
        if (!found.Contains(line) && NoLongerExists(std::string(line))) {
            rows[row] = Row::Removed;
            ++update.Removed;
            continue;
        }
        rows[row] = Row::Placed;
        lastPlaced = row;
    }
    // A line that spells a found file with the other separator names it already.
    std::unordered_set<std::string> spelledOtherwise;
    if constexpr (kPathSeparator != '/')
        for (size_t row = 0; row < list.Count(); ++row)
            if (list.Line(row).find('/') != std::string_view::npos)
                spelledOtherwise.insert(WithSystemSeparators(std::string(list.Line(row))));
    std::vector<std::string_view> added;
    for (const std::string& file : search.Files)
        if (!list.Contains(file) && !spelledOtherwise.contains(file))
            added.push_back(file);
    update.Added = added.size();
    if (update.Added == 0 && update.Removed == 0)
        return update;

    std::string text;
    size_t next = 0;
    auto addUpTo = [&](std::optional<Place> before) {
        for (; next < added.size(); ++next) {
            if (before && CompareInWalk(*places.Of(added[next]), *before, order) > 0)
                break;
            AppendLine(text, added[next]);
        }
    };
    for (size_t row = 0; row < list.Count(); ++row) {
        if (rows[row] == Row::Removed)
            continue;
        if (rows[row] == Row::Placed && next < added.size())
            addUpTo(places.Of(list.Line(row)));
        AppendLine(text, list.Line(row));
        if (row == lastPlaced)
            addUpTo(std::nullopt);
    }
    addUpTo(std::nullopt);
    TrackList merged;
    merged.Assign(std::move(text));
    list = std::move(merged);
    return update;
}

TrackListUpdate UpdateTrackList(TrackList& list, const std::vector<std::string>& roots,
                                SearchKinds kinds, FolderScanner::Events events,
                                const std::atomic<bool>* stop, const NameOrder& order) {
    const PlacesSearch search = SearchPlaces(roots, kinds, std::move(events), stop, order, &list);
    return MergeSearch(list, search, order);
}

TrackListUpdate UpdateTrackListFile(const std::string& listFile, TrackList& list,
                                    const std::vector<std::string>& roots, SearchKinds kinds,
                                    FolderScanner::Events events, const WriteMergedList& write) {
    // The walk may take long; the lock is held only from the second read to the write.
    const NameOrder order = NameOrder::ForUser();
    const PlacesSearch search =
        SearchPlaces(roots, kinds, std::move(events), nullptr, order, &list);
    const TrackListLock lock(listFile);
    list.Load(listFile);
    const TrackListUpdate update = MergeSearch(list, search, order);
    write(list, update);
    return update;
}
