/*
 * Turns a typed filter into an SQL condition in two separate stages. ParseTrackQuery splits the
 * text with Words and has ParseTerm make a term of each word, reading the values by the field's
 * row in kFields; input it cannot read ends there as a QueryError. ToSql then walks the finished
 * terms and writes the condition, adding one parameter for each ? in the same order. Terms on the
 * path or without a field go another way: they are gathered, packed into one blob and tested by a
 * single call of korvalen_matches.
 */
#include "index/TrackQuery.h"

#include <array>
#include <charconv>
#include <optional>

#include "files/Ascii.h"
#include "index/SearchTexts.h"
#include "index/TextFold.h"
#include "tracks/FileKinds.h"

namespace {

// Numeric steers both stages: ParseTerm reads such a value with NumberValue, and ValueSql compares
// the column with a range instead of searching it for text. Column is written into the SQL as it
// stands, so it must come from this table and not from the query.
struct FieldInfo {
    QueryField Field;
    const char* Name;
    const char* Column;  // in facts; "" for the path, which the packed texts hold
    bool Numeric;
};

// QueryField::Any has no row, as it has no name to type. The order of the rows is the order in
// which QueryFieldNames lists them.
constexpr std::array kFields = {
    FieldInfo{QueryField::Artist, "artist", "f.artist", false},
    FieldInfo{QueryField::AlbumArtist, "albumartist", "f.album_artist", false},
    FieldInfo{QueryField::Album, "album", "f.album", false},
    FieldInfo{QueryField::Title, "title", "f.title", false},
    FieldInfo{QueryField::Genre, "genre", "f.genre", false},
    FieldInfo{QueryField::Path, "path", "", false},
    FieldInfo{QueryField::Year, "year", "f.year", true},
    FieldInfo{QueryField::Rating, "rating", "f.rating", true},
    FieldInfo{QueryField::Track, "track", "f.track", true},
    FieldInfo{QueryField::Disc, "disc", "f.disc", true},
    FieldInfo{QueryField::Length, "length", "f.length", true},
    FieldInfo{QueryField::Kind, "kind", "f.kind", false},
};

const FieldInfo* FieldNamed(std::string_view name) {
    for (const FieldInfo& info : kFields)
        if (EqualsIgnoringAsciiCase(name, info.Name))
            return &info;
    return nullptr;
}

// A field without a row, which is Any, falls back to the artist row; ToSql keeps Any away from
// ValueSql, so that row is not used in its place.
const FieldInfo& InfoOf(QueryField field) {
    for (const FieldInfo& info : kFields)
        if (info.Field == field)
            return info;
    return kFields[0];
}

std::optional<int64_t> Whole(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the end is compared too: "12a" is
    // refused and not read as 12. An empty text, a negative number and one too large for int64_t
    // are refused as well.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

// A length as M:SS, H:MM:SS or seconds, in milliseconds.
std::optional<int64_t> LengthMs(std::string_view text) {
    int64_t total = 0;
    int parts = 0;
    while (true) {
        const size_t colon = text.find(':');
        std::optional<int64_t> part = Whole(text.substr(0, colon));
        // Only the first part may be 60 or more, so "90:00" is 90 minutes but "1:75" is refused,
        // as is a fourth part. The cap on a part keeps the sums below far from overflow.
        if (!part || (parts > 0 && *part >= 60) || ++parts > 3 || *part > 10'000'000)
            return std::nullopt;
        // Each further part moves the earlier ones up by a factor of 60: "1:02:03" goes 1, 62,
        // 3723 and returns 3723000.
        total = total * 60 + *part;
        if (colon == std::string_view::npos)
            return total * 1000;
        text.remove_prefix(colon + 1);
    }
}

std::optional<int64_t> NumberOf(QueryField field, std::string_view text) {
    return field == QueryField::Length ? LengthMs(text) : Whole(text);
}

// The value of a number field: N, A..B, A.. or ..B.
QueryValue NumberValue(const FieldInfo& info, std::string_view text) {
    const size_t dots = text.find("..");
    const std::string_view low = text.substr(0, dots);
    // Without dots both ends are the same text, so "1990" becomes the range 1990 to 1990.
    const std::string_view high = dots == std::string_view::npos ? low : text.substr(dots + 2);
    QueryValue value;
    // An open lower end starts at 1 and not 0, which leaves out tracks without the field: "..5:00"
    // for a length gives 1 to 300000.
    std::optional<int64_t> from =
        low.empty() ? std::optional<int64_t>(1) : NumberOf(info.Field, low);
    std::optional<int64_t> to =
        high.empty() ? std::optional<int64_t>(INT64_MAX) : NumberOf(info.Field, high);
    // ".." alone has no end to go by and is refused, and so is a range that runs backwards, such
    // as "5..3".
    if ((low.empty() && high.empty()) || !from || !to || *from > *to)
        throw QueryError(FileMessage{info.Field == QueryField::Length ? FileMessageId::QueryLength
                                                                      : FileMessageId::QueryNumber,
                                     {info.Name, std::string(text)}});
    // A range holds only for tracks that have the field; 0 asks for those that have none.
    value.Low = dots != std::string_view::npos && *from == 0 ? 1 : *from;
    value.High = *to;
    return value;
}

// A kind's name is tried first; failing that, the text is taken as an extension, so "mp3" is
// tested as ".mp3" against each kind until one matches. The value kept is the kind's own name,
// because ValueSql compares it for equality.
QueryValue KindValue(std::string_view text) {
    std::optional<SearchKind> kind = KindNamed(text);
    for (const FileKindInfo& info : FileKinds())
        if (!kind && SearchKinds{info.Kind}.Matches(std::string(".").append(text)))
            kind = info.Kind;
    if (!kind)
        throw QueryError(FileMessage{FileMessageId::QueryKind, {std::string(text)}});
    return QueryValue{KindInfo(*kind).Name};
}

// Splits the text into its terms: blanks separate them, except inside double quotes.
std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // any tells an empty quoted word from no word at all: a lone pair of quotes still yields a
    // word, which ParseTerm then refuses for having no value, while a run of blanks yields
    // nothing.
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            // The quotes themselves are dropped and may open in the middle of a word: album:"Kind
            // of Blue" becomes the one word album:Kind of Blue. They only hold blanks together;
            // ParseTerm still splits at commas.
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
            if (any)
                words.push_back(std::move(word));
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (quoted)
        throw QueryError(FileMessage{FileMessageId::QueryOpenQuote, {}});
    if (any)
        words.push_back(std::move(word));
    return words;
}

QueryTerm ParseTerm(const std::string& typed) {
    std::string word = typed;
    QueryTerm term;
    // A lone "-" is not a negation but text to look for.
    if (word.size() > 1 && word[0] == '-') {
        term.Negated = true;
        word.erase(0, 1);
    }
    const FieldInfo* info = nullptr;
    const size_t colon = word.find(':');
    if (colon != std::string::npos && colon > 0) {
        info = FieldNamed(std::string_view(word).substr(0, colon));
        // A prefix made only of letters is taken for a mistyped field and refused, so that
        // "artst:x" does not quietly search for that text. With anything else before the colon, as
        // in "4:33", the whole word is searched for.
        if (!info &&
            word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") == colon)
            throw QueryError(FileMessage{FileMessageId::QueryUnknownField,
                                         {word.substr(0, colon), QueryFieldNames()}});
    }
    const std::string values = info ? word.substr(colon + 1) : word;
    term.Field = info ? info->Field : QueryField::Any;
    size_t start = 0;
    while (start <= values.size()) {
        const size_t comma = values.find(',', start);
        const std::string value =
            values.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Empty values are skipped, so "jazz,,blues" and "jazz,blues," both give two. A term left
        // with none is refused below, since ToSql would otherwise write empty brackets for it.
        if (!value.empty()) {
            if (info && info->Numeric)
                term.Values.push_back(NumberValue(*info, value));
            else if (term.Field == QueryField::Kind)
                term.Values.push_back(KindValue(value));
            else
                term.Values.push_back(QueryValue{FoldForSearch(value)});
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (term.Values.empty())
        throw QueryError(FileMessage{FileMessageId::QueryNoValue, {word}});
    return term;
}

void AddText(QuerySql& sql, const std::string& text) {
    sql.Parameters.push_back({true, false, text, 0});
}

void AddNumber(QuerySql& sql, int64_t number) {
    sql.Parameters.push_back({false, false, {}, number});
}

// One value of a term on the tags as SQL.
std::string ValueSql(const QueryTerm& term, const QueryValue& value, QuerySql& sql) {
    // The parameters are added in the order in which their ? appear in the returned text; binding
    // goes by position alone, so the two must be changed together.
    const FieldInfo& info = InfoOf(term.Field);
    if (info.Numeric) {
        AddNumber(sql, value.Low);
        AddNumber(sql, value.High);
        return std::string(info.Column) + " BETWEEN ? AND ?";
    }
    if (term.Field == QueryField::Kind) {
        AddText(sql, value.Text);
        return "f.kind = ?";
    }
    // instr looks for the text literally, so % and _ in a value are ordinary characters, as they
    // would not be with LIKE.
    auto contains = [&](const char* column) {
        AddText(sql, value.Text);
        return std::string("instr(").append(column).append(", ?) > 0");
    };
    // An artist value searches two columns and so binds its text twice, once for each ?.
    if (term.Field == QueryField::Artist)
        return std::string("(")
            .append(contains("f.artist"))
            .append(" OR ")
            .append(contains("f.album_artist"))
            .append(")");
    return contains(info.Column);
}

}  // namespace

bool TrackQuery::NeedsPath() const {
    for (const QueryTerm& term : Terms)
        if (term.Field == QueryField::Path || term.Field == QueryField::Any)
            return true;
    return false;
}

// Not the opposite of NeedsPath: a query such as "year:1990 blue" needs both, and an empty one
// needs neither. A term without a field does not count here, because ToSql looks for it in the
// packed texts.
bool TrackQuery::NeedsTags() const {
    for (const QueryTerm& term : Terms)
        if (term.Field != QueryField::Path && term.Field != QueryField::Any)
            return true;
    return false;
}

TrackQuery ParseTrackQuery(std::string_view text) {
    TrackQuery query;
    size_t values = 0;
    for (std::string& word : Words(text)) {
        query.Terms.push_back(ParseTerm(word));
        // The limit counts values over all terms, not parameters: an artist or number value binds
        // two, so 500 values can bind up to 1000.
        if ((values += query.Terms.back().Values.size()) > kMaxQueryValues)
            throw QueryError(
                FileMessage{FileMessageId::QueryTooManyValues, {std::to_string(kMaxQueryValues)}});
    }
    return query;
}

// For "artist:a year:1990 b" the condition has two instr tests joined by OR, one BETWEEN and one
// korvalen_matches, with five parameters: the artist text twice, 1990 twice and the blob.
QuerySql ToSql(const TrackQuery& query) {
    QuerySql sql;
    std::vector<TextTerm> textTerms;
    for (const QueryTerm& term : query.Terms) {
        if (term.Field == QueryField::Path || term.Field == QueryField::Any) {
            // Text terms add no parameter yet. Their negation travels inside the packed blob, as
            // one call answers for all of them together.
            TextTerm& text = textTerms.emplace_back();
            text.Negated = term.Negated;
            text.PathOnly = term.Field == QueryField::Path;
            for (const QueryValue& value : term.Values)
                text.Values.push_back(value.Text);
            continue;
        }
        std::string any;
        for (const QueryValue& value : term.Values) {
            if (!any.empty())
                any += " OR ";
            any += ValueSql(term, value, sql);
        }
        if (!sql.Where.empty())
            sql.Where += " AND ";
        // The brackets make NOT cover all values of the term, and keep its OR from mixing with the
        // AND between terms: -genre:jazz,blues leaves out tracks with either.
        if (term.Negated)
            sql.Where += "NOT ";
        ((sql.Where += '(') += any) += ')';
    }
    // The path and the terms without a field last, all in one look at the packed texts, once
    // the tags have left out what they leave out.
    if (!textTerms.empty()) {
        if (!sql.Where.empty())
            sql.Where += " AND ";
        sql.Where += "korvalen_matches(s.folded, ?)";
        // This parameter goes in last because its ? stands last in the condition.
        sql.Parameters.push_back({true, true, PackTextTerms(textTerms), 0});
    }
    if (sql.Where.empty())
        sql.Where.push_back('1');  // every track
    return sql;
}

std::string QueryFieldNames() {
    std::string names;
    for (const FieldInfo& info : kFields)
        (names += names.empty() ? "" : ", ") += info.Name;
    return names;
}
