#include "files/CodePages.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// The system's own decoder of Windows-1250 for one byte; nothing for a byte it leaves undefined.
std::string SystemWindows1250(unsigned char byte) {
#ifdef _WIN32
    wchar_t wide[2] = {};
    const char c = char(byte);
    int count = MultiByteToWideChar(1250, MB_ERR_INVALID_CHARS, &c, 1, wide, 2);
    char utf8[8] = {};
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, count, utf8, sizeof utf8, nullptr, nullptr);
    return std::string(utf8, size_t(bytes));
#else
    iconv_t converter = iconv_open("UTF-8", "WINDOWS-1250");
    char in[1] = {char(byte)};
    char out[8] = {};
    char* inAt = in;
    char* outAt = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    size_t done = iconv(converter, &inAt, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    return done == size_t(-1) ? std::string() : std::string(out, sizeof out - outLeft);
#endif
}

TEST(CodePages, Windows1250DecodesEveryByteAsTheSystemDoes) {
    for (int byte = 0; byte < 256; ++byte) {
        const std::string ours = Windows1250ToUtf8(std::string(1, char(byte)));
        const std::string system = SystemWindows1250(static_cast<unsigned char>(byte));
        SCOPED_TRACE(byte);
        if (!system.empty())
            EXPECT_EQ(ours, system);
        else  // undefined in the code page: the control character of the same number
            EXPECT_EQ(ours, (std::string{char(0xC2), char(byte)}));
    }
    EXPECT_EQ(Windows1250ToUtf8("\x8A\x8E\xC8\xD8\x80 \xE8\xF8\xF9"), "ŠŽČŘ€ čřů");
    EXPECT_EQ(Windows1250ToUtf8(""), "");
}

TEST(CodePages, AnsiTextAndUtf8) {
#ifdef _WIN32
    // The test program has no manifest, so its ANSI code page is the system's old one; the
    // program's own asks for UTF-8, where both directions change nothing.
    ASSERT_NE(GetACP(), UINT(CP_UTF8));
    const std::string ansi = Utf8ToAnsi("café");
    EXPECT_EQ(ansi.size(), 4u) << "one byte for é in every single-byte code page";
    EXPECT_EQ(AnsiToUtf8(ansi), "café");
    EXPECT_EQ(Utf8ToAnsi("ab\xF0\x9F\x8E\xB5").substr(0, 3), "ab?")
        << "a character no code page has";
#else
    // Paths are UTF-8 bytes already, and bytes that are not UTF-8 stay as they are.
    for (const char* text : {"café", "\xFF\xFE name", ""}) {
        EXPECT_EQ(AnsiToUtf8(text), text);
        EXPECT_EQ(Utf8ToAnsi(text), text);
    }
#endif
}

}  // namespace
