#pragma once

#include <string_view>

// True for a text that may be handed to the desktop as a web address: "http://" or
// "https://" (the scheme in any letter case) followed by at least one character, with no
// blank or control character anywhere. Anything else (a file path, a program name, an empty
// text) must never reach the desktop, which would open or run it.
bool IsWebAddress(std::string_view text);
