#pragma once

#include <string>
#include <string_view>

// Windows' wide-character functions take UTF-16 text, while every text inside the program,
// file and port names included, is UTF-8. Only Windows builds define these (WideTextWin.cpp).
namespace text {

/// utf8 as UTF-16 for a wide-character function; a byte that is no UTF-8 becomes U+FFFD.
std::wstring toWide(std::string_view utf8);

/// wide (UTF-16, as Windows returns it) as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string fromWide(std::wstring_view wide);

} // namespace text
