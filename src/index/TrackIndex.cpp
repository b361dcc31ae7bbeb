#include "index/TrackIndex.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "index/TextFold.h"

namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tracks(
    id INTEGER PRIMARY KEY,
    path BLOB NOT NULL UNIQUE,
    size INTEGER NOT NULL,
    modified INTEGER NOT NULL,
    length INTEGER NOT NULL DEFAULT 0,
    tagged INTEGER NOT NULL DEFAULT 0,
    title TEXT NOT NULL DEFAULT '',
    artist TEXT NOT NULL DEFAULT '',
    album_artist TEXT NOT NULL DEFAULT '',
    album TEXT NOT NULL DEFAULT '',
    genre TEXT NOT NULL DEFAULT '',
    year INTEGER NOT NULL DEFAULT 0,
    track INTEGER NOT NULL DEFAULT 0,
    disc INTEGER NOT NULL DEFAULT 0,
    rating INTEGER NOT NULL DEFAULT 0,
    kind TEXT NOT NULL DEFAULT '');
-- What a query looks at, folded, in rows of their own: a query reads these narrow rows only.
CREATE TABLE IF NOT EXISTS facts(
    id INTEGER PRIMARY KEY,
    artist TEXT NOT NULL,
    album_artist TEXT NOT NULL,
    album TEXT NOT NULL,
    title TEXT NOT NULL,
    genre TEXT NOT NULL,
    year INTEGER NOT NULL,
    track INTEGER NOT NULL,
    disc INTEGER NOT NULL,
    rating INTEGER NOT NULL,
    length INTEGER NOT NULL,
    kind TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS drawn(path BLOB PRIMARY KEY, at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS notes(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
)sql";

// korvalen_fold(text): the text as a search compares it, for the paths, which the index keeps
// as they are.
void FoldFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(values[0]));
    const int size = sqlite3_value_bytes(values[0]);
    const std::string folded = FoldForSearch(std::string_view(bytes ? bytes : "", size_t(size)));
    sqlite3_result_text(context, folded.data(), int(folded.size()), SQLITE_TRANSIENT);
}

int StopHandler(void* flag) {
    const auto* stop = static_cast<const std::atomic<bool>*>(flag);
    return stop && *stop ? 1 : 0;
}

std::string_view ColumnText(sqlite3_stmt* statement, int column) {
    const auto* text = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return text ? std::string_view(text, size_t(sqlite3_column_bytes(statement, column)))
                : std::string_view();
}

}  // namespace

std::string TrackIndexPathFor(const std::string& trackListFile) {
    return FolderOf(trackListFile) + kTrackIndexFileName;
}

// A prepared statement, its values bound by position from 1.
class TrackIndex::Statement {
public:
    Statement(TrackIndex& index, sqlite3_stmt* statement) : index_(index), statement_(statement) {}
    Statement(Statement&& other) noexcept
        : index_(other.index_), statement_(std::exchange(other.statement_, nullptr)) {}
    ~Statement() { sqlite3_finalize(statement_); }

    Statement& Bind(int position, std::string_view blob) {
        Check(
            sqlite3_bind_blob64(statement_, position, blob.data(), blob.size(), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindText(int position, std::string_view text) {
        Check(sqlite3_bind_text64(statement_, position, text.data(), text.size(), SQLITE_TRANSIENT,
                                  SQLITE_UTF8));
        return *this;
    }
    Statement& Bind(int position, int64_t number) {
        Check(sqlite3_bind_int64(statement_, position, number));
        return *this;
    }
    void BindAll(const QuerySql& sql) {
        int position = 1;
        for (const QuerySql::Parameter& parameter : sql.Parameters) {
            if (parameter.IsText)
                BindText(position++, parameter.Text);
            else
                Bind(position++, parameter.Number);
        }
    }
    // True while a row is there.
    bool Step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW)
            return true;
        if (result != SQLITE_DONE)
            index_.Fail("read");
        return false;
    }
    // Runs a statement that gives no rows, ready to be bound and run again.
    void Run() {
        Step();
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    int64_t Number(int column) const { return sqlite3_column_int64(statement_, column); }
    std::string_view Text(int column) const { return ColumnText(statement_, column); }
    sqlite3_stmt* Raw() const { return statement_; }

private:
    void Check(int result) {
        if (result != SQLITE_OK)
            index_.Fail("write");
    }
    TrackIndex& index_;
    sqlite3_stmt* statement_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when the object goes uncommitted.
class TrackIndex::Transaction {
public:
    explicit Transaction(TrackIndex& index) : index_(index) { index_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!committed_)
            sqlite3_exec(index_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        index_.Exec("COMMIT");
        committed_ = true;
    }

private:
    TrackIndex& index_;
    bool committed_ = false;
};

TrackIndex::TrackIndex(const std::string& path) : path_(path) {
    try {
        Open();
    } catch (const IndexError&) {
        // Not a database: set aside, so that the user can still look at it, and made anew.
        const int code = db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
        sqlite3_close(db_);
        db_ = nullptr;
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT)
            throw;
        if (std::rename(path.c_str(), (path + ".damaged").c_str()) != 0)
            throw;
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
        Open();
    }
}

TrackIndex::~TrackIndex() {
    sqlite3_close(db_);
}

void TrackIndex::Open() {
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        Fail("open");
    sqlite3_busy_timeout(db_, kIndexBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 0);
    // Two copies of the program that make the index at the same moment wait for each other
    // here, where the busy timeout does not always apply.
    SwitchToWal();
    // With WAL, a commit is in the file once written: only a power cut could take the last
    // ones back, never a killed program.
    Exec("PRAGMA synchronous=NORMAL");
    // The statement ends its read before the writes below: a write inside an older read fails
    // at once when another copy wrote meanwhile.
    const int64_t stored = [this] {
        Statement version = Prepare("PRAGMA user_version");
        return version.Step() ? version.Number(0) : 0;
    }();
    if (stored > kSchemaVersion)
        throw IndexError(
            FormatFileMessage("The track index %s was made by a newer version", path_));
    ExecWaiting(kSchema);
    if (stored < kSchemaVersion)
        ExecWaiting(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    sqlite3_create_function_v2(db_, "korvalen_fold", 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               FoldFunction, nullptr, nullptr, nullptr);
}

void TrackIndex::SetStop(const std::atomic<bool>* stop) {
    stop_ = stop;
    sqlite3_progress_handler(db_, stop ? 10'000 : 0, stop ? StopHandler : nullptr,
                             const_cast<std::atomic<bool>*>(stop));
}

void TrackIndex::Fail(const char* what) {
    if (db_ && sqlite3_errcode(db_) == SQLITE_INTERRUPT)
        throw IndexError("stopped", true);
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    const std::string action = std::string("Cannot ") + what + " the track index %s";
    throw IndexError(FormatFileMessage(action.c_str(), path_) + " (" + reason + ")");
}

// A copy that reads the index keeps the mode from changing, and the pragma then says the old
// mode instead of failing.
void TrackIndex::SwitchToWal() {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kIndexBusyTimeoutMs);
    while (true) {
        {
            Statement mode = Prepare("PRAGMA journal_mode=WAL");
            const int result = sqlite3_step(mode.Raw());
            if (result == SQLITE_ROW && mode.Text(0) == "wal")
                return;
        }
        if (std::chrono::steady_clock::now() >= until)
            Fail("open");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TrackIndex::ExecWaiting(const char* sql) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kIndexBusyTimeoutMs);
    int result = SQLITE_OK;
    while ((result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (result != SQLITE_OK)
        Fail("write");
}

void TrackIndex::Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail("write");
}

TrackIndex::Statement TrackIndex::Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        Fail("read");
    return Statement(*this, statement);
}

std::optional<KnownTrack> TrackIndex::Find(const std::string& path) {
    Statement find = Prepare("SELECT size, modified, length, tagged FROM tracks WHERE path = ?");
    find.Bind(1, path);
    if (!find.Step())
        return std::nullopt;
    return KnownTrack{{find.Number(0), find.Number(1)}, find.Number(2), find.Number(3) != 0};
}

void TrackIndex::ForEachKnown(
    const std::function<void(std::string_view path, const KnownTrack&)>& visit) {
    Statement all = Prepare("SELECT path, size, modified, length, tagged FROM tracks");
    while (all.Step())
        visit(all.Text(0),
              KnownTrack{{all.Number(1), all.Number(2)}, all.Number(3), all.Number(4) != 0});
}

void TrackIndex::Put(const std::vector<Entry>& entries) {
    Transaction transaction(*this);
    Statement track = Prepare(
        "INSERT INTO tracks(path, size, modified, length, tagged, title, artist, album_artist, "
        "album, genre, year, track, disc, rating, kind) "
        "VALUES(?1, ?2, ?3, ?4, 1, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) "
        "ON CONFLICT(path) DO UPDATE SET size = ?2, modified = ?3, length = ?4, tagged = 1, "
        "title = ?5, artist = ?6, album_artist = ?7, album = ?8, genre = ?9, year = ?10, "
        "track = ?11, disc = ?12, rating = ?13, kind = ?14 "
        "RETURNING id");
    Statement facts = Prepare(
        "INSERT OR REPLACE INTO facts(id, artist, album_artist, album, title, genre, year, "
        "track, disc, rating, length, kind) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (const Entry& entry : entries) {
        const TrackFacts& f = entry.Facts;
        const TrackTags& tags = f.Tags;
        track.Bind(1, entry.Path).Bind(2, f.Stamp.Size).Bind(3, f.Stamp.Modified);
        track.Bind(4, f.LengthMs).BindText(5, tags.Title).BindText(6, tags.Artist);
        track.BindText(7, tags.AlbumArtist).BindText(8, tags.Album).BindText(9, tags.Genre);
        track.Bind(10, tags.Year).Bind(11, tags.Track).Bind(12, tags.Disc);
        track.Bind(13, StarsOf(tags)).BindText(14, f.Kind);
        if (!track.Step())
            Fail("write");
        const int64_t id = track.Number(0);
        track.Run();
        facts.Bind(1, id).BindText(2, FoldForSearch(tags.Artist));
        facts.BindText(3, FoldForSearch(tags.AlbumArtist)).BindText(4, FoldForSearch(tags.Album));
        facts.BindText(5, FoldForSearch(tags.Title)).BindText(6, FoldForSearch(tags.Genre));
        facts.Bind(7, tags.Year).Bind(8, tags.Track).Bind(9, tags.Disc).Bind(10, StarsOf(tags));
        facts.Bind(11, f.LengthMs).BindText(12, f.Kind);
        facts.Run();
    }
    transaction.Commit();
}

void TrackIndex::PutLengths(const std::vector<Length>& lengths) {
    Transaction transaction(*this);
    // A file that changed since its tags were read loses them: they are read again when needed.
    Statement forget = Prepare(
        "DELETE FROM facts WHERE id = (SELECT id FROM tracks WHERE path = ?1 AND "
        "(size <> ?2 OR modified <> ?3))");
    Statement track = Prepare(
        "INSERT INTO tracks(path, size, modified, length) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(path) DO UPDATE SET length = ?4, "
        "tagged = (tagged AND size = ?2 AND modified = ?3), size = ?2, modified = ?3");
    Statement facts =
        Prepare("UPDATE facts SET length = ?2 WHERE id = (SELECT id FROM tracks WHERE path = ?1)");
    for (const Length& length : lengths) {
        forget.Bind(1, length.Path).Bind(2, length.Stamp.Size).Bind(3, length.Stamp.Modified);
        forget.Run();
        track.Bind(1, length.Path).Bind(2, length.Stamp.Size).Bind(3, length.Stamp.Modified);
        track.Bind(4, length.Ms);
        track.Run();
        facts.Bind(1, length.Path).Bind(2, length.Ms);
        facts.Run();
    }
    transaction.Commit();
}

void TrackIndex::Remove(const std::vector<std::string>& paths) {
    Transaction transaction(*this);
    Statement facts =
        Prepare("DELETE FROM facts WHERE id = (SELECT id FROM tracks WHERE path = ?)");
    Statement track = Prepare("DELETE FROM tracks WHERE path = ?");
    for (const std::string& path : paths) {
        facts.Bind(1, path);
        facts.Run();
        track.Bind(1, path);
        track.Run();
    }
    transaction.Commit();
}

int64_t TrackIndex::CountTagged() {
    Statement count = Prepare("SELECT count(*) FROM facts");
    return count.Step() ? count.Number(0) : 0;
}

int64_t TrackIndex::Count(const TrackQuery& query) {
    const QuerySql sql = ToSql(query);
    Statement count =
        Prepare(std::string("SELECT count(*) FROM facts f") +
                (query.NeedsPath() ? " JOIN tracks t ON t.id = f.id" : "") + " WHERE " + sql.Where);
    count.BindAll(sql);
    return count.Step() ? count.Number(0) : 0;
}

void TrackIndex::ForEachMatching(const TrackQuery& query,
                                 const std::function<void(const IndexedTrack&)>& visit) {
    const QuerySql sql = ToSql(query);
    Statement matching = Prepare(
        "SELECT t.path, f.artist, f.album_artist, f.album, f.disc, f.track, f.rating, f.length "
        "FROM facts f JOIN tracks t ON t.id = f.id WHERE " +
        sql.Where);
    matching.BindAll(sql);
    while (matching.Step()) {
        IndexedTrack track;
        track.Path = matching.Text(0);
        track.Artist = matching.Text(1);
        track.AlbumArtist = matching.Text(2);
        track.Album = matching.Text(3);
        track.Disc = int(matching.Number(4));
        track.Track = int(matching.Number(5));
        track.Rating = int(matching.Number(6));
        track.LengthMs = matching.Number(7);
        visit(track);
    }
}

void TrackIndex::RecordDrawn(const std::vector<std::string>& paths, int64_t when) {
    Transaction transaction(*this);
    Statement drawn = Prepare("INSERT OR REPLACE INTO drawn(path, at) VALUES(?, ?)");
    for (const std::string& path : paths) {
        drawn.Bind(1, path).Bind(2, when);
        drawn.Run();
    }
    transaction.Commit();
}

std::unordered_set<std::string> TrackIndex::DrawnSince(int64_t since) {
    Statement drawn = Prepare("SELECT path FROM drawn WHERE at >= ?");
    drawn.Bind(1, since);
    std::unordered_set<std::string> paths;
    while (drawn.Step())
        paths.emplace(drawn.Text(0));
    return paths;
}

std::string TrackIndex::Note(const std::string& key) {
    Statement note = Prepare("SELECT value FROM notes WHERE key = ?");
    note.BindText(1, key);
    return note.Step() ? std::string(note.Text(0)) : std::string();
}

void TrackIndex::SetNote(const std::string& key, const std::string& value) {
    Statement note = Prepare("INSERT OR REPLACE INTO notes(key, value) VALUES(?, ?)");
    note.BindText(1, key).BindText(2, value);
    note.Run();
}

MatchCount CountMatching(const std::string& trackListFile, const std::string& query,
                         const std::atomic<bool>* stop) {
    const TrackQuery parsed = ParseTrackQuery(query);
    const std::string path = TrackIndexPathFor(trackListFile);
    if (!FileExists(path))
        return {};
    TrackIndex index(path);
    index.SetStop(stop);
    const int64_t indexed = index.CountTagged();
    return {parsed.Empty() ? indexed : index.Count(parsed), indexed};
}
