#pragma once

#include <string>
#include <string_view>

namespace text {

/// A name as a message shows it, every character of it visible: control characters, invisible
/// and blank-looking ones (a zero-width space, a byte-order mark, a no-break space, the marks
/// that turn the writing direction) and bytes that are no UTF-8 are written as escapes, \x09,
/// \u200B, \xFF, so that two names that look alike on a screen are told apart. The rest, ASCII
/// blanks and letters of any script among it, stays as it is.
std::string visible(std::string_view name);

/// How many bytes at the front of bytes are well-formed UTF-8: all of them, or the position of
/// the first that begins no well-formed character (a stray, overlong, surrogate or cut-short one).
std::size_t wellFormedUtf8Length(std::string_view bytes);

} // namespace text
