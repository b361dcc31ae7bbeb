#pragma once

#include <dirent.h>

#include <string>

// The limit a folder walk is measured against: every entry under path (which ends with '/')
// visited with opendir/readdir, dot names passed over, nothing compared. Returns the number of
// entries; path is as it was when it returns.
inline long BareWalk(std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return 0;
    long entries = 0;
    const size_t base = path.size();
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        ++entries;
        if (entry->d_type == DT_DIR) {
            path.append(entry->d_name);
            path.push_back('/');
            entries += BareWalk(path);
            path.resize(base);
        }
    }
    closedir(dir);
    return entries;
}
