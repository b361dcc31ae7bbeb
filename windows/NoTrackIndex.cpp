// Stands in for the track index where SQLite is not built for Windows yet: the index cannot be
// opened (a filter or a draw mode fails with that message, every other build is as it is), and
// a search compares texts by their ASCII letters without case.
#include "files/Ascii.h"
#include "files/FileIo.h"
#include "index/TextFold.h"
#include "index/TrackIndex.h"

namespace {

[[noreturn]] void NoIndex(const std::string& path) {
    throw IndexError("The track index " + path + " cannot be opened: this build has no SQLite");
}

}  // namespace

std::string FoldForSearch(std::string_view text) {
    return ToLowerAscii(text);
}

TrackIndex::TrackIndex(const std::string& path) : path_(path) {
    NoIndex(path);
}
TrackIndex::~TrackIndex() = default;
void TrackIndex::SetStop(const std::atomic<bool>*) {}
std::optional<KnownTrack> TrackIndex::Find(const std::string&) {
    NoIndex(path_);
}
void TrackIndex::ForEachKnown(const std::function<void(std::string_view, const KnownTrack&)>&) {
    NoIndex(path_);
}
void TrackIndex::Put(const std::vector<Entry>&) {
    NoIndex(path_);
}
void TrackIndex::PutLengths(const std::vector<Length>&) {
    NoIndex(path_);
}
void TrackIndex::Remove(const std::vector<std::string>&) {
    NoIndex(path_);
}
int64_t TrackIndex::CountTagged() {
    NoIndex(path_);
}
int64_t TrackIndex::Count(const TrackQuery&) {
    NoIndex(path_);
}
void TrackIndex::ForEachMatching(const TrackQuery&,
                                 const std::function<void(const IndexedTrack&)>&) {
    NoIndex(path_);
}
void TrackIndex::RecordDrawn(const std::vector<std::string>&, int64_t) {
    NoIndex(path_);
}
std::unordered_set<std::string> TrackIndex::DrawnSince(int64_t) {
    NoIndex(path_);
}
std::string TrackIndex::Note(const std::string&) {
    NoIndex(path_);
}
void TrackIndex::SetNote(const std::string&, const std::string&) {
    NoIndex(path_);
}

std::string TrackIndexPathFor(const std::string& trackListFile) {
    return FolderOf(trackListFile) + kTrackIndexFileName;
}

MatchCount CountMatching(const std::string& trackListFile, const std::string&,
                         const std::atomic<bool>*) {
    NoIndex(TrackIndexPathFor(trackListFile));
}
