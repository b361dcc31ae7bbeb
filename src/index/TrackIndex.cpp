/*
 * Keeps facts about music files in an SQLite database beside the track list and answers queries
 * from it. Opening sets the journal mode, registers the SQL functions, checks the schema version
 * and makes or upgrades the tables, in that order. Writers go through a Transaction and prepared
 * Statements, and keep the rows of tracks, facts and texts in step by a shared id. Errors meet in
 * Fail, which turns the connection's last error into an IndexError. A stop flag given to SetStop
 * ends a running statement by the same way.
 */
#include "index/TrackIndex.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "files/FileError.h"
#include "files/FileIo.h"
#include "index/SearchTexts.h"
#include "index/TextFold.h"

namespace {

// The system's error that stands for what the database says, for the windows to say why in
// the user's language; 0 when none does. (The system's own number is not used: where a file
// cannot be made, the database tries to open it for reading afterwards and keeps that error.)
int SystemErrorOf(int code) {
    // Expects primary result codes, which Open makes sure of by turning the extended ones off; an
    // extended I/O error code would fall through to 0.
    switch (code) {
        case SQLITE_FULL:
            return ENOSPC;
        case SQLITE_IOERR:
            return EIO;
        case SQLITE_READONLY:
        case SQLITE_PERM:
            return EACCES;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EBUSY;
        case SQLITE_NOMEM:
            return ENOMEM;
        default:
            return 0;
    }
}

// 1: tracks, facts, drawn, notes. 2: texts, filled from what 1 held.
constexpr int kSchemaVersion = 2;

// Run at each opening, so each statement must do nothing when its table is there. The id of tracks
// is the key of facts and texts as well. A track of which just the length is known has a row in
// tracks alone, with tagged 0.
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
-- What a term on the path or without a field looks at: the folded path and text tags of each
-- track in facts, packed into one value (SearchTexts.h), so that such a term reads neither the
-- wide rows of tracks nor more than one value a track.
CREATE TABLE IF NOT EXISTS texts(id INTEGER PRIMARY KEY, folded BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS drawn(path BLOB PRIMARY KEY, at INTEGER NOT NULL) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS notes(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
)sql";

// The pointer is asked for before the size, as SQLite advises, since asking for the blob may
// convert the value. SQLite gives null for NULL and for an empty blob, and both become an empty
// view. The view holds no longer than the call of the SQL function.
std::string_view ValueBytes(sqlite3_value* value) {
    const auto* bytes = static_cast<const char*>(sqlite3_value_blob(value));
    return bytes ? std::string_view(bytes, size_t(sqlite3_value_bytes(value))) : std::string_view();
}

// The packed texts of a track (SearchTexts.h) from its path, as tracks keeps it, and the
// folded tags facts keeps.
std::string SearchTextsOf(std::string_view path, std::string_view artist,
                          std::string_view albumArtist, std::string_view album,
                          std::string_view title, std::string_view genre) {
    // The path is folded here because tracks keeps it as it is, while the tags arrive folded. It
    // has to stay first, as a search in the path alone looks at the first part.
    return PackSearchTexts({FoldForSearch(path), artist, albumArtist, album, title, genre});
}

// korvalen_search_texts(path, artist, album_artist, album, title, genre).
void SearchTextsFunction(sqlite3_context* context, int, sqlite3_value** values) {
    const std::string packed =
        SearchTextsOf(ValueBytes(values[0]), ValueBytes(values[1]), ValueBytes(values[2]),
                      ValueBytes(values[3]), ValueBytes(values[4]), ValueBytes(values[5]));
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which packed frees on return.
    sqlite3_result_blob64(context, packed.data(), packed.size(), SQLITE_TRANSIENT);
}

// korvalen_matches(texts, terms): SearchTextsMatch with the terms that PackTextTerms packed,
// read once for the whole statement. Terms that cannot be read are an error.
void MatchesFunction(sqlite3_context* context, int, sqlite3_value** values) {
    using Terms = std::vector<TextTerm>;
    // SQLite may keep data attached to an argument that stays constant in the statement. The first
    // row unpacks the terms and later rows find them here, so a scan of many tracks parses them
    // once.
    if (const auto* terms = static_cast<const Terms*>(sqlite3_get_auxdata(context, 1))) {
        sqlite3_result_int(context, SearchTextsMatch(ValueBytes(values[0]), *terms));
        return;
    }
    std::optional<Terms> read = UnpackTextTerms(ValueBytes(values[1]));
    if (!read) {
        sqlite3_result_error(context, "terms that cannot be read", -1);
        return;
    }
    auto terms = std::make_unique<Terms>(std::move(*read));
    // The match comes before the hand-over, because SQLite may call the deleter within
    // sqlite3_set_auxdata, after which the terms must not be touched.
    sqlite3_result_int(context, SearchTextsMatch(ValueBytes(values[0]), *terms));
    sqlite3_set_auxdata(context, 1, terms.release(),
                        [](void* p) { delete static_cast<Terms*>(p); });
}

// Called by SQLite in the middle of a statement; a result other than 0 makes the statement end
// with SQLITE_INTERRUPT.
int StopHandler(void* flag) {
    const auto* stop = static_cast<const std::atomic<bool>*>(flag);
    return stop && *stop ? 1 : 0;
}

// The view points into the current row and ends with the next step, reset or finalize, so a caller
// that keeps the text has to copy it.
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
    // Takes over the prepared statement, which the destructor finalizes.
    Statement(TrackIndex& index, sqlite3_stmt* statement) : index_(index), statement_(statement) {}
    // The source is left with null, which sqlite3_finalize ignores, so the statement is finalized
    // once.
    Statement(Statement&& other) noexcept
        : index_(other.index_), statement_(std::exchange(other.statement_, nullptr)) {}
    ~Statement() { sqlite3_finalize(statement_); }

    // Binds as a BLOB, which paths need: SQLite never holds a BLOB equal to a TEXT, so a path
    // bound with BindText would not match its row. The bytes are copied, so a temporary may be
    // passed, as Put does with the packed texts.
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
    // Parameters must stand in the order of the question marks in the SQL. IsBlob is tested first,
    // so it wins where both flags are set.
    void BindAll(const QuerySql& sql) {
        int position = 1;
        for (const QuerySql::Parameter& parameter : sql.Parameters) {
            if (parameter.IsBlob)
                Bind(position++, parameter.Text);
            else if (parameter.IsText)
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
            index_.Fail(FileMessageId::IndexCannotRead);
        return false;
    }
    // Runs a statement that gives no rows, ready to be bound and run again.
    void Run() {
        // The statement has to be reset before new values are bound, since SQLite refuses to bind
        // to one that is still running. Clearing the bindings keeps a value of the last round from
        // slipping into the next.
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
            index_.Fail(FileMessageId::IndexCannotWrite);
    }
    TrackIndex& index_;
    sqlite3_stmt* statement_;
};

// BEGIN IMMEDIATE ... COMMIT, rolled back when the object goes uncommitted.
class TrackIndex::Transaction {
public:
    // IMMEDIATE takes the write lock at the start, so waiting for another copy happens here under
    // the busy timeout and not halfway through, when a read would have to turn into a write.
    explicit Transaction(TrackIndex& index) : index_(index) { index_.Exec("BEGIN IMMEDIATE"); }
    ~Transaction() {
        // Calls SQLite directly and ignores the result: Exec throws, and an exception leaving a
        // destructor ends the program. Statements declared after the transaction are finalized
        // before this runs.
        if (!committed_)
            sqlite3_exec(index_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit() {
        index_.Exec("COMMIT");
        // Set after COMMIT has succeeded, so a commit that throws is still rolled back.
        committed_ = true;
    }

private:
    TrackIndex& index_;
    bool committed_ = false;
};

// Opens the index, and makes a new one at most once, when the file is no database or a corrupt
// one. Other failures, such as a locked file or a newer schema, go to the caller and leave the
// file in its place.
TrackIndex::TrackIndex(const std::string& path) : path_(path) {
    try {
        Open();
        return;
    } catch (const IndexError&) {
        // Not a database: set aside, so that the user can still look at it, and made anew.
        const int code = db_ ? sqlite3_errcode(db_) : SQLITE_CANTOPEN;
        // The error code is read above because Close gives up the connection that holds it. The
        // file must be closed before it is renamed, which Windows would otherwise refuse.
        Close();
        if (code != SQLITE_NOTADB && code != SQLITE_CORRUPT)
            throw;
        if (std::rename(path.c_str(), (path + ".damaged").c_str()) != 0)
            throw;
    } catch (...) {
        Close();
        throw;
    }
    // These belong to the file just set aside; the new database must not start with another one's
    // log.
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    try {
        Open();
    } catch (...) {
        // A constructor that throws gets no destructor call, so the connection has to be closed
        // here.
        Close();
        throw;
    }
}

void TrackIndex::Close() {
    // SQLite refuses to close a connection that has unfinalized statements, so each Statement must
    // be gone by now. Closing null does nothing, which makes a second Close harmless.
    sqlite3_close(db_);
    db_ = nullptr;
}

TrackIndex::~TrackIndex() {
    Close();
}

void TrackIndex::Open() {
    // NOMUTEX leaves out SQLite's own locking of the connection, so one TrackIndex must not be
    // used by two threads at once. SQLite usually gives a handle even on failure, from which Fail
    // reads the reason.
    if (sqlite3_open_v2(path_.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        Fail(FileMessageId::IndexCannotOpen);
    sqlite3_busy_timeout(db_, kIndexBusyTimeoutMs);
    sqlite3_extended_result_codes(db_, 0);
    // Two copies of the program that make the index at the same moment wait for each other
    // here, where the busy timeout does not always apply.
    SwitchToWal();
    // With WAL, a commit is in the file once written: only a power cut could take the last
    // ones back, never a killed program.
    Exec("PRAGMA synchronous=NORMAL");
    // Must come before Upgrade, whose SQL calls korvalen_search_texts.
    RegisterFunctions();
    // Checked before the schema runs, so that no table is added to an index that a newer program
    // made.
    if (StoredVersion() > kSchemaVersion) {
        FileMessage newer{FileMessageId::IndexNewer, {path_}, 0};
        throw IndexError(newer.English(), newer);
    }
    ExecWaiting(kSchema);
    if (StoredVersion() < kSchemaVersion)
        Upgrade();
}

void TrackIndex::RegisterFunctions() {
    struct Function {
        const char* Name;
        int Arguments;
        void (*Call)(sqlite3_context*, int, sqlite3_value**);
    };
    for (const Function& function : {Function{"korvalen_search_texts", 6, SearchTextsFunction},
                                     Function{"korvalen_matches", 2, MatchesFunction}})
        if (sqlite3_create_function_v2(db_, function.Name, function.Arguments,
                                       SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                       nullptr, function.Call, nullptr, nullptr,
                                       nullptr) != SQLITE_OK)
            Fail(FileMessageId::IndexCannotOpen);
}

// The statement ends its read before any write: a write inside an older read fails at once
// when another copy wrote meanwhile.
int64_t TrackIndex::StoredVersion() {
    Statement version = Prepare("PRAGMA user_version");
    // SQLite gives 0 for a new file, which therefore goes through Upgrade as well and gets its
    // version there.
    return version.Step() ? version.Number(0) : 0;
}

// In one transaction, so that of two copies that open an older index at once one upgrades it
// and the other finds it done.
void TrackIndex::Upgrade() {
    Transaction transaction(*this);
    // The version is read again under the write lock, as another copy may have upgraded since Open
    // looked. From version 1 this fills texts out of the folded tags in facts and the path in
    // tracks; in a new file facts is empty and nothing is copied.
    if (StoredVersion() < 2)
        Exec(
            "INSERT OR REPLACE INTO texts(id, folded) SELECT f.id, korvalen_search_texts(t.path, "
            "f.artist, f.album_artist, f.album, f.title, f.genre) "
            "FROM facts f JOIN tracks t ON t.id = f.id");
    Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
    transaction.Commit();
}

void TrackIndex::SetStop(const std::atomic<bool>* stop) {
    stop_ = stop;
    // SQLite asks the handler about every 10,000 steps of its virtual machine. The flag is not
    // copied, so it must live until SetStop(nullptr) or the end of the index. The const_cast
    // serves the void* of the interface; StopHandler just reads.
    sqlite3_progress_handler(db_, stop ? 10'000 : 0, stop ? StopHandler : nullptr,
                             const_cast<std::atomic<bool>*>(stop));
}

// Always throws. It has to be called right after the failed call, since the code and the text are
// those of the connection's latest one. An interrupted statement is sorted out first, because a
// stop is no error to explain to the user.
void TrackIndex::Fail(FileMessageId action) {
    const int code = db_ ? sqlite3_errcode(db_) : SQLITE_NOMEM;
    if (code == SQLITE_INTERRUPT)
        throw IndexError("stopped", true);
    // A write refused is said as one, whichever statement met it (the first read of a
    // read-only index already wants to write).
    if (code == SQLITE_READONLY || code == SQLITE_FULL)
        action = FileMessageId::IndexCannotWrite;
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
    const std::string english =
        FormatFileMessage(MessageInfo(action).English, path_) + " (" + reason + ")";
    // Damage replaces the action that met it and carries no system error, as the file's content is
    // at fault and not the system.
    const bool damaged = code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
    throw IndexError(english, FileMessage{damaged ? FileMessageId::IndexDamaged : action,
                                          {path_},
                                          damaged ? 0 : SystemErrorOf(code)});
}

// A copy that reads the index keeps the mode from changing, and the pragma then says the old
// mode instead of failing.
void TrackIndex::SwitchToWal() {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kIndexBusyTimeoutMs);
    while (true) {
        {
            Statement mode = Prepare("PRAGMA journal_mode=WAL");
            // Steps the raw statement because Step would throw on SQLITE_BUSY, which is waited out
            // here. A row that names another mode means the switch did not happen, and it is tried
            // again like a busy one.
            const int result = sqlite3_step(mode.Raw());
            if (result == SQLITE_ROW && mode.Text(0) == "wal")
                return;
            // Only another copy is waited for; a file that cannot be written fails at once.
            if (result != SQLITE_ROW && result != SQLITE_BUSY && result != SQLITE_LOCKED)
                Fail(FileMessageId::IndexCannotOpen);
        }
        // Tested after the attempt, so at least one is made. The block above has finalized the
        // statement by now, so nothing is held open during the sleep.
        if (std::chrono::steady_clock::now() >= until)
            Fail(FileMessageId::IndexCannotOpen);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs the whole text again from its start after SQLITE_BUSY, so it is meant for SQL that may be
// repeated, like the CREATE TABLE IF NOT EXISTS of the schema. Errors other than SQLITE_BUSY end
// the loop at once.
void TrackIndex::ExecWaiting(const char* sql) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kIndexBusyTimeoutMs);
    int result = SQLITE_OK;
    while ((result = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)) == SQLITE_BUSY &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (result != SQLITE_OK)
        Fail(FileMessageId::IndexCannotWrite);
}

void TrackIndex::Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(FileMessageId::IndexCannotWrite);
}

TrackIndex::Statement TrackIndex::Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        Fail(FileMessageId::IndexCannotRead);
    return Statement(*this, statement);
}

// Also finds a track that has just a length. The caller can compare the stamp with the file's to
// see whether the row is still current.
std::optional<KnownTrack> TrackIndex::Find(const std::string& path) {
    Statement find = Prepare("SELECT size, modified, length, tagged FROM tracks WHERE path = ?");
    find.Bind(1, path);
    if (!find.Step())
        return std::nullopt;
    return KnownTrack{{find.Number(0), find.Number(1)}, find.Number(2), find.Number(3) != 0};
}

// The path given to visit is a view into the current row and is gone at the next one.
void TrackIndex::ForEachKnown(
    const std::function<void(std::string_view path, const KnownTrack&)>& visit) {
    Statement all = Prepare("SELECT path, size, modified, length, tagged FROM tracks");
    while (all.Step())
        visit(all.Text(0),
              KnownTrack{{all.Number(1), all.Number(2)}, all.Number(3), all.Number(4) != 0});
}

// Writes each entry to the three tables in one transaction: the tags as read to tracks, their
// folded forms to facts, and those packed with the path to texts. A failure at any entry takes
// back the whole batch.
void TrackIndex::Put(const std::vector<Entry>& entries) {
    Transaction transaction(*this);
    // RETURNING gives the id whether the row was inserted or updated. An update keeps the old id,
    // so the rows of facts and texts under it are replaced and not doubled.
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
    Statement texts = Prepare("INSERT OR REPLACE INTO texts(id, folded) VALUES(?, ?)");
    for (const Entry& entry : entries) {
        const TrackFacts& f = entry.Facts;
        const TrackTags& tags = f.Tags;
        track.Bind(1, entry.Path).Bind(2, f.Stamp.Size).Bind(3, f.Stamp.Modified);
        track.Bind(4, f.LengthMs).BindText(5, tags.Title).BindText(6, tags.Artist);
        track.BindText(7, tags.AlbumArtist).BindText(8, tags.Album).BindText(9, tags.Genre);
        track.Bind(10, tags.Year).Bind(11, tags.Track).Bind(12, tags.Disc);
        track.Bind(13, StarsOf(tags)).BindText(14, f.Kind);
        // One row has to come back; a statement that ends without one is treated as a failed
        // write.
        if (!track.Step())
            Fail(FileMessageId::IndexCannotWrite);
        // Has to be read before Run, which steps the statement to its end and resets it.
        const int64_t id = track.Number(0);
        track.Run();
        const std::string artist = FoldForSearch(tags.Artist);
        const std::string albumArtist = FoldForSearch(tags.AlbumArtist);
        const std::string album = FoldForSearch(tags.Album);
        const std::string title = FoldForSearch(tags.Title);
        const std::string genre = FoldForSearch(tags.Genre);
        facts.Bind(1, id).BindText(2, artist).BindText(3, albumArtist).BindText(4, album);
        facts.BindText(5, title).BindText(6, genre).Bind(7, tags.Year).Bind(8, tags.Track);
        facts.Bind(9, tags.Disc).Bind(10, StarsOf(tags)).Bind(11, f.LengthMs).BindText(12, f.Kind);
        facts.Run();
        // Uses the strings bound to facts above, so both tables hold the same folded tags. The
        // order of the names is the one SearchTextsOf takes, not that of the columns in tracks.
        texts.Bind(1, id).Bind(2,
                               SearchTextsOf(entry.Path, artist, albumArtist, album, title, genre));
        texts.Run();
    }
    transaction.Commit();
}

// Stores lengths without reading tags. For a row of size 100 and a new stamp of size 120, its
// facts and texts go first, then tagged becomes 1 AND 0 = 0 and the new stamp is kept. With an
// unchanged stamp the tags stay and just the length is replaced.
void TrackIndex::PutLengths(const std::vector<Length>& lengths) {
    Transaction transaction(*this);
    // A file that changed since its tags were read loses them: they are read again when needed.
    const char* changed =
        " WHERE id = (SELECT id FROM tracks WHERE path = ?1 AND (size <> ?2 OR modified <> ?3))";
    Statement forget = Prepare(std::string("DELETE FROM facts") + changed);
    Statement forgetTexts = Prepare(std::string("DELETE FROM texts") + changed);
    // SQLite computes the right-hand sides from the old row, so tagged is decided by the old stamp
    // although the same statement overwrites it. A path that is new here gets tagged 0 by default.
    Statement track = Prepare(
        "INSERT INTO tracks(path, size, modified, length) VALUES(?1, ?2, ?3, ?4) "
        "ON CONFLICT(path) DO UPDATE SET length = ?4, "
        "tagged = (tagged AND size = ?2 AND modified = ?3), size = ?2, modified = ?3");
    Statement facts =
        Prepare("UPDATE facts SET length = ?2 WHERE id = (SELECT id FROM tracks WHERE path = ?1)");
    for (const Length& length : lengths) {
        // Must run before the upsert below: once tracks holds the new stamp, the condition finds
        // no difference and old tags would remain.
        for (Statement* statement : {&forget, &forgetTexts}) {
            statement->Bind(1, length.Path).Bind(2, length.Stamp.Size);
            statement->Bind(3, length.Stamp.Modified).Run();
        }
        track.Bind(1, length.Path).Bind(2, length.Stamp.Size).Bind(3, length.Stamp.Modified);
        track.Bind(4, length.Ms);
        track.Run();
        // Touches nothing when the facts were just deleted or never existed.
        facts.Bind(1, length.Path).Bind(2, length.Ms);
        facts.Run();
    }
    transaction.Commit();
}

void TrackIndex::Remove(const std::vector<std::string>& paths) {
    Transaction transaction(*this);
    const char* known = " WHERE id = (SELECT id FROM tracks WHERE path = ?)";
    Statement facts = Prepare(std::string("DELETE FROM facts") + known);
    Statement texts = Prepare(std::string("DELETE FROM texts") + known);
    Statement track = Prepare("DELETE FROM tracks WHERE path = ?");
    // tracks comes last, as the two deletes before it look up the id there. A path that the index
    // does not know deletes nothing. Rows in drawn are left as they are.
    for (const std::string& path : paths)
        for (Statement* statement : {&facts, &texts, &track})
            statement->Bind(1, path).Run();
    transaction.Commit();
}

// Put adds to facts, and PutLengths and Remove take away from it, so its rows are the tracks whose
// tags are current.
int64_t TrackIndex::CountTagged() {
    Statement count = Prepare("SELECT count(*) FROM facts");
    return count.Step() ? count.Number(0) : 0;
}

// Counts without touching the wide rows of tracks. Counting in texts alone gives the right number
// because Put, PutLengths, Remove and Upgrade keep one row there for each row of facts.
int64_t TrackIndex::Count(const TrackQuery& query) {
    const QuerySql sql = ToSql(query);
    // The narrow rows only: facts for the tags, texts for the path and the terms without a
    // field, and both (facts first, which their own terms make fewer) where a query asks both.
    const char* from = !query.NeedsPath()   ? "facts f"
                       : !query.NeedsTags() ? "texts s"
                                            : "facts f CROSS JOIN texts s ON s.id = f.id";
    // SQLite keeps the order of tables in a CROSS JOIN, so facts really is read first. The aliases
    // f and s are those the condition from ToSql refers to, so they have to stay the same here and
    // in ForEachMatching.
    Statement count = Prepare(std::string("SELECT count(*) FROM ") + from + " WHERE " + sql.Where);
    count.BindAll(sql);
    return count.Step() ? count.Number(0) : 0;
}

void TrackIndex::ForEachMatching(const TrackQuery& query,
                                 const std::function<void(const IndexedTrack&)>& visit) {
    const QuerySql sql = ToSql(query);
    // Unlike Count, this needs facts and tracks in any case, for the values it hands out; texts
    // joins when the query looks at it.
    Statement matching = Prepare(
        "SELECT t.path, f.artist, f.album_artist, f.album, f.disc, f.track, f.rating, f.length "
        "FROM facts f JOIN tracks t ON t.id = f.id" +
        std::string(query.NeedsPath() ? " JOIN texts s ON s.id = f.id" : "") + " WHERE " +
        sql.Where);
    matching.BindAll(sql);
    while (matching.Step()) {
        IndexedTrack track;
        track.Path = matching.Text(0);
        // Artist, album artist and album come from facts and are therefore folded, fit for
        // comparing and not for showing. The path is as it was stored.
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

// Keeps one time for each path, the latest recorded, since a second entry replaces the first. The
// path need not be in tracks.
void TrackIndex::RecordDrawn(const std::vector<std::string>& paths, int64_t when) {
    Transaction transaction(*this);
    Statement drawn = Prepare("INSERT OR REPLACE INTO drawn(path, at) VALUES(?, ?)");
    for (const std::string& path : paths) {
        drawn.Bind(1, path).Bind(2, when);
        drawn.Run();
    }
    transaction.Commit();
}

// The bound is included: a path drawn exactly at since is in the set. The strings are copies, as
// the row's bytes end with the next step.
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
    // A missing note and an empty one look the same to the caller. The text is copied before the
    // statement is finalized.
    return note.Step() ? std::string(note.Text(0)) : std::string();
}

void TrackIndex::SetNote(const std::string& key, const std::string& value) {
    // A single statement is a transaction of its own in SQLite, so none is opened here.
    Statement note = Prepare("INSERT OR REPLACE INTO notes(key, value) VALUES(?, ?)");
    note.BindText(1, key).BindText(2, value);
    note.Run();
}

MatchCount CountMatching(const std::string& trackListFile, const std::string& query,
                         const std::atomic<bool>* stop) {
    const TrackQuery parsed = ParseTrackQuery(query);
    const std::string path = TrackIndexPathFor(trackListFile);
    // Opening would create the file, and merely counting must not leave an empty index beside the
    // list.
    if (!FileExists(path))
        return {};
    TrackIndex index(path);
    // Set once the index is open, so a stop takes effect during the two counts and not while
    // opening. It reaches the caller as the IndexError that Fail throws.
    index.SetStop(stop);
    const int64_t indexed = index.CountTagged();
    // An empty query matches each tagged track, so the number is reused and Count is not called.
    return {parsed.Empty() ? indexed : index.Count(parsed), indexed};
}
