#include "platform/WebAddress.h"

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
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
