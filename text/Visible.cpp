/*
 * Walks a string one UTF-8 character at a time, to measure its valid front or to make hidden
 * characters printable. Both public functions hand decodeOne whatever is left of the string:
 * wellFormedUtf8Length adds up the lengths until it gets 0, while visible copies or escapes each
 * character and goes on past bad bytes to the end. No state is kept between calls.
 */
#include "text/Visible.h"

#include <cstdint>
#include <cstdio>

namespace text {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

// The C1 controls, and what draws nothing or looks like a blank of another kind.
constexpr Range kUnseen[] = {
    {0x80, 0xA0},       {0xAD, 0xAD},       {0x34F, 0x34F},     {0x61C, 0x61C},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180E},   {0x2000, 0x200F},
    {0x2028, 0x202F},   {0x205F, 0x206F},   {0x3000, 0x3000},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool unseen(char32_t c) {
    if (c < 0x20 || c == 0x7F) {
        return true;
    }
    for (const Range& range : kUnseen) {
        if (c >= range.first && c <= range.last) {
            return true;
        }
    }
    return false;
}

/// The length of the well-formed UTF-8 character at the front of bytes and its code point, or
/// 0 when the front is no such character (a stray, overlong or surrogate sequence).
std::size_t decodeOne(std::string_view bytes, char32_t& c) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Reads the first byte unchecked: bytes must not be empty, which the loops of both callers
    // ensure.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        c = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each further byte adds six bits: E2 80 8B takes c from 0x2 to 0x80 to 0x200B.
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // The lead byte alone does not rule these out: E0 80 80 gives 0, below 0x800, and F4 90 80 80
    // gives 0x110000.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

std::string escape(const char* format, unsigned value) {
    // The longest escape, \U and eight digits, takes 11 bytes with its terminator.
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

std::size_t wellFormedUtf8Length(std::string_view bytes) {
    std::size_t length = 0;
    char32_t c = 0;
    for (std::size_t one = 0; length < bytes.size(); length += one) {
        one = decodeOne(bytes.substr(length), c);
        if (one == 0) {
            break;
        }
    }
    return length;
}

std::string visible(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    while (!name.empty()) {
        char32_t c = 0;
        const std::size_t length = decodeOne(name, c);
        if (length == 0) {
            shown += escape("\\x%02X", static_cast<std::uint8_t>(name.front()));
            // Only one byte goes, so a good character right after it survives: FF 41 becomes \xFF
            // and A.
            name.remove_prefix(1);
            continue;
        }
        if (!unseen(c)) {
            shown.append(name.substr(0, length));
        } else if (c < 0x80) {
            shown += escape("\\x%02X", static_cast<unsigned>(c));
        } else {
            shown += escape(c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
        }
        name.remove_prefix(length);
    }
    return shown;
}

} // namespace text
