#include "formats/PlayListEntries.h"

#include <unordered_set>

#include "formats/PlayListFormats.h"

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One entry as it stands in the file: its bytes and the location it names; in PLS also the
// values of its title and length, as the entries are numbered there.
struct Entry {
    std::string_view Bytes;
    std::string_view Location;
    std::string_view Title;
    std::string_view Length;
};

// A play list read as the formats write it: what comes before the entries, the entries, and
// what follows them.
struct WrittenList {
    PlayListFormat Format = PlayListFormat::M3u;
    std::string_view Head;
    std::vector<Entry> Entries;
    std::string_view Tail;
};

// The lines of a text, each ended by end, taken one after another.
class LineReader {
public:
    LineReader(std::string_view text, std::string_view end) : text_(text), end_(end) {}

    bool AtEnd() const { return at_ == text_.size(); }
    size_t At() const { return at_; }
    // The text from start to where the reader is.
    std::string_view Since(size_t start) const { return text_.substr(start, at_ - start); }
    std::string_view Rest() const { return text_.substr(at_); }

    // The next line without its end; nothing when no ended line is left.
    std::optional<std::string_view> Next() {
        const size_t end = text_.find(end_, at_);
        if (end == std::string_view::npos)
            return std::nullopt;
        const std::string_view line = text_.substr(at_, end - at_);
        at_ = end + end_.size();
        return line;
    }
    // The rest of the next line after prefix; nothing, and the line left, when it does not
    // start so.
    std::optional<std::string_view> NextAfter(std::string_view prefix) {
        const size_t was = at_;
        const std::optional<std::string_view> line = Next();
        if (line && line->starts_with(prefix))
            return line->substr(prefix.size());
        at_ = was;
        return std::nullopt;
    }
    bool NextIs(std::string_view wanted) {
        const size_t was = at_;
        if (Next() == wanted)
            return true;
        at_ = was;
        return false;
    }

private:
    std::string_view text_;
    std::string_view end_;
    size_t at_ = 0;
};

// No location is empty, and none starts with "#": a relative one that would is written with
// "./" in front.
bool IsLocation(const std::optional<std::string_view>& line) {
    return line && !line->empty() && !line->starts_with('#');
}

std::optional<WrittenList> PlainM3u(std::string_view bytes) {
    WrittenList list{PlayListFormat::M3u, {}, {}, {}};
    LineReader lines(bytes, kLineEnd);
    while (!lines.AtEnd()) {
        const size_t start = lines.At();
        const std::optional<std::string_view> location = lines.Next();
        if (!IsLocation(location))
            return std::nullopt;
        list.Entries.push_back({lines.Since(start), *location, {}, {}});
    }
    return list;
}

std::optional<WrittenList> ExtendedM3u(std::string_view bytes, PlayListFormat format) {
    WrittenList list{format, {}, {}, {}};
    LineReader lines(bytes, kLineEnd);
    if (!lines.NextIs("#EXTM3U"))
        return std::nullopt;
    list.Head = lines.Since(0);
    while (!lines.AtEnd()) {
        const size_t start = lines.At();
        if (!lines.NextAfter("#EXTINF:"))
            return std::nullopt;
        const std::optional<std::string_view> location = lines.Next();
        if (!IsLocation(location))
            return std::nullopt;
        list.Entries.push_back({lines.Since(start), *location, {}, {}});
    }
    return list;
}

std::optional<WrittenList> Pls(std::string_view bytes) {
    WrittenList list{PlayListFormat::Pls, {}, {}, {}};
    LineReader lines(bytes, kLineEnd);
    if (!lines.NextIs("[playlist]"))
        return std::nullopt;
    list.Head = lines.Since(0);
    for (size_t n = 1;; ++n) {
        const std::string number = std::to_string(n);
        const size_t start = lines.At();
        const std::optional<std::string_view> file = lines.NextAfter("File" + number + "=");
        if (!file)
            break;
        const std::optional<std::string_view> title = lines.NextAfter("Title" + number + "=");
        const std::optional<std::string_view> length = lines.NextAfter("Length" + number + "=");
        if (file->empty() || !title || !length)
            return std::nullopt;
        list.Entries.push_back({lines.Since(start), *file, *title, *length});
    }
    if (!lines.NextIs("NumberOfEntries=" + std::to_string(list.Entries.size())) ||
        !lines.NextIs("Version=2") || !lines.AtEnd())
        return std::nullopt;
    return list;
}

std::optional<WrittenList> Xspf(std::string_view bytes) {
    WrittenList list{PlayListFormat::Xspf, {}, {}, {}};
    LineReader lines(bytes, "\n");
    while (!lines.NextIs("  <trackList>"))
        if (!lines.Next())
            return std::nullopt;
    list.Head = lines.Since(0);
    for (;;) {
        const size_t start = lines.At();
        if (!lines.NextIs("    <track>"))
            break;
        std::optional<std::string_view> location = lines.NextAfter("      <location>");
        if (!location || !location->ends_with("</location>"))
            return std::nullopt;
        location->remove_suffix(std::string_view("</location>").size());
        while (!lines.NextIs("    </track>"))
            if (!lines.Next())
                return std::nullopt;
        list.Entries.push_back({lines.Since(start), *location, {}, {}});
    }
    list.Tail = lines.Rest();
    if (!lines.NextIs("  </trackList>") || !lines.NextIs("</playlist>") || !lines.AtEnd())
        return std::nullopt;
    return list;
}

// By the extension where it tells the format; .m3u (plain or extended) and a name without a
// known extension by the bytes, as plain M3U when they are not in another format.
std::optional<WrittenList> ReadWritten(const std::string& playListPath, std::string_view bytes) {
    const std::optional<PlayListFormat> named = FormatFromFileName(playListPath);
    if (named == PlayListFormat::Pls)
        return Pls(bytes);
    if (named == PlayListFormat::Xspf)
        return Xspf(bytes);
    if (named == PlayListFormat::M3u8 || bytes.starts_with("#EXTM3U\r\n"))
        return ExtendedM3u(bytes, named == PlayListFormat::M3u8 ? PlayListFormat::M3u8
                                                                : PlayListFormat::ExtendedM3u);
    std::optional<WrittenList> list;
    if (!named && bytes.starts_with("[playlist]\r\n"))
        list = Pls(bytes);
    else if (!named && bytes.starts_with("<?xml "))
        list = Xspf(bytes);
    return list ? list : PlainM3u(bytes);
}

// The bytes of the entries kept; PLS numbers them anew.
std::string Joined(const WrittenList& list, const std::vector<const Entry*>& kept) {
    std::string text(list.Head);
    if (list.Format != PlayListFormat::Pls) {
        for (const Entry* entry : kept)
            text += entry->Bytes;
        return text += list.Tail;
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        ((((text += "File") += n) += '=') += kept[i]->Location) += kLineEnd;
        ((((text += "Title") += n) += '=') += kept[i]->Title) += kLineEnd;
        ((((text += "Length") += n) += '=') += kept[i]->Length) += kLineEnd;
    }
    ((text += "NumberOfEntries=") += std::to_string(kept.size())) += kLineEnd;
    return (text += "Version=2") += kLineEnd;
}

}  // namespace

std::optional<TrimmedPlayList> PlayListWithout(const std::string& playListPath,
                                               std::string_view bytes,
                                               const std::vector<std::string>& tracks,
                                               bool relativePaths) {
    const std::optional<WrittenList> list = ReadWritten(playListPath, bytes);
    if (!list)
        return std::nullopt;
    // Extended M3U and M3U8 share the header; a track's location in either counts.
    std::vector<PlayListFormat> forms = {list->Format};
    if (list->Format == PlayListFormat::ExtendedM3u || list->Format == PlayListFormat::M3u8)
        forms = {PlayListFormat::ExtendedM3u, PlayListFormat::M3u8};
    std::unordered_set<std::string> gone;
    for (const std::string& track : tracks)
        for (PlayListFormat form : forms)
            gone.insert(PlayListLocation(playListPath, track, form, relativePaths));
    std::vector<const Entry*> kept;
    for (const Entry& entry : list->Entries)
        if (!gone.count(std::string(entry.Location)))
            kept.push_back(&entry);
    TrimmedPlayList trimmed;
    trimmed.Kept = kept.size();
    trimmed.Dropped = list->Entries.size() - kept.size();
    trimmed.Bytes = trimmed.Dropped ? Joined(*list, kept) : std::string(bytes);
    return trimmed;
}
