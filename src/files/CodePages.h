#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Text in the code pages the program meets: Windows-1250 (the code page of the built-in texts
// and of older language files) and the system's ANSI code page, in which paths are bytes.

// Windows-1250 bytes as UTF-8, by our own table, on every system: a byte the code page leaves
// undefined (81, 83, 88, 90, 98) stands for the control character of the same number, as
// Windows itself decodes it.
std::string Windows1250ToUtf8(std::string_view bytes);

// Text in the ANSI code page (paths, file names) as UTF-8, and back. On Windows that is the
// code page GetACP() names: nothing changes when it is UTF-8 (a program whose manifest asks for
// it), and a character the code page cannot spell is written as Windows writes it (the nearest
// letter, else "?"). Elsewhere paths are already the
// bytes a UTF-8 reader expects, and both give their input unchanged.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view text);

// A path of ours (bytes in the ANSI code page) as std::filesystem takes it, and back. Made from
// a std::string, a path on Windows reads every byte as one character, whatever the code page.
std::filesystem::path FileSystemPath(const std::string& path);
std::string PathBytes(const std::filesystem::path& path);
