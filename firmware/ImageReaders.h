#pragma once

#include "firmware/ImageFormat.h"

#include <span>
#include <string_view>

// The readers readImage chooses from, each in a file of its own.
namespace firmware {

struct ImageReader {
    /// Whether content is of this reader's kind; looks at no more than it needs.
    bool (*recognises)(std::string_view content);
    /// The image in content; throws ImageFormatError or NotAnImageError.
    ReadImage (*read)(std::string_view content, const ReadOptions& options);
};

const ImageReader& intelHexReader();   // IntelHexReader.cpp
const ImageReader& sRecordReader();    // SRecordReader.cpp
const ImageReader& rawReader();        // RawReader.cpp: recognises every content
/// The files plainly not an image, the text last (NotImageReaders.cpp).
std::span<const ImageReader> notImageReaders();

} // namespace firmware
