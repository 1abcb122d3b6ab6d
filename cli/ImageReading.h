#pragma once

// The image file as the options of upload and station say to read it, and the SHA-256 it must
// have.

#include "cli/DeviceUpload.h"

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

/// Loads the image as the window's "Open file..." does, a record file's from base (an address
/// as --base takes it; empty: 0), the file's bytes unchanged with raw; prints why when it cannot.
std::optional<LoadedImage> loadImageFile(const std::string& path, const std::string& base,
                                         bool raw);

/// Whether --base and --raw were both given, which ask for opposite readings; says so.
bool imageReadingRefused(const std::string& base, bool raw);

/// The address text names (0x... hexadecimal, else decimal, at most 32 bits), or none.
std::optional<std::uint32_t> addressOf(const std::string& text);

/// Whether the image is the one expected: true when expectedSha256 is empty or names the image's
/// SHA-256 (in either case); otherwise says so, naming both hashes.
bool isExpectedImage(const LoadedImage& image, const std::string& expectedSha256);

} // namespace cli
