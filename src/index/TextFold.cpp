#include "index/TextFold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <vector>

#include "files/Ascii.h"

namespace {

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Letters that no decomposition takes apart from their mark.
UChar32 BaseLetter(UChar32 c) {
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

std::string FoldForSearch(std::string_view text) {
    if (IsAscii(text))
        return ToLowerAscii(std::string(text));
    UErrorCode status = U_ZERO_ERROR;
    std::vector<UChar> wide(text.size() + 1);
    int32_t wideLength = 0;
    u_strFromUTF8(wide.data(), int32_t(wide.size()), &wideLength, text.data(), int32_t(text.size()),
                  &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    const UNormalizer2* nfd = unorm2_getNFDInstance(&status);
    std::vector<UChar> decomposed(size_t(wideLength) * 4 + 16);
    int32_t length = unorm2_normalize(nfd, wide.data(), wideLength, decomposed.data(),
                                      int32_t(decomposed.size()), &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    std::vector<UChar> bare;
    bare.reserve(size_t(length));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U16_NEXT(decomposed.data(), i, length, c);
        if (u_charType(c) == U_NON_SPACING_MARK)
            continue;
        c = BaseLetter(c);
        UChar units[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(units, n, c);
        bare.insert(bare.end(), units, units + n);
    }
    std::vector<UChar> folded(bare.size() * 3 + 16);
    const int32_t foldedLength = u_strFoldCase(folded.data(), int32_t(folded.size()), bare.data(),
                                               int32_t(bare.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    std::string result(size_t(foldedLength) * 3, '\0');
    int32_t resultLength = 0;
    u_strToUTF8(result.data(), int32_t(result.size()), &resultLength, folded.data(), foldedLength,
                &status);
    if (U_FAILURE(status))
        return ToLowerAscii(std::string(text));
    result.resize(size_t(resultLength));
    return result;
}
