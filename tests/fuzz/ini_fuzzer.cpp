// INI access on any text, and its promise to writers: after SetIniValue the key reads as the
// value set, and every other key reads as before.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/IniFile.h"

namespace {

const char* const kSections[] = {"Main", "SearchFile", "main", "Global", "A b"};
const char* const kKeys[] = {"Language", "MPEG", "WAV", "wma", "LanquageFile", "Translate"};

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// What a name or value can be in a file: one line, without the blanks around it that reading
// drops.
std::string OneLine(std::string text) {
    std::string kept;
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0')
            kept += c;
    }
    size_t first = kept.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return kept.substr(first, kept.find_last_not_of(" \t") - first + 1);
}

bool UsableKey(const std::string& key) {
    return !key.empty() && key.find('=') == std::string::npos && key[0] != '[' && key[0] != ';';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    size_t sectionChoice = input.ConsumeIntegralInRange<size_t>(0, std::size(kSections));
    size_t keyChoice = input.ConsumeIntegralInRange<size_t>(0, std::size(kKeys));
    std::string value = OneLine(input.ConsumeRandomLengthString(24));
    std::string section = sectionChoice < std::size(kSections)
                              ? kSections[sectionChoice]
                              : OneLine(input.ConsumeRandomLengthString(12));
    std::string key = keyChoice < std::size(kKeys) ? kKeys[keyChoice]
                                                   : OneLine(input.ConsumeRandomLengthString(12));
    std::string text = input.ConsumeRemainingBytesAsString();

    std::vector<std::pair<std::string, std::string>> probes;
    for (const char* probeSection : kSections) {
        for (const char* probeKey : kKeys)
            probes.emplace_back(probeSection, probeKey);
        probes.emplace_back(probeSection, key);
    }
    for (const char* probeKey : kKeys)
        probes.emplace_back(section, probeKey);
    std::vector<std::optional<std::string>> before;
    for (const auto& [probeSection, probeKey] : probes) {
        std::optional<std::string_view> found = FindIniValue(text, probeSection, probeKey);
        before.push_back(found ? std::optional<std::string>(*found) : std::nullopt);
    }
    if (!UsableKey(key) || section.find(']') != std::string::npos)
        return 0;

    std::string after = SetIniValue(text, section, key, value);
    if (FindIniValue(after, section, key) != std::optional<std::string_view>(value))
        __builtin_trap();  // the value written does not read back
    for (size_t i = 0; i < probes.size(); ++i) {
        const auto& [probeSection, probeKey] = probes[i];
        if (SameName(probeSection, section) && SameName(probeKey, key))
            continue;
        std::optional<std::string_view> now = FindIniValue(after, probeSection, probeKey);
        if (now.has_value() != before[i].has_value() || (now && *now != *before[i]))
            __builtin_trap();  // another key changed
    }
    return 0;
}
