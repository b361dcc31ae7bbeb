#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "files/CodePages.h"
#include "support/TempDir.h"

// Builds small folder trees for the search tests: each path is relative to root and names a
// file (created empty, its folders with it), or a folder when it ends in "/". Names are bytes
// as the program takes them (on Windows in the ANSI code page).
inline void MakeTree(const std::string& root, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        std::filesystem::path full = FileSystemPath(root) / FileSystemPath(path);
        if (!path.empty() && path.back() == '/') {
            std::filesystem::create_directories(full);
        } else {
            std::filesystem::create_directories(full.parent_path());
            WriteBytes(PathBytes(full), "");
        }
    }
}
