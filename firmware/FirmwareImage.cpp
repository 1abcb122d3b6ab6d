/*
 * Loads a firmware image from disk into the upload's buffer and words the outcome for the user. A
 * load goes through three stages: open and measure the file, check its size against both limits,
 * then read it. The first two stages leave the caller's buffer and size alone, which is why their
 * errors carry imageLost false; errors from the reading stage carry true. Messages are translated
 * first and filled in afterwards, so the lookup key is the fixed English template.
 */
#include "firmware/FirmwareImage.h"

#include "firmware/ImageFile.h"
#include "text/Translate.h"

namespace firmware {

// Without a separator the whole path is the name; a path that ends in a separator gives an empty
// string.
std::string fileNamePart(const std::string& path) {
    const auto separator = path.find_last_of(kPathSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

ImageLoadError cannotOpenError(const std::string& path, const std::string& reason) {
    return ImageLoadError(
        text::fill(text::translate("FirmwareImage", "Cannot open file \"%1\". %2"), {path, reason}),
        false);
}

namespace {

std::string kindOfNodeText(NodeKind kind) {
    switch (kind) {
    case NodeKind::Folder:
        return text::translate("FirmwareImage", "It is a folder, not a regular file");
    case NodeKind::Fifo:
        return text::translate("FirmwareImage", "It is a FIFO, not a regular file");
    case NodeKind::Socket:
        return text::translate("FirmwareImage", "It is a socket, not a regular file");
    case NodeKind::Device:
        // Leaves the switch for the shared return below, so a kind outside the listed ones still
        // gets a text.
        break;
    }
    return text::translate("FirmwareImage", "It is a device node, not a regular file");
}

std::string tooSmallReason(std::int64_t fileBytes) {
    return text::fill(text::translate("FirmwareImage", "It has %1 bytes; the smallest image that "
                                                       "can be sent has %2 bytes"),
                      {std::to_string(fileBytes), std::to_string(kSmallestSentImageBytes)});
}

std::string tooLargeReason(std::int64_t fileBytes) {
    return text::fill(text::translate("FirmwareImage", "It has %1 bytes; the largest image that "
                                                       "can be sent has %2 bytes"),
                      {std::to_string(fileBytes), std::to_string(kImageLimitBytes)});
}

ImageLoadError cannotLoadError(const std::string& path, const std::string& reason) {
    return ImageLoadError(
        text::fill(text::translate("FirmwareImage", "Cannot load file \"%1\". %2"), {path, reason}),
        false);
}

} // namespace

ImageLoadError notRegularFileError(const std::string& path, NodeKind kind) {
    return cannotOpenError(path, kindOfNodeText(kind));
}

// The flag is true because loadImage sets fileSize to 0 before it reads, so the earlier image is
// gone by then.
ImageLoadError cannotReadError(const std::string& path, const std::string& reason) {
    return ImageLoadError(
        text::fill(text::translate("FirmwareImage", "Cannot read file \"%1\". %2"), {path, reason}),
        true);
}

// The size checks must come before the first change to fileSize or buffer. At the limit, 255999
// bytes need 1 filler byte and end at 256000, within the 256001 of the buffer; 256000 bytes would
// need 128 more and overrun it.
ImageLoad loadImage(const std::string& path, FileBufferArray& buffer, std::int32_t& fileSize) {
    const ImageFile file(path);
    const std::int64_t fileBytes = file.sizeBytes();
    // A larger image would leave no room for the upload's filler behind it.
    if (fileBytes > kImageLimitBytes) {
        // Returned rather than thrown, so the caller chooses between tooLargeReport and
        // tooLargeError.
        return {LoadOutcome::TooLarge, fileBytes};
    }
    if (fileBytes < kSmallestSentImageBytes) {
        throw cannotLoadError(path, tooSmallReason(fileBytes));
    }
    // The buffer is overwritten from here on: should the read fail, no earlier size may be
    // left pointing into half-replaced bytes.
    fileSize = 0;
    // The cast cannot overflow, since fileBytes is at most kImageLimitBytes here. If the read
    // throws, the assignment is skipped and fileSize stays 0.
    fileSize = static_cast<std::int32_t>(
        file.readUpTo(buffer.data(), static_cast<std::size_t>(fileBytes)));
    return {LoadOutcome::Loaded, fileBytes};
}

std::string loadedReport(std::int32_t fileSize) {
    return text::translate("FirmwareImage", "Firmware file loaded.") + "\r\n" +
           text::fill(text::translate("FirmwareImage", "Program size: %1 bytes."),
                      {std::to_string(fileSize)}) +
           "\r\n" +
           text::translate("FirmwareImage",
                           "Now push Update button to write Firmware into Zelmaris Doser memory.");
}

std::string tooLargeReport(std::int64_t fileBytes) {
    return text::fill(
        text::translate("FirmwareImage",
                        "Firmware file is too large: %1 bytes; the limit is %2 bytes."),
        {std::to_string(fileBytes), std::to_string(kImageLimitBytes)});
}

// The flag is false here because loadImage returns TooLarge before it touches the buffer, so an
// image loaded earlier can still be sent.
ImageLoadError tooLargeError(const std::string& path, std::int64_t fileBytes) {
    return cannotLoadError(path, tooLargeReason(fileBytes));
}

std::string failedLoadReport() {
    return text::translate("FirmwareImage",
                           "Loading the firmware file failed: no firmware is loaded.");
}

} // namespace firmware
