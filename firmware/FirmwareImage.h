#pragma once

#include "firmware/ImageFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace firmware {

/// Room for the largest image plus the filler the upload writes behind it.
constexpr std::size_t kFileBufferSize = 256001;
/// The largest image whose filler still fits into the buffer (256000 is a whole block).
constexpr std::int32_t kImageLimitBytes = 255999;

/// Smaller images are never sent: the device's boot loader takes nothing shorter.
constexpr std::int32_t kSmallestSentImageBytes = 11;

using FileBufferArray = std::array<std::uint8_t, kFileBufferSize>;

/// An upload sends the image in blocks of this many bytes.
constexpr std::int32_t kBlockBytes = 128;
/// Fills the last block up behind the image (SUB).
constexpr std::uint8_t kFillerByte = 0x1A;

/// The filler behind an image of fileSize bytes: up to the next whole block, and always at least
/// one byte, so an image that ends on a block boundary gets a whole block of filler.
constexpr std::int32_t fillerBytesFor(std::int32_t fileSize) {
    return kBlockBytes - fileSize % kBlockBytes;
}

/// The blocks an upload of an image of fileSize bytes sends, the filler's included.
constexpr std::int32_t blockCountFor(std::int32_t fileSize) {
    return (fileSize + fillerBytesFor(fileSize)) / kBlockBytes;
}

/// The file name part of a path, as the status memo shows it.
std::string fileNamePart(const std::string& path);

enum class LoadOutcome { Loaded, TooLarge };

/// What a load did, the file's size in bytes as found before reading, and, once loaded, what
/// the file held.
struct ImageLoad {
    LoadOutcome outcome = LoadOutcome::Loaded;
    std::int64_t fileBytes = 0;
    ImageFormat format = ImageFormat::Raw;
    std::uint64_t lowAddress = 0;  ///< of the image's first byte in the file's addresses
    std::uint64_t highAddress = 0; ///< of its last byte with data
    std::string fileSha256;        ///< of the file's own bytes
};

/// A load that failed; the message names the file and the reason. The buffer and fileSize are
/// as they were: the image loaded before stays.
class ImageLoadError : public std::runtime_error {
public:
    explicit ImageLoadError(const std::string& message) : std::runtime_error(message) {}
};

/// A file refused for what it holds: a malformed record file, or no image at all.
class ImageContentError : public ImageLoadError {
public:
    using ImageLoadError::ImageLoadError;
};

/// A file refused as plainly not a firmware image; kind() says what it is.
class NotAnImageLoadError : public ImageContentError {
public:
    NotAnImageLoadError(const std::string& message, NotImageKind kind)
        : ImageContentError(message), kind_(kind) {}
    NotImageKind kind() const { return kind_; }

private:
    NotImageKind kind_;
};

/// A record file whose data starts above address 0, read without a base.
class StartsAboveZeroLoadError : public ImageContentError {
public:
    using ImageContentError::ImageContentError;
};

/// The largest file read at all: room for an image of kImageLimitBytes in any record format.
constexpr std::int64_t kLargestImageFileBytes = 16 * 1024 * 1024;

/// Reads the file at path, makes the image of its content (ImageFormat.h: a raw image, Intel HEX
/// or S-record converted, anything plainly not an image refused) and, only when it is one that
/// can be sent, puts it into buffer from index 0 and sets fileSize. A raw file above
/// kImageLimitBytes, and any file above kLargestImageFileBytes, is refused (TooLarge); an image
/// below kSmallestSentImageBytes, empty included, throws ImageLoadError, since it could never be
/// sent. Only a regular file is read: anything else (a FIFO, a device node, a socket, a folder,
/// also behind a link) is refused before it is read, and nothing here ever waits for a writer.
/// Every refusal and failure leaves buffer and fileSize as they were.
ImageLoad loadImage(const std::string& path, FileBufferArray& buffer, std::int32_t& fileSize,
                    const ReadOptions& options = {});

/// The status memo's text after a load: three lines joined by CR LF; the second says what was
/// read ("Intel HEX, 0x0000–0x9C3F, 40000 bytes") when the file was converted.
std::string loadedReport(std::int32_t fileSize);
std::string loadedReport(const ImageLoad& load, std::int32_t fileSize);

/// The status memo's line for a refused file: its size and the image limit.
std::string tooLargeReport(std::int64_t fileBytes);

/// The error for a file refused as too large, naming it; nothing was changed by the load.
ImageLoadError tooLargeError(const std::string& path, std::int64_t fileBytes);

} // namespace firmware
