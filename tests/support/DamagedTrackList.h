#pragma once

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "support/TreeMaker.h"

// A track list as a crash during a write may leave it: seven lines, a block of zeros in the
// middle. Three lines name real files below root (made here: a.mp3, b.mp3, c.mp3), two name
// files elsewhere that do not exist, one is the block of zeros, and one is the path of a real
// file followed by zeros, which names no file at all.
struct DamagedTrackList {
    std::vector<std::string> Lines;
    std::string Bytes;                  // each line followed by CR LF
    std::vector<std::string> Existing;  // the lines that name a file, in order
    std::vector<std::string> NoFile;    // the other lines, in order
};

inline DamagedTrackList MakeDamagedTrackList(const std::string& root) {
    MakeTree(root, {"a.mp3", "b.mp3", "c.mp3"});
    DamagedTrackList list;
    list.Lines = {root + "a.mp3",
                  "/nowhere/x.mp3",
                  root + "b.mp3",
                  std::string(4096, '\0'),
                  root + "a.mp3" + std::string(4, '\0'),
                  root + "c.mp3",
                  "/nowhere/y.mp3"};
    for (size_t i = 0; i < list.Lines.size(); ++i) {
        list.Bytes += list.Lines[i] + "\r\n";
        (i == 0 || i == 2 || i == 5 ? list.Existing : list.NoFile).push_back(list.Lines[i]);
    }
    return list;
}
