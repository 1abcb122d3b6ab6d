#pragma once

// Windows speaks UTF-16 in its wide-character calls; ZelmFlash keeps UTF-8 inside. Windows
// only: WideTextWin.cpp.

#include <string>
#include <string_view>

namespace text {

/// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
/// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

} // namespace text
