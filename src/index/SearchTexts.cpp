/*
 * Packs a track's folded texts and a query's terms into byte strings, and matches the one against
 * the other without unpacking the texts. Both formats are built from variable-length numbers,
 * which the readers take off the front of a string_view as they go. PartReader checks the header
 * of a packed value first, and SearchTextsContain then searches the body whole or part by part.
 * SearchTextsMatch puts the terms together from such searches, ending at the first term that
 * fails.
 */
#include "index/SearchTexts.h"

namespace {

constexpr char kPartEnd = '\xff';

// Seven bits a byte, the lowest first, with the high bit set while more follow: 300 becomes 0xAC
// 0x02, and 0 still takes one byte.
void PutVarint(std::string& out, size_t value) {
    while (value >= 0x80) {
        out.push_back(char(0x80 | (value & 0x7f)));
        value >>= 7;
    }
    out.push_back(char(value));
}

// The number at the start of in, taken off it; none when in ends first or it is too long.
std::optional<size_t> TakeVarint(std::string_view& in) {
    size_t value = 0;
    // Five bytes at most, shifts 0 to 28; a fifth byte that still has its high bit set ends the
    // loop with no number.
    for (int shift = 0; shift < 35 && !in.empty(); shift += 7) {
        const auto byte = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        value |= size_t(byte & 0x7f) << shift;
        if (byte < 0x80)
            return value;
    }
    return std::nullopt;
}

// A length at the start of in that the rest of in can hold, taken off it.
std::optional<size_t> TakeLength(std::string_view& in) {
    std::optional<size_t> length = TakeVarint(in);
    return length && *length <= in.size() ? length : std::nullopt;
}

bool Has(std::string_view haystack, std::string_view text) {
    return haystack.find(text) != std::string_view::npos;
}

// The lengths of a packed value's parts, read one after the other without copies.
class PartReader {
public:
    // header_ stays at the first length for Next to read again, while a copy of it runs ahead to
    // find the body. A count far too large costs little, as the loop ends at the first number that
    // cannot be read.
    explicit PartReader(std::string_view packed) : header_(packed) {
        std::optional<size_t> count = TakeVarint(header_);
        left_ = count.value_or(0);
        // The parts start where the lengths end: past as many numbers as there are parts.
        std::string_view body = header_;
        for (size_t i = 0; i < left_ && valid_; ++i)
            valid_ = TakeVarint(body).has_value();
        valid_ = valid_ && count;
        body_ = body;
    }
    bool Valid() const { return valid_; }
    std::string_view Body() const { return body_; }
    // The next part; none after the last or where the value is damaged.
    std::optional<std::string_view> Next() {
        if (!valid_ || left_ == 0)
            return std::nullopt;
        --left_;
        std::optional<size_t> length = TakeVarint(header_);
        // The part's end byte must be there too, so a length of 3 with 3 bytes left is refused.
        // This also keeps taken_ within the body, which substr in rest needs.
        if (!length || *length >= rest().size())
            return std::nullopt;
        const std::string_view part = rest().substr(0, *length);
        taken_ += *length + 1;
        return part;
    }

private:
    std::string_view rest() const { return body_.substr(taken_); }
    std::string_view header_;
    std::string_view body_;
    size_t left_ = 0;
    size_t taken_ = 0;
    bool valid_ = true;
};

}  // namespace

std::string PackSearchTexts(std::initializer_list<std::string_view> parts) {
    std::string packed;
    PutVarint(packed, parts.size());
    size_t total = 0;
    for (std::string_view part : parts) {
        PutVarint(packed, part.size());
        total += part.size() + 1;
    }
    // The header is already written here, so total counts just the parts and their end bytes.
    packed.reserve(packed.size() + total);
    for (std::string_view part : parts)
        (packed += part) += kPartEnd;
    return packed;
}

bool SearchTextsContain(std::string_view packed, std::string_view text, bool pathOnly) {
    PartReader parts(packed);
    if (!parts.Valid())
        return false;
    if (pathOnly) {
        // PackSearchTexts keeps the order it is given, so the path is found here because its
        // caller puts it first.
        std::optional<std::string_view> path = parts.Next();
        return path && Has(*path, text);
    }
    if (text.find(kPartEnd) == std::string_view::npos)
        return Has(parts.Body(), text);
    while (std::optional<std::string_view> part = parts.Next())
        if (Has(*part, text))
            return true;
    return false;
}

std::string PackTextTerms(const std::vector<TextTerm>& terms) {
    std::string packed;
    PutVarint(packed, terms.size());
    for (const TextTerm& term : terms) {
        // Bit 0 is Negated and bit 1 is PathOnly, so the byte runs from 0 to 3, and
        // UnpackTextTerms refuses a larger one.
        packed.push_back(char((term.Negated ? 1 : 0) | (term.PathOnly ? 2 : 0)));
        PutVarint(packed, term.Values.size());
        for (const std::string& value : term.Values) {
            PutVarint(packed, value.size());
            packed += value;
        }
    }
    return packed;
}

std::optional<std::vector<TextTerm>> UnpackTextTerms(std::string_view packed) {
    // A term takes at least two bytes, its flags and its number of values, so a count above the
    // bytes left is refused before the loop starts.
    std::optional<size_t> count = TakeLength(packed);
    if (!count)
        return std::nullopt;
    std::vector<TextTerm> terms;
    for (size_t i = 0; i < *count; ++i) {
        if (packed.empty() || static_cast<unsigned char>(packed.front()) > 3)
            return std::nullopt;
        TextTerm& term = terms.emplace_back();
        term.Negated = packed.front() & 1;
        term.PathOnly = packed.front() & 2;
        packed.remove_prefix(1);
        std::optional<size_t> values = TakeLength(packed);
        for (size_t v = 0; values && v < *values; ++v) {
            std::optional<size_t> length = TakeLength(packed);
            if (!length)
                return std::nullopt;
            term.Values.emplace_back(packed.substr(0, *length));
            packed.remove_prefix(*length);
        }
        if (!values)
            return std::nullopt;
    }
    // Bytes left over after the last term mean that the value was not made by PackTextTerms.
    if (!packed.empty())
        return std::nullopt;
    return terms;
}

bool SearchTextsMatch(std::string_view packed, const std::vector<TextTerm>& terms) {
    for (const TextTerm& term : terms) {
        bool found = false;
        for (const std::string& value : term.Values)
            if ((found = SearchTextsContain(packed, value, term.PathOnly)))
                break;
        // A plain term fails when nothing was found, a negated one when something was. A term
        // without values finds nothing, so it fails unless it is negated; an empty list of terms
        // matches.
        if (found == term.Negated)
            return false;
    }
    return true;
}
