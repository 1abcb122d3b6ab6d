#pragma once

#include "firmware/FirmwareImage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace firmware {

/// What says which image an upload writes: the file's own bytes, and the bytes a whole upload
/// sends (the image and its filler, which is what the device receives).
struct ImageIdentity {
    std::string path;
    std::string name; ///< the file name part of path
    std::int32_t sizeBytes = 0;
    std::int32_t blockCount = 0;
    std::int32_t sentBytes = 0; ///< with the filler
    std::string sha256;         ///< of the image's bytes, as sha256sum prints it
    ImageFormat format = ImageFormat::Raw;
    std::uint64_t lowAddress = 0;  ///< in the file's addresses
    std::uint64_t highAddress = 0; ///< of the last byte with data
    std::string fileSha256;        ///< of the file's own bytes: sha256 for a raw image
    std::string sentSha256;        ///< of the image with its filler
};

/// The identity of the image of fileSize bytes at the front of buffer, read from path as a raw
/// image, or as load says; the buffer is left as it is. fileSize must be within
/// 0..kImageLimitBytes.
ImageIdentity identifyImage(const FileBufferArray& buffer, std::int32_t fileSize,
                            const std::string& path);
ImageIdentity identifyImage(const FileBufferArray& buffer, std::int32_t fileSize,
                            const std::string& path, const ImageLoad& load);

} // namespace firmware
