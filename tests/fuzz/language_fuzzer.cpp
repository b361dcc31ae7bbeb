// Language files as the windows read them: any bytes give texts, decoded as UTF-8 or
// Windows-1250, never longer than a value can be.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzFile.h"
#include "files/IniFile.h"
#include "ui/LanguageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = WriteFuzzFile(data, size, ".lng");
    LanguageFile file(path);
    static const char* const kKeys[][2] = {
        {"Main", "LanguageName"}, {"Main", "LanquageFile"}, {"Global", "QueryClose"}, {"x", ""}};
    for (const auto& key : kKeys) {
        QString text = file.Text(key[0], key[1], QStringLiteral("default"));
        if (text.size() > qsizetype(IniFile::kMaxValueLength))
            __builtin_trap();
    }
    LanguageFile::Decode(std::string(reinterpret_cast<const char*>(data), size));
    std::remove(path.c_str());
    return 0;
}
