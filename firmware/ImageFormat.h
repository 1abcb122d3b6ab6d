#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// What a firmware file holds, told by its content and never by its name: a raw image, an image
// in one of the record formats the toolchains write, or something plainly not an image. Each
// kind has a small reader (ImageReaders.h); readImage picks the first in the table that
// recognises the content.
namespace firmware {

enum class ImageFormat { Raw, IntelHex, SRecord };

/// What is recognised and refused: never sent to a device.
enum class NotImageKind { Elf, Zip, Gzip, Xz, Tar, WindowsProgram, Pdf, Text };

struct ReadOptions {
    /// Where the Doser's image begins in a record file's addresses; none: at address 0.
    std::optional<std::uint32_t> base;
    /// Take the file's bytes as the image unchanged, whatever they look like.
    bool raw = false;
};

/// The image a reader made of a file's bytes, and where it lay in the file's addresses.
struct ReadImage {
    ImageFormat format = ImageFormat::Raw;
    std::uint64_t lowAddress = 0;  ///< of the image's first byte (the base)
    std::uint64_t highAddress = 0; ///< of the last byte with data
    std::string bytes;
};

/// A record file that cannot be made into an image; line() is 0 when no single line is at fault.
class ImageFormatError : public std::runtime_error {
public:
    ImageFormatError(std::size_t line, const std::string& reason)
        : std::runtime_error(reason), line_(line) {}
    std::size_t line() const { return line_; }

private:
    std::size_t line_;
};

/// A record file whose data starts above address 0 while no base was given.
class StartsAboveZeroError : public ImageFormatError {
public:
    StartsAboveZeroError(std::size_t line, std::uint64_t lowAddress, const std::string& reason)
        : ImageFormatError(line, reason), lowAddress_(lowAddress) {}
    std::uint64_t lowAddress() const { return lowAddress_; }

private:
    std::uint64_t lowAddress_;
};

/// A file that is plainly not a firmware image; the message says what it is and what to do.
class NotAnImageError : public std::runtime_error {
public:
    NotAnImageError(NotImageKind kind, const std::string& reason)
        : std::runtime_error(reason), kind_(kind) {}
    NotImageKind kind() const { return kind_; }

private:
    NotImageKind kind_;
};

/// The image in content, read by the reader that recognises it (by options.raw the raw one).
/// Throws ImageFormatError or NotAnImageError. Size limits are the caller's.
ReadImage readImage(std::string_view content, const ReadOptions& options);

/// Whether content is a record file (Intel HEX or S-record), which readImage converts.
bool isRecordFile(std::string_view content);

/// "raw", "ihex" or "srec": the format's name for programs.
const char* formatKey(ImageFormat format);
/// The format's name for people: "raw binary", "Intel HEX", "S-record".
std::string formatName(ImageFormat format);
/// "0x0000–0x9C3F": both addresses in upper-case hex, of 4 digits or, above 0xFFFF, of 8.
std::string addressRangeText(std::uint64_t low, std::uint64_t high);
/// What was read, as the memo and the command line show it: "Intel HEX, 0x0000–0x9C3F, 40000
/// bytes"; for a raw image only "40000 bytes".
std::string readImageText(ImageFormat format, std::uint64_t low, std::uint64_t high,
                          std::int64_t sizeBytes);

} // namespace firmware
