#pragma once

#include <string>
#include <string_view>

// Text as a search compares it: letter case and diacritics ignored ("Dvořák", "DVORAK" and
// "dvorak" are one text), as the collation of every language treats them at its first level:
// the text decomposed, its combining marks dropped, case folded, and the letters that carry
// their mark in one piece (ł, ø, đ, ħ, ŧ, ı) taken as their base letter. Bytes that are not
// valid UTF-8 are kept, ASCII letters among them in lower case. Any thread.
std::string FoldForSearch(std::string_view text);
