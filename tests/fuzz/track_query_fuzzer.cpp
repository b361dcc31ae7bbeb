// The query reader on any text, and its promise to the index: a query it reads becomes SQL
// that holds none of its text. The SQL is the same for every query of the same shape (its
// values emptied), binds one parameter for each "?", and runs on a small index without error.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "FuzzFile.h"
#include "index/TrackIndex.h"
#include "index/TrackQuery.h"

namespace {

// The query with every value emptied: what the SQL may depend on.
TrackQuery ShapeOf(TrackQuery query) {
    for (QueryTerm& term : query.Terms)
        for (QueryValue& value : term.Values)
            value = QueryValue{"", 0, 0};
    return query;
}

// One track in an index of this process, removed at the end.
struct SmallIndex {
    SmallIndex() {
        std::filesystem::remove_all(Folder);
        std::filesystem::create_directories(Folder);
        Index = std::make_unique<TrackIndex>(Folder + "/" + kTrackIndexFileName);
        TrackIndex::Entry entry{"/music/Live/Dvořák/1.mp3", {}};
        entry.Facts.Stamp = {1, 1};
        entry.Facts.LengthMs = 240'000;
        entry.Facts.Tags.Artist = "Antonín Dvořák";
        entry.Facts.Tags.Album = "Symphony No. 9";
        entry.Facts.Tags.Genre = "Classical";
        entry.Facts.Tags.Year = 1893;
        entry.Facts.Tags.Rating = 80;
        entry.Facts.Kind = "mpeg";
        Index->Put({entry});
    }
    ~SmallIndex() {
        Index.reset();
        std::filesystem::remove_all(Folder);
    }
    const std::string Folder = FuzzFolder() + "korvalen-query-" + std::to_string(getpid());
    std::unique_ptr<TrackIndex> Index;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TrackQuery query;
    try {
        query = ParseTrackQuery(text);
    } catch (const QueryError& error) {
        if (error.What.empty())
            __builtin_trap();
        return 0;
    }
    const QuerySql sql = ToSql(query);
    if (sql.Where != ToSql(ShapeOf(query)).Where ||
        size_t(std::count(sql.Where.begin(), sql.Where.end(), '?')) != sql.Parameters.size())
        __builtin_trap();
    static SmallIndex small;
    TrackIndex& index = *small.Index;
    const int64_t matching = index.Count(query);
    int64_t visited = 0;
    index.ForEachMatching(query, [&](const IndexedTrack&) { ++visited; });
    if (matching != visited || matching > 1)
        __builtin_trap();
    return 0;
}
