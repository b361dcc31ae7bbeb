#include "platform/WebAddress.h"

#include "files/Ascii.h"

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

bool IsWebAddress(std::string_view text) {
    size_t schemeLength = 0;
    if (StartsWithIgnoringCase(text, "http://"))
        schemeLength = 7;
    else if (StartsWithIgnoringCase(text, "https://"))
        schemeLength = 8;
    else
        return false;
    if (text.size() == schemeLength)
        return false;
    for (char c : text) {
        auto code = static_cast<unsigned char>(c);
        if (code <= 0x20 || code == 0x7F)
            return false;
    }
    return true;
}
