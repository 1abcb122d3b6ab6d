#include "firmware/ImageFormat.h"

#include "firmware/ImageReaders.h"
#include "firmware/RecordFile.h"
#include "text/Translate.h"

#include <vector>

namespace firmware {

namespace {

/// The readers in the order they are asked: the record formats before the texts they would
/// otherwise be refused as, the raw image, which takes everything, last.
std::vector<const ImageReader*> readerTable() {
    std::vector<const ImageReader*> table{&intelHexReader(), &sRecordReader()};
    for (const ImageReader& notImage : notImageReaders()) {
        table.push_back(&notImage);
    }
    table.push_back(&rawReader());
    return table;
}

} // namespace

ReadImage readImage(std::string_view content, const ReadOptions& options) {
    if (options.raw) {
        return rawReader().read(content, options);
    }
    static const std::vector<const ImageReader*> table = readerTable();
    for (const ImageReader* reader : table) {
        if (reader->recognises(content)) {
            return reader->read(content, options);
        }
    }
    return rawReader().read(content, options);
}

bool isRecordFile(std::string_view content) {
    return intelHexReader().recognises(content) || sRecordReader().recognises(content);
}

const char* formatKey(ImageFormat format) {
    switch (format) {
    case ImageFormat::IntelHex:
        return "ihex";
    case ImageFormat::SRecord:
        return "srec";
    case ImageFormat::Raw:
        break;
    }
    return "raw";
}

std::string formatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::IntelHex:
        return text::translate("ImageFormat", "Intel HEX");
    case ImageFormat::SRecord:
        return text::translate("ImageFormat", "S-record");
    case ImageFormat::Raw:
        break;
    }
    return text::translate("ImageFormat", "raw binary");
}

std::string addressRangeText(std::uint64_t low, std::uint64_t high) {
    const int digits = high > 0xFFFF ? 8 : 4;
    return records::hexText(low, digits) + "\u2013" + records::hexText(high, digits);
}

std::string readImageText(ImageFormat format, std::uint64_t low, std::uint64_t high,
                          std::int64_t sizeBytes) {
    const std::string size = text::fill(text::translate("ImageFormat", "%1 bytes"),
                                        {std::to_string(sizeBytes)});
    if (format == ImageFormat::Raw) {
        return size;
    }
    return formatName(format) + ", " + addressRangeText(low, high) + ", " + size;
}

} // namespace firmware
