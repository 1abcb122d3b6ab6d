#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace firmware {

/// Room for the largest image plus the filler the upload writes behind it.
constexpr std::size_t kFileBufferSize = 256001;
/// The largest image whose filler still fits into the buffer (256000 is a whole block).
constexpr std::int32_t kImageLimitBytes = 255999;

using FileBufferArray = std::array<std::uint8_t, kFileBufferSize>;

enum class LoadOutcome { Loaded, TooLarge };

/// What a load did, and the file's size in bytes as found before reading.
struct ImageLoad {
    LoadOutcome outcome;
    std::int64_t fileBytes;
};

/// Reads the file at path whole into buffer from index 0 and sets fileSize. A file above
/// kImageLimitBytes is refused untouched (TooLarge). Throws std::runtime_error when the file
/// cannot be opened (nothing changed) or read (fileSize then 0, buffer partly overwritten).
ImageLoad loadImage(const std::string& path, FileBufferArray& buffer, std::int32_t& fileSize);

/// The status memo's text after a load: three lines joined by CR LF.
std::string loadedReport(std::int32_t fileSize);

/// The status memo's line for a refused file: its size and the image limit.
std::string tooLargeReport(std::int64_t fileBytes);

} // namespace firmware
