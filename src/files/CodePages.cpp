/*
 * Converts text by table or through UTF-16. Windows-1250 bytes are looked up one at a time and
 * passed to a small UTF-8 encoder. On Windows the other conversions meet in wide text: Wide
 * decodes, Narrow encodes, and Recoded joins the two, while the path functions use one half each.
 * Elsewhere those conversions hand the bytes over as they are.
 */
#include "files/CodePages.h"

#include <array>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The characters of the bytes 80 to FF.
constexpr std::array<char16_t, 128> kWindows1250High = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

// The lead byte carries the top bits and each following byte six more: 0x0141 gives C5 81, 0x20AC
// gives E2 82 AC. Surrogates get no special handling, and the table above holds none.
void AppendUtf8(std::string& text, char16_t c) {  // a character of the Basic Multilingual Plane
    if (c < 0x80) {
        text += char(c);
    } else if (c < 0x800) {
        text += char(0xC0 | (c >> 6));
        text += char(0x80 | (c & 0x3F));
    } else {
        text += char(0xE0 | (c >> 12));
        text += char(0x80 | ((c >> 6) & 0x3F));
        text += char(0x80 | (c & 0x3F));
    }
}

#ifdef _WIN32
// The first call only measures, the second fills a string of just that size. Empty text skips
// both, since the system call rejects a length of zero, and a failed measurement gives an empty
// string.
std::wstring Wide(std::string_view text, UINT from) {
    const int size = int(text.size());
    int wide = size ? MultiByteToWideChar(from, 0, text.data(), size, nullptr, 0) : 0;
    std::wstring utf16(size_t(wide), L'\0');
    if (wide)
        MultiByteToWideChar(from, 0, text.data(), size, utf16.data(), wide);
    return utf16;
}

std::string Narrow(std::wstring_view utf16, UINT to) {
    const int wide = int(utf16.size());
    int bytes =
        wide ? WideCharToMultiByte(to, 0, utf16.data(), wide, nullptr, 0, nullptr, nullptr) : 0;
    std::string result(size_t(bytes), '\0');
    if (bytes)
        WideCharToMultiByte(to, 0, utf16.data(), wide, result.data(), bytes, nullptr, nullptr);
    return result;
}

std::string Recoded(std::string_view text, UINT from, UINT to) {
    // With equal code pages the bytes come back untouched; a trip through UTF-16 could replace
    // those that are invalid there.
    if (text.empty() || from == to)
        return std::string(text);
    return Narrow(Wide(text, from), to);
}
#endif

}  // namespace

std::string Windows1250ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        // A plain char may be signed, and A3 would then be negative and pass for ASCII. As
        // unsigned it picks entry 0x23 of the table, 0x0141.
        const auto byte = static_cast<unsigned char>(c);
        AppendUtf8(text, byte < 0x80 ? char16_t(byte) : kWindows1250High[byte - 0x80]);
    }
    return text;
}

#ifdef _WIN32
std::string AnsiToUtf8(std::string_view text) {
    return Recoded(text, GetACP(), CP_UTF8);
}

std::string Utf8ToAnsi(std::string_view text) {
    return Recoded(text, CP_UTF8, GetACP());
}

std::filesystem::path FileSystemPath(const std::string& path) {
    return std::filesystem::path(Wide(path, CP_ACP));
}

std::string PathBytes(const std::filesystem::path& path) {
    return Narrow(path.native(), CP_ACP);
}
#else
std::string AnsiToUtf8(std::string_view text) {
    return std::string(text);
}

std::string Utf8ToAnsi(std::string_view text) {
    return std::string(text);
}

std::filesystem::path FileSystemPath(const std::string& path) {
    return std::filesystem::path(path);
}

std::string PathBytes(const std::filesystem::path& path) {
    return path.string();
}
#endif
