/*
 * Answers questions about music file kinds from one constant table, so a row there sets a kind's
 * names, extensions and first tick for the functions below. Lookups walk the rows in order and
 * stop at the first match. Sets of kinds are built from the same rows, and the extension rule
 * lives in SearchKinds::Matches, which KindOfFileName reuses with sets of one kind.
 */
#include "tracks/FileKinds.h"

#include "files/Ascii.h"

namespace {

// A row a kind: it reads best as the table it is.
// clang-format off
constexpr FileKindInfo kKinds[] = {
    {SearchKind::Mpeg, "mpeg", "mp3", {".mp3", ".mp2", ".mp1"}, "MPEG", true, "cb_MP3",
     "SearchMPEG", "Zvukový soubor &MPEG"},
    {SearchKind::Wav, "wav", "", {".wav"}, "WAV", false, "cb_Wav", "SearchWav",
     "Zvukový soubor &Wave"},
    {SearchKind::Wma, "wma", "", {".wma"}, "WMA", true, "cb_WMA", "SearchWMA",
     "Zvukový soubor Windows Medi&a"},
    {SearchKind::Mid, "mid", "midi", {".mid"}, "MID", false, "cb_MIDI", "SearchMID",
     "Standardní M&IDI"},
    {SearchKind::Cda, "cda", "", {".cda"}, "CDA", false, "cb_CDA", "SearchCDA",
     "Stopa zvukového &CD"},
    // The kinds of today's collections; none is ticked at first, so that a search finds what
    // it found before until the user asks for more.
    {SearchKind::Flac, "flac", "", {".flac"}, "FLAC", false, "cb_FLAC", "SearchFLAC",
     "Zvukový soubor &FLAC"},
    {SearchKind::Ogg, "ogg", "", {".ogg", ".oga"}, "OGG", false, "cb_OGG", "SearchOGG",
     "Zvukový soubor &Ogg Vorbis"},
    {SearchKind::Opus, "opus", "", {".opus"}, "OPUS", false, "cb_OPUS", "SearchOPUS",
     "Zvukový soubor O&pus"},
    {SearchKind::M4a, "m4a", "", {".m4a"}, "M4A", false, "cb_M4A", "SearchM4A",
     "Zvukový soubor MPEG-&4"},
};
// clang-format on

}  // namespace

std::span<const FileKindInfo> FileKinds() {
    return kKinds;
}

const FileKindInfo& KindInfo(SearchKind kind) {
    for (const FileKindInfo& info : kKinds)
        if (info.Kind == kind)
            return info;
    // A kind without a row gets the first one, MPEG, so the reference returned is valid for any
    // value.
    return kKinds[0];
}

SearchKinds SearchKinds::All() {
    SearchKinds kinds;
    for (const FileKindInfo& info : kKinds)
        kinds.Add(info.Kind);
    return kinds;
}

// With the table as it stands this gives MPEG and WMA, bits 0 and 2 of the set.
SearchKinds SearchKinds::TickedAtFirst() {
    SearchKinds kinds;
    for (const FileKindInfo& info : kKinds)
        kinds.Set(info.Kind, info.TickedAtFirst);
    return kinds;
}

bool SearchKinds::Matches(std::string_view fileName) const {
    // The walk asks this for every file it meets: no string is built.
    size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    // The dot stays in the extension, as in the table: "a.b.MP3" gives ".MP3", and a name that
    // ends in a dot gives ".", which matches no row.
    std::string_view extension = fileName.substr(dot);
    for (const FileKindInfo& info : kKinds) {
        if (!Has(info.Kind))
            continue;
        // A row with fewer than three extensions leaves the rest of its array empty; those slots
        // are passed over.
        for (std::string_view known : info.Extensions)
            if (!known.empty() && EqualsIgnoringAsciiCase(extension, known))
                return true;
    }
    return false;
}

std::optional<SearchKind> KindOfFileName(std::string_view fileName) {
    for (const FileKindInfo& info : kKinds)
        if (SearchKinds{info.Kind}.Matches(fileName))
            return info.Kind;
    return std::nullopt;
}

std::optional<SearchKind> KindNamed(std::string_view name) {
    // The test of OtherName's first character keeps an empty name from matching the rows that have
    // no second name. "MIDI" finds Mid through its second name, "mid" through its first.
    for (const FileKindInfo& info : kKinds)
        if (EqualsIgnoringAsciiCase(name, info.Name) ||
            (*info.OtherName && EqualsIgnoringAsciiCase(name, info.OtherName)))
            return info.Kind;
    return std::nullopt;
}

std::string KindMasksText(SearchKind kind) {
    std::string masks;
    for (std::string_view extension : KindInfo(kind).Extensions) {
        if (extension.empty())
            continue;
        // The first mask opens the bracket and later ones add a space: ".wav" alone ends as "
        // (*.WAV)". Letters a to z are raised by hand, so the locale plays no part and the dot
        // passes unchanged.
        masks += masks.empty() ? " (*" : " *";
        for (char c : extension)
            masks += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return masks + ")";
}
