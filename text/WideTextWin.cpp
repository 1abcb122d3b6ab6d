/*
 * Converts between UTF-8 and UTF-16 through Windows, calling it once to measure and again to fill
 * a string of that size.
 */
#include "text/WideText.h"

#include <climits>
#include <stdexcept>
#include <windows.h>

namespace text {

namespace {

// The conversion functions count in int; no text here comes near that.
int lengthOf(std::size_t size) {
    // Checked before the cast, which could otherwise yield a negative count; Windows reads -1 as
    // null-terminated.
    if (size > static_cast<std::size_t>(INT_MAX)) {
        throw std::length_error("text too long to convert");
    }
    return static_cast<int>(size);
}

} // namespace

std::wstring toWide(std::string_view utf8) {
    // Windows rejects a zero length, so empty text returns early.
    if (utf8.empty()) {
        return {};
    }
    const int length = lengthOf(utf8.size());
    const int wideLength = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), wideLength);
    return wide;
}

std::string fromWide(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = lengthOf(wide.size());
    // Sizes differ: the euro sign is one UTF-16 unit but three UTF-8 bytes.
    const int utf8Length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(utf8Length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, utf8.data(), utf8Length, nullptr,
                          nullptr);
    return utf8;
}

} // namespace text
