#pragma once

// For readers that take a path: the fuzz input written to a file of this process, in memory
// where the system offers it (/dev/shm), so that the readers are driven through the same entry
// point the program uses, whatever they do inside.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string FuzzFolder() {
    if (access("/dev/shm", W_OK) == 0)
        return "/dev/shm/";
    const char* temp = std::getenv("TMPDIR");
    return std::string(temp && *temp ? temp : "/tmp") + "/";
}

// Writes the bytes to korvalen-fuzz-<pid><extension> and gives its path.
inline std::string WriteFuzzFile(const uint8_t* data, size_t size, const char* extension) {
    static const std::string base = FuzzFolder() + "korvalen-fuzz-" + std::to_string(getpid());
    std::string path = base + extension;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    return path;
}
