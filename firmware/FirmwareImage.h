#pragma once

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

/// What a load did, and the file's size in bytes as found before reading.
struct ImageLoad {
    LoadOutcome outcome;
    std::int64_t fileBytes;
};

/// A load that failed; the message names the file and the reason. When imageLost() the read
/// failed part-way: fileSize is 0 and the buffer holds part of the file, so no image is loaded.
/// Otherwise buffer and fileSize are as they were.
class ImageLoadError : public std::runtime_error {
public:
    ImageLoadError(const std::string& message, bool imageLost)
        : std::runtime_error(message), imageLost_(imageLost) {}
    bool imageLost() const { return imageLost_; }

private:
    bool imageLost_;
};

/// Reads the file at path whole into buffer from index 0 and sets fileSize. A file above
/// kImageLimitBytes is refused untouched (TooLarge); one below kSmallestSentImageBytes, empty
/// included, throws ImageLoadError before it is read, since it could never be sent. Only a regular
/// file is read: anything else (a FIFO, a device node, a socket, a folder, also behind a link) is
/// refused before it is read, and nothing here ever waits for a writer. Throws ImageLoadError when
/// the file cannot be opened or is no regular file (nothing changed) or cannot be read (no image
/// left).
ImageLoad loadImage(const std::string& path, FileBufferArray& buffer, std::int32_t& fileSize);

/// The status memo's text after a load: three lines joined by CR LF.
std::string loadedReport(std::int32_t fileSize);

/// The status memo's line for a refused file: its size and the image limit.
std::string tooLargeReport(std::int64_t fileBytes);

/// The error for a file refused as too large, naming it; nothing was changed by the load.
ImageLoadError tooLargeError(const std::string& path, std::int64_t fileBytes);

/// The status memo's line after a read that failed part-way: no image is loaded.
std::string failedLoadReport();

} // namespace firmware
