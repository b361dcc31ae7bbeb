#pragma once

#include <string>
#include <vector>

// One entry of the language folder whose name fits the pattern "*.lng".
struct LanguageFolderEntry {
    std::string Name;  // bytes, as the file system names it
    bool IsFolder = false;
};

// True for a name that the pattern "*.lng" takes: it ends in ".lng", letter case ignored.
bool MatchesLanguagePattern(const std::string& name);

// The entries of folder that match "*.lng", in the order the file system returns them (not
// sorted). A missing or unreadable folder gives no entries.
std::vector<LanguageFolderEntry> FindLanguageEntries(const std::string& folder);

// Whether an entry is offered as a language: neither a folder nor a name beginning with ".".
bool IsOfferedLanguage(const LanguageFolderEntry& entry);
