#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folded texts that a term on the path or without a field looks at (the path, then the
// text tags), kept as one value per track so that such terms read one narrow row and search
// it once: the number of parts and their lengths, then each part followed by the byte 0xFF,
// which no UTF-8 text holds. A text without that byte found anywhere in the value is therefore
// found within one part, never across two; a text with it is looked for part by part.
std::string PackSearchTexts(std::initializer_list<std::string_view> parts);

// Whether the text is in a part of the packed value (only its first part: pathOnly). A value
// that PackSearchTexts did not make (a damaged index) is never read beyond its end, and one
// whose lengths are wrong holds nothing. An empty text is in every value, as SQL's instr finds
// it.
bool SearchTextsContain(std::string_view packed, std::string_view text, bool pathOnly);

// The terms of a query that look at these texts, all of which must hold: one of the values is
// found (in the path only, or anywhere), or for a term that leaves out, none is. They go to
// the index as one value, so that a track's texts are read and searched once for all of them.
struct TextTerm {
    bool Negated = false;
    bool PathOnly = false;
    std::vector<std::string> Values;
    bool operator==(const TextTerm&) const = default;
};
std::string PackTextTerms(const std::vector<TextTerm>& terms);
// None for bytes that PackTextTerms did not make.
std::optional<std::vector<TextTerm>> UnpackTextTerms(std::string_view packed);
bool SearchTextsMatch(std::string_view packed, const std::vector<TextTerm>& terms);
