#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/FileError.h"

// A filter of the track index as the user writes it, the same in the builder's options and in
// korvalen-cli's --where:
//
//   artist:Dvořák genre:jazz,blues year:1990..1999 rating:4.. length:..5:00 -genre:christmas
//
// Terms are separated by blanks and all must hold; "-" before a term leaves out what it
// matches; "," separates values of which one must hold. A value with blanks is written in
// double quotes (album:"Kind of Blue"). Text fields (artist, which is also the album artist,
// albumartist, album, title, genre, path) hold a value when they contain it, letter case and
// diacritics ignored (TextFold.h); a term without a field looks in all of them. Number fields
// (year, rating in stars 1 to 5, track, disc, length as M:SS, H:MM:SS or seconds) take a value
// or a range A..B, A.. or ..B, and a range holds only for tracks that have the field (0 stands
// for none: rating:0 is the tracks not rated). kind takes a kind of file (flac, mpeg) or an
// extension (mp3).

enum class QueryField {
    Any,  // a term without a field: every text field
    Artist,
    AlbumArtist,
    Album,
    Title,
    Genre,
    Path,
    Year,
    Rating,
    Track,
    Disc,
    Length,
    Kind,
};

struct QueryValue {
    std::string Text;  // text fields and kind: folded for the search
    int64_t Low = 0;   // number fields: the range (both ends included)
    int64_t High = INT64_MAX;
};

struct QueryTerm {
    QueryField Field = QueryField::Any;
    bool Negated = false;
    std::vector<QueryValue> Values;  // one must hold
};

struct TrackQuery {
    std::vector<QueryTerm> Terms;  // all must hold; none: every track
    bool Empty() const { return Terms.empty(); }
    // Whether a term looks at the path (the packed texts of the index's texts, s), and
    // whether one looks at a field of the index's facts (f).
    bool NeedsPath() const;
    bool NeedsTags() const;
};

// Thrown for a query that cannot be read: Message says why, for the windows to say in the
// user's language, and What the same in English.
struct QueryError {
    explicit QueryError(FileMessage message)
        : Message(std::move(message)), What(Message.English()) {}
    explicit QueryError(const std::string& text)  // not translated
        : QueryError(FileMessage{FileMessageId::Text, {text}, 0}) {}

    FileMessage Message;
    std::string What;
};

// More than a query ever needs, and few enough for the SQL a query becomes.
inline constexpr size_t kMaxQueryValues = 500;

// Throws QueryError, also for a query of more than kMaxQueryValues values.
TrackQuery ParseTrackQuery(std::string_view text);

// The query as an SQL condition over the index's tables (facts as f, texts as s), each value
// a parameter (?) bound in the order of Parameters: no text of the query is ever part of the
// SQL. "1" for the empty query.
struct QuerySql {
    std::string Where;
    struct Parameter {
        bool IsText = false;
        bool IsBlob = false;  // Text as bytes
        std::string Text;
        int64_t Number = 0;
    };
    std::vector<Parameter> Parameters;
};
QuerySql ToSql(const TrackQuery& query);

// The names of the fields, for the help: "artist, albumartist, ...".
std::string QueryFieldNames();
