#include "firmware/ImageReaders.h"
#include "text/Translate.h"

#include <array>
#include <cstdint>

// Files that are plainly no firmware image, known by their first bytes (and text by having
// nearly nothing but text in it): refused before any device is touched, saying what they are
// and what to do instead.
namespace firmware {

namespace {

bool startsWith(std::string_view content, std::string_view magic, std::size_t at = 0) {
    return content.size() >= at + magic.size() && content.substr(at, magic.size()) == magic;
}

std::string chooseTheFirmware() {
    return text::translate("ImageFormat",
                           "choose the Doser's firmware (.bin, .hex or .srec) instead");
}

std::string whatItIs(NotImageKind kind) {
    switch (kind) {
    case NotImageKind::Elf:
        return text::translate("ImageFormat",
                               "It is an ELF program file, not a firmware image: convert it with "
                               "objcopy -O binary, or choose the .bin");
    case NotImageKind::Zip:
        return text::translate("ImageFormat", "It is a zip archive, not a firmware image: unpack "
                                              "it and choose the image inside");
    case NotImageKind::Gzip:
        return text::translate("ImageFormat", "It is compressed with gzip, not a firmware image: "
                                              "unpack it (gunzip) and choose the image inside");
    case NotImageKind::Xz:
        return text::translate("ImageFormat", "It is compressed with xz, not a firmware image: "
                                              "unpack it (unxz) and choose the image inside");
    case NotImageKind::Tar:
        return text::translate("ImageFormat", "It is a tar archive, not a firmware image: unpack "
                                              "it and choose the image inside");
    case NotImageKind::WindowsProgram:
        return text::fill(text::translate("ImageFormat",
                                          "It is a Windows program, not a firmware image: %1"),
                          {chooseTheFirmware()});
    case NotImageKind::Pdf:
        return text::fill(text::translate("ImageFormat",
                                          "It is a PDF document, not a firmware image: %1"),
                          {chooseTheFirmware()});
    case NotImageKind::Text:
        break;
    }
    return text::fill(text::translate("ImageFormat", "It looks like text, neither Intel HEX nor "
                                                     "S-record, not a firmware image: %1"),
                      {chooseTheFirmware()});
}

template <NotImageKind kind>
ReadImage refuse(std::string_view /*content*/, const ReadOptions& /*options*/) {
    throw NotAnImageError(kind, whatItIs(kind));
}

bool isElf(std::string_view content) {
    return startsWith(content, "\x7F" "ELF");
}

bool isZip(std::string_view content) {
    return startsWith(content, "PK\x03\x04") || startsWith(content, "PK\x05\x06") ||
           startsWith(content, "PK\x07\x08");
}

bool isGzip(std::string_view content) {
    return startsWith(content, "\x1F\x8B");
}

bool isXz(std::string_view content) {
    return startsWith(content, std::string_view("\xFD" "7zXZ\0", 6));
}

bool isTar(std::string_view content) {
    return startsWith(content, "ustar", 257); // POSIX and GNU tar alike
}

// "MZ", and at the offset its header names the PE signature: a DOS stub alone is not enough to
// tell a program from an image that happens to start with "MZ".
bool isWindowsProgram(std::string_view content) {
    constexpr std::size_t kPeOffsetAt = 0x3C;
    if (!startsWith(content, "MZ") || content.size() < kPeOffsetAt + 4) {
        return false;
    }
    std::uint32_t offset = 0;
    for (int i = 3; i >= 0; --i) {
        offset = offset << 8 | static_cast<unsigned char>(content[kPeOffsetAt + i]);
    }
    return startsWith(content, std::string_view("PE\0\0", 4), offset);
}

bool isPdf(std::string_view content) {
    return startsWith(content, "%PDF-");
}

/// The length of the UTF-8 character at content[at], or 0 when none starts there.
std::size_t utf8Length(std::string_view content, std::size_t at) {
    const auto lead = static_cast<unsigned char>(content[at]);
    const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                               : lead >= 0xE0                 ? 3
                               : lead >= 0xC2 && lead <= 0xDF ? 2
                                                              : 0;
    if (length == 0 || at + length > content.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(content[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

// Text: no NUL byte, and at least 95 in 100 bytes are printable ASCII, white space or part of a
// UTF-8 character. A firmware image has NUL bytes and control codes all over.
bool isText(std::string_view content) {
    if (content.empty() || content.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t textBytes = 0;
    for (std::size_t at = 0; at < content.size();) {
        const auto c = static_cast<unsigned char>(content[at]);
        if ((c >= 0x20 && c < 0x7F) || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
            ++textBytes;
            ++at;
        } else if (const std::size_t length = c >= 0x80 ? utf8Length(content, at) : 0) {
            textBytes += length;
            at += length;
        } else {
            ++at;
        }
    }
    return textBytes * 100 >= content.size() * 95;
}

const std::array<ImageReader, 8> kNotImages = {{
    {isElf, refuse<NotImageKind::Elf>},
    {isZip, refuse<NotImageKind::Zip>},
    {isGzip, refuse<NotImageKind::Gzip>},
    {isXz, refuse<NotImageKind::Xz>},
    {isTar, refuse<NotImageKind::Tar>},
    {isWindowsProgram, refuse<NotImageKind::WindowsProgram>},
    {isPdf, refuse<NotImageKind::Pdf>},
    {isText, refuse<NotImageKind::Text>}, // last: the formats above may look like text
}};

} // namespace

std::span<const ImageReader> notImageReaders() {
    return kNotImages;
}

} // namespace firmware
