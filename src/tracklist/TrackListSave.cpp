#include "tracklist/TrackListSave.h"

#include <functional>
#include <string_view>

#include "files/FileError.h"
#include "tracklist/TrackListFile.h"

namespace {

// The paths of a list, in order, in one word.
template <typename Lines>
uint64_t FingerprintOf(const Lines& lines) {
    uint64_t fingerprint = lines.Count();
    for (size_t row = 0; row < lines.Count(); ++row)
        fingerprint =
            (fingerprint ^ std::hash<std::string_view>()(lines.Line(row))) * 0x9e3779b97f4a7c15ULL;
    return fingerprint;
}

TrackListSaveCheck CheckFile(const TrackList& list, const std::string& path,
                             const KnownTrackList& known) {
    TrackListSaveCheck check;
    TrackListFile file;
    try {
        file.Load(path);
    } catch (const FileError&) {
        return check;  // nothing of it that a save could lose unseen
    }
    check.FileLines = file.Count();
    if (known.Holds(file))
        return check;
    for (size_t row = 0; row < file.Count(); ++row)
        check.Lost += !list.Contains(file.Line(row));
    return check;
}

}  // namespace

void KnownTrackList::Remember(const TrackList& list) {
    fingerprint_ = FingerprintOf(list);
}

bool KnownTrackList::Holds(const TrackListFile& file) const {
    return fingerprint_ && *fingerprint_ == FingerprintOf(file);
}

TrackListSaveCheck SaveTrackListChecked(const TrackList& list, const std::string& path,
                                        const KnownTrackList& known) {
    const TrackListLock lock(path);
    TrackListSaveCheck check = CheckFile(list, path, known);
    if (check.Lost == 0) {
        list.Save(path);
        check.Saved = true;
    }
    return check;
}

void ReplaceTrackList(const TrackList& list, const std::string& path) {
    const TrackListLock lock(path);
    list.Save(path);
}
