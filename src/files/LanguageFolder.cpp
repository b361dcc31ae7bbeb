#include "files/LanguageFolder.h"

#include <filesystem>
#include <system_error>

#include "files/Ascii.h"
#include "files/CodePages.h"

bool MatchesLanguagePattern(const std::string& name) {
    constexpr std::string_view kExtension = ".lng";
    return name.size() >= kExtension.size() &&
           EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - kExtension.size()),
                                   kExtension);
}

std::vector<LanguageFolderEntry> FindLanguageEntries(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<LanguageFolderEntry> entries;
    std::error_code error;
    fs::directory_iterator it(FileSystemPath(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = PathBytes(it->path().filename());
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
