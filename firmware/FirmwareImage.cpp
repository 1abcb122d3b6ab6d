#include "firmware/FirmwareImage.h"

#include "system/Files.h"
#include "text/Sha256.h"
#include "text/Translate.h"

#include <algorithm>
#include <optional>

namespace firmware {

std::string fileNamePart(const std::string& path) {
    const auto separator = path.find_last_of(sys::kPathSeparators);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

namespace {

/// "Cannot open file "path". reason", reason being the system's text for the failure or what
/// stands there instead of a regular file.
ImageLoadError cannotOpenError(const std::string& path, const sys::FileFailed& failure) {
    const std::string reason =
        failure.notRegular() ? text::translate(sys::kFilesContext, failure.what()) : failure.what();
    return ImageLoadError(text::fill(
        text::translate("FirmwareImage", "Cannot open file \"%1\". %2"), {path, reason}));
}

/// "Cannot read file "path". reason".
ImageLoadError cannotReadError(const std::string& path, const sys::FileFailed& failure) {
    return ImageLoadError(text::fill(
        text::translate("FirmwareImage", "Cannot read file \"%1\". %2"), {path, failure.what()}));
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
    return ImageLoadError(text::fill(
        text::translate("FirmwareImage", "Cannot load file \"%1\". %2"), {path, reason}));
}

/// The image the content holds, as a load error naming the file when it holds none.
ReadImage imageIn(const std::string& path, std::string_view content, const ReadOptions& options) {
    try {
        return readImage(content, options);
    } catch (const NotAnImageError& error) {
        throw NotAnImageLoadError(cannotLoadError(path, error.what()).what(), error.kind());
    } catch (const StartsAboveZeroError& error) {
        throw StartsAboveZeroLoadError(cannotLoadError(path, error.what()).what());
    } catch (const ImageFormatError& error) {
        throw ImageContentError(cannotLoadError(path, error.what()).what());
    }
}

// Opens without any lock or sharing restriction, so that the file stays usable by others, and
// never waits: only a regular file is read.
std::optional<sys::ReadableFile> openImageFile(const std::string& path) {
    try {
        return std::optional<sys::ReadableFile>(std::in_place, path);
    } catch (const sys::FileFailed& failure) {
        throw cannotOpenError(path, failure);
    }
}

std::int64_t sizeOf(const sys::ReadableFile& file, const std::string& path) {
    try {
        return file.sizeBytes();
    } catch (const sys::FileFailed& failure) {
        throw cannotOpenError(path, failure);
    }
}

/// Fills content from file; returns how many bytes arrived (fewer when it shrank since its size
/// was taken).
std::size_t readInto(const sys::ReadableFile& file, const std::string& path, std::string& content) {
    try {
        return file.readUpTo(reinterpret_cast<std::uint8_t*>(content.data()), content.size());
    } catch (const sys::FileFailed& failure) {
        throw cannotReadError(path, failure);
    }
}

ImageLoad loadOf(LoadOutcome outcome, std::int64_t fileBytes) {
    ImageLoad load;
    load.outcome = outcome;
    load.fileBytes = fileBytes;
    return load;
}

} // namespace

ImageLoad loadImage(const std::string& path, FileBufferArray& buffer, std::int32_t& fileSize,
                    const ReadOptions& options) {
    const std::optional<sys::ReadableFile> file = openImageFile(path);
    const std::int64_t fileBytes = sizeOf(*file, path);
    if (fileBytes > kLargestImageFileBytes) {
        return loadOf(LoadOutcome::TooLarge, fileBytes);
    }
    if (fileBytes < kSmallestSentImageBytes) {
        throw cannotLoadError(path, tooSmallReason(fileBytes));
    }
    // Read aside first: the image loaded before stays whole until this one proves sendable.
    std::string content(static_cast<std::size_t>(fileBytes), '\0');
    content.resize(readInto(*file, path, content));
    // Only a record file may be larger than the image it holds; a larger image would leave no
    // room for the upload's filler behind it.
    const bool recordFile = !options.raw && isRecordFile(content);
    if (!recordFile && content.size() > static_cast<std::size_t>(kImageLimitBytes)) {
        return loadOf(LoadOutcome::TooLarge, fileBytes);
    }
    ReadImage image = imageIn(path, content, options);
    const auto imageBytes = static_cast<std::int64_t>(image.bytes.size());
    if (imageBytes < kSmallestSentImageBytes) {
        throw cannotLoadError(path, tooSmallReason(imageBytes));
    }
    std::copy(image.bytes.begin(), image.bytes.end(), buffer.begin());
    fileSize = static_cast<std::int32_t>(imageBytes);
    ImageLoad load = loadOf(LoadOutcome::Loaded, fileBytes);
    load.format = image.format;
    load.lowAddress = image.lowAddress;
    load.highAddress = image.highAddress;
    load.fileSha256 = text::sha256Hex(content);
    return load;
}

std::string loadedReport(std::int32_t fileSize) {
    const ImageLoad rawLoad = loadOf(LoadOutcome::Loaded, fileSize);
    return loadedReport(rawLoad, fileSize);
}

std::string loadedReport(const ImageLoad& load, std::int32_t fileSize) {
    const std::string size =
        load.format == ImageFormat::Raw
            ? text::fill(text::translate("FirmwareImage", "Program size: %1 bytes."),
                         {std::to_string(fileSize)})
            : text::fill(text::translate("FirmwareImage", "Program size: %1."),
                         {readImageText(load.format, load.lowAddress, load.highAddress, fileSize)});
    return text::translate("FirmwareImage", "Firmware file loaded.") + "\r\n" + size + "\r\n" +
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

} // namespace firmware
