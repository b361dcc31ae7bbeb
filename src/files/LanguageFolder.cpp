#include "files/LanguageFolder.h"

#include <filesystem>
#include <system_error>

bool MatchesLanguagePattern(const std::string& name) {
    static constexpr char kExtension[] = ".lng";
    constexpr size_t kLength = sizeof kExtension - 1;
    if (name.size() < kLength)
        return false;
    for (size_t i = 0; i < kLength; ++i) {
        char c = name[name.size() - kLength + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != kExtension[i])
            return false;
    }
    return true;
}

std::vector<LanguageFolderEntry> FindLanguageEntries(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<LanguageFolderEntry> entries;
    std::error_code error;
    fs::directory_iterator it(fs::path(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (!MatchesLanguagePattern(name))
            continue;
        std::error_code kindError;
        entries.push_back({std::move(name), it->is_directory(kindError)});
    }
    return entries;
}

bool IsOfferedLanguage(const LanguageFolderEntry& entry) {
    return !entry.IsFolder && !entry.Name.empty() && entry.Name.front() != '.';
}
