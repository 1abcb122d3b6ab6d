#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cli {

/// The help's narrowest width: a left column of option names and room beside it for words.
inline constexpr std::size_t kNarrowestHelpWidth = 50;

/// text with every line longer than width broken at blanks. A broken line goes on under where
/// its text begins: under its first character, or, for a list entry such as "  4    the image
/// ...", under the text after the entry's name. A word longer than width stands alone on its
/// line, unbroken; lines already short enough are left as they are.
std::string wrapText(std::string_view text, std::size_t width);

} // namespace cli
