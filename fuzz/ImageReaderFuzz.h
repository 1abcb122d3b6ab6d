#pragma once

// What the fuzz targets of the image readers share: the input's first byte chooses the options
// (bit 0: a base is given, from the next two bytes, in units of 256), the rest is the file; every
// image made must be one that can be sent and lie where its addresses say.
#include "firmware/FirmwareImage.h"
#include "firmware/ImageReaders.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

inline int fuzzImageReader(const firmware::ImageReader& reader, firmware::ImageFormat format,
                           const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    firmware::ReadOptions options;
    if ((data[0] & 1) != 0) {
        options.base = static_cast<std::uint32_t>(data[1] << 16 | data[2] << 8);
    }
    const std::string_view content(reinterpret_cast<const char*>(data) + 3, size - 3);
    if (!reader.recognises(content)) {
        return 0;
    }
    try {
        const firmware::ReadImage image = reader.read(content, options);
        const bool sound = image.format == format && !image.bytes.empty() &&
                           image.bytes.size() <= firmware::kImageLimitBytes &&
                           image.lowAddress == options.base.value_or(0) &&
                           image.highAddress - image.lowAddress + 1 == image.bytes.size();
        if (!sound) {
            std::abort();
        }
    } catch (const firmware::ImageFormatError&) {
        // refused, as most inputs are
    }
    return 0;
}
