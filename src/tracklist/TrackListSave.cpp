/*
 * Writes a list over its file, either unconditionally or only once the file's present lines have
 * been checked against the list. A remembered fingerprint lets an unchanged file skip the lookup
 * of each line.
 */
#include "tracklist/TrackListSave.h"

#include "files/FileError.h"
#include "tracklist/LineHash.h"
#include "tracklist/TrackListFile.h"

namespace {

// Repeated lines and line breaks are already gone from the rows, so files differing only in those
// give the same value.
uint64_t FingerprintOf(const TrackListFile& file) {
    LinesFingerprint fingerprint;
    for (size_t row = 0; row < file.Count(); ++row)
        fingerprint.Add(file.Line(row));
    return fingerprint.Value();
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
    // With a, b, c in the file and a, c, d in the list, Lost is 1: only b counts.
    for (size_t row = 0; row < file.Count(); ++row)
        check.Lost += !list.Contains(file.Line(row));
    return check;
}

}  // namespace

void KnownTrackList::Remember(const TrackList& list) {
    fingerprint_ = list.Fingerprint();
}

bool KnownTrackList::Holds(const TrackListFile& file) const {
    // Before the first Remember this is false without hashing the file.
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
