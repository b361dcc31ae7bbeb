#pragma once

#include <string>
#include <string_view>

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes. Path() ends in the system's separator, and each "/" of a name given to / becomes
// one, so that a test's paths are spelled as the program spells them.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const;

private:
    std::string path_;
};

// The text with each "/" made the system's separator, for a path a test spells.
std::string Native(std::string path);

// Writes bytes to a file (creating or emptying it); fails the running test on error.
void WriteBytes(const std::string& path, std::string_view bytes);
// The bytes of a file; fails the running test when it cannot be read.
std::string ReadBytes(const std::string& path);
