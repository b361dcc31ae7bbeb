/*
 * Folds a text to the form in which searches compare it, through Windows' functions or ICU,
 * whichever the platform has. Both ways run in the same order: UTF-16, decomposition, marks
 * dropped, base letters put in, case removed, back to UTF-8. Decomposition must come before the
 * marks are dropped, since a composed letter has no separate mark to drop. Pure ASCII skips these
 * steps, and a conversion that fails falls back to lowering ASCII letters alone.
 */
#include "index/TextFold.h"

#include <algorithm>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#endif

#include "files/Ascii.h"

namespace {

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Letters that no decomposition takes apart from their mark.
char32_t BaseLetter(char32_t c) {
    // Both cases give the lower-case letter, so the result does not depend on the case step that
    // follows. "Łódź" becomes "lodz": Ł is replaced here, while ó and ź lose the marks that
    // decomposition split off.
    switch (c) {
        case 0x0141:
        case 0x0142:
            return 'l';  // Ł ł
        case 0x00D8:
        case 0x00F8:
            return 'o';  // Ø ø
        case 0x0110:
        case 0x0111:
            return 'd';  // Đ đ
        case 0x0126:
        case 0x0127:
            return 'h';  // Ħ ħ
        case 0x0166:
        case 0x0167:
            return 't';  // Ŧ ŧ
        case 0x0131:
            return 'i';  // ı
        default:
            return c;
    }
}

}  // namespace

#ifdef _WIN32
// The blocks of combining marks, which a decomposition puts after their letters.
bool IsCombiningMark(wchar_t c) {
    // These blocks lie below 0x10000, so testing single UTF-16 units is enough; the halves of a
    // surrogate pair fall in none of them and are kept.
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
           (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

// Windows' own tables: decomposed (NormalizeString), the combining marks dropped, lower case
// (LCMapStringEx, the invariant locale), and "ß" spelled "ss" as case folding does.
std::string FoldForSearch(std::string_view text) {
    if (IsAscii(text))
        return ToLowerAscii(std::string(text));
    const int size = int(text.size());
    // With MB_ERR_INVALID_CHARS, malformed UTF-8 gives 0 here instead of replacement characters,
    // which leads to the ASCII fallback and keeps the bytes.
    int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (wideLength <= 0)
        return ToLowerAscii(std::string(text));
    std::wstring wide(size_t(wideLength), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), wideLength);
    // Without a buffer NormalizeString gives just an estimate, hence the spare 16 units; the
    // second call returns the true length, to which the string is then cut.
    int length = NormalizeString(NormalizationD, wide.data(), wideLength, nullptr, 0);
    std::wstring decomposed(size_t(std::max(length, 0)) + 16, L'\0');
    length = NormalizeString(NormalizationD, wide.data(), wideLength, decomposed.data(),
                             int(decomposed.size()));
    if (length <= 0)
        return ToLowerAscii(std::string(text));
    decomposed.resize(size_t(length));
    std::wstring bare;
    bare.reserve(decomposed.size());
    for (wchar_t c : decomposed) {
        if (IsCombiningMark(c))
            continue;
        if (c == 0x00DF || c == 0x1E9E)
            bare += L"ss";  // as case folding spells ß and ẞ
        else
            bare += wchar_t(BaseLetter(char32_t(c)));
    }
    std::wstring lower(bare.size() * 2 + 16, L'\0');
    const int lowerLength =
        LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, bare.data(), int(bare.size()),
                      lower.data(), int(lower.size()), nullptr, nullptr, 0);
    // A text made of combining marks alone leaves bare empty, and the mapping then returns 0. That
    // is no failure: the result is an empty string.
    if (lowerLength <= 0 && !bare.empty())
        return ToLowerAscii(std::string(text));
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, lower.data(), lowerLength, nullptr, 0, nullptr, nullptr);
    std::string result(size_t(std::max(bytes, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, lower.data(), lowerLength, result.data(), bytes, nullptr,
                        nullptr);
    return result;
}
#else
std::string FoldForSearch(std::string_view text) {
    if (IsAscii(text))
        return ToLowerAscii(std::string(text));
    UErrorCode status = U_ZERO_ERROR;
    // UTF-16 never needs more units than UTF-8 has bytes, so this holds the whole text and a
    // terminator.
    std::vector<UChar> wide(text.size() + 1);
    int32_t wideLength = 0;
    u_strFromUTF8(wide.data(), int32_t(wide.size()), &wideLength, text.data(), int32_t(text.size()),
                  &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    // Decomposition makes the text longer. A buffer that is too small sets a failure status, so it
    // ends in the fallback and not in a cut text.
    std::vector<UChar> decomposed(size_t(wideLength) * 4 + 16);
    int32_t length = unorm2_normalize(nfd, wide.data(), wideLength, decomposed.data(),
                                      int32_t(decomposed.size()), &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    std::vector<UChar> bare;
    bare.reserve(size_t(length));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // Moves i past a whole code point, one unit or a surrogate pair, which is why the loop
        // header has no step of its own.
        U16_NEXT(decomposed.data(), i, length, c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        c = UChar32(BaseLetter(char32_t(c)));
        UChar units[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(units, n, c);
        bare.insert(bare.end(), units, units + n);
    }
    // Case folding can lengthen a text, as "ß" becomes "ss", so the buffer is larger than its
    // input.
    std::vector<UChar> folded(bare.size() * 3 + 16);
    const int32_t foldedLength = u_strFoldCase(folded.data(), int32_t(folded.size()), bare.data(),
                                               int32_t(bare.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    // A UTF-16 unit takes at most three bytes in UTF-8, a surrogate pair four for its two units;
    // the string is cut to the real length below.
    std::string result(size_t(foldedLength) * 3, '\0');
    int32_t resultLength = 0;
    u_strToUTF8(result.data(), int32_t(result.size()), &resultLength, folded.data(), foldedLength,
                &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    result.resize(size_t(resultLength));
    return result;
}
#endif
