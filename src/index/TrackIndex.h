#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/FileError.h"
#include "files/FileStamp.h"
#include "index/TrackFacts.h"
#include "index/TrackQuery.h"

struct sqlite3;
struct sqlite3_stmt;

// The track index: one SQLite database beside the track list (TrackIndex.db), keyed by the
// tracks' paths (bytes, as the track list holds them), that keeps what the readers gave of each
// file (TrackFacts) while the file keeps its size and time of last change, the lengths that
// builds measured, and when each track was last drawn.
//
// The database is in WAL mode: readers never wait for a writer, and a writer that another copy
// of the program holds up waits for it (busy timeout) instead of failing. Every write is one
// transaction, so a program killed during an update (kill -9) loses only the transaction it
// was writing; whatever was committed before stays. A file that is no database (damaged, or
// something else under its name) is set aside as TrackIndex.db.damaged and a new index made.
//
// Every query binds its values as parameters: no text from the user or a file is ever part
// of the SQL. One object is used by one thread at a time; each thread opens its own.

inline constexpr const char* kTrackIndexFileName = "TrackIndex.db";
// How long a write waits for another copy's write.
inline constexpr int kIndexBusyTimeoutMs = 10'000;

// The index beside the track list file.
std::string TrackIndexPathFor(const std::string& trackListFile);

// Thrown when the index cannot be opened, read or written, and when a query was stopped
// (Stopped()). what() says why in English, as korvalen-cli prints it, with the database's own
// words for the reason; Message() is what the windows say it by, in the user's language.
class IndexError : public std::runtime_error {
public:
    explicit IndexError(const std::string& text, bool stopped = false)  // not translated
        : IndexError(text, FileMessage{FileMessageId::Text, {text}, 0}, stopped) {}
    IndexError(const std::string& english, FileMessage message, bool stopped = false)
        : std::runtime_error(english), message_(std::move(message)), stopped_(stopped) {}
    bool Stopped() const { return stopped_; }
    const FileMessage& Message() const { return message_; }

private:
    FileMessage message_;
    bool stopped_;
};

// What the index knows of one file.
struct KnownTrack {
    FileStamp Stamp;
    int64_t LengthMs = 0;
    bool Tagged = false;  // its tags were read (else only its length, measured by a build)
};

// A track as a query gives it to the draw: the folded text of its tags (TextFold.h).
struct IndexedTrack {
    std::string_view Path;
    std::string_view Artist;
    std::string_view AlbumArtist;
    std::string_view Album;
    int Disc = 0;
    int Track = 0;
    int Rating = 0;
    int64_t LengthMs = 0;
};

class TrackIndex {
public:
    // Opens the index at path, made when missing. Throws IndexError.
    explicit TrackIndex(const std::string& path);
    ~TrackIndex();
    TrackIndex(const TrackIndex&) = delete;
    TrackIndex& operator=(const TrackIndex&) = delete;

    const std::string& Path() const { return path_; }

    // A query running on this connection ends (IndexError, Stopped()) once *stop is set.
    void SetStop(const std::atomic<bool>* stop);

    std::optional<KnownTrack> Find(const std::string& path);
    // Every file the index knows.
    void ForEachKnown(const std::function<void(std::string_view path, const KnownTrack&)>& visit);

    struct Entry {
        std::string Path;
        TrackFacts Facts;
    };
    // Keeps what was read of these files, in one transaction.
    void Put(const std::vector<Entry>& entries);
    // Keeps lengths measured by a build: with the tags when the file is as it was when they
    // were read, else in place of what was known.
    struct Length {
        std::string Path;
        FileStamp Stamp;
        int64_t Ms = 0;
    };
    void PutLengths(const std::vector<Length>& lengths);
    // Forgets these files, in one transaction.
    void Remove(const std::vector<std::string>& paths);

    // The number of tracks with tags, and of those that match the query.
    int64_t CountTagged();
    int64_t Count(const TrackQuery& query);
    // Every track with tags that matches the query, in no particular order.
    void ForEachMatching(const TrackQuery& query,
                         const std::function<void(const IndexedTrack&)>& visit);

    // Notes that the tracks were drawn at when (seconds since 1970), in one transaction.
    void RecordDrawn(const std::vector<std::string>& paths, int64_t when);
    // The tracks drawn at since or later.
    std::unordered_set<std::string> DrawnSince(int64_t since);

    // Small notes the program keeps in the index; "" for one never set.
    std::string Note(const std::string& key);
    void SetNote(const std::string& key, const std::string& value);

private:
    class Statement;
    class Transaction;
    void Open();
    void Close();
    void Exec(const char* sql);
    void ExecWaiting(const char* sql);
    void SwitchToWal();
    void RegisterFunctions();
    int64_t StoredVersion();
    void Upgrade();
    [[noreturn]] void Fail(FileMessageId action);
    Statement Prepare(const std::string& sql);

    std::string path_;
    sqlite3* db_ = nullptr;
    const std::atomic<bool>* stop_ = nullptr;
};

// How many tracks of the index beside the track list match a query (TrackQuery.h), and how
// many it holds with tags: for a live count as the query is typed. An index that does not
// exist is not made (0 of 0). Throws QueryError and IndexError (Stopped() once *stop is set).
struct MatchCount {
    int64_t Matching = 0;
    int64_t Indexed = 0;
};
MatchCount CountMatching(const std::string& trackListFile, const std::string& query,
                         const std::atomic<bool>* stop = nullptr);
