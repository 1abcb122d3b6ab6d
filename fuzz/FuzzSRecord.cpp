// The S-record reader against any file: it converts or refuses, never reads out of bounds, and
// every image it makes can be sent.
#include "ImageReaderFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return fuzzImageReader(firmware::sRecordReader(), firmware::ImageFormat::SRecord, data, size);
}
