#include "firmware/ImageReaders.h"

// The file's bytes are the image, unchanged: what is left when no other reader knows the file,
// and what is asked for when a file is to be sent as it stands.
namespace firmware {

namespace {

bool recognises(std::string_view /*content*/) {
    return true;
}

ReadImage read(std::string_view content, const ReadOptions& /*options*/) {
    const std::uint64_t high = content.empty() ? 0 : content.size() - 1;
    return {ImageFormat::Raw, 0, high, std::string(content)};
}

} // namespace

const ImageReader& rawReader() {
    static const ImageReader reader{recognises, read};
    return reader;
}

} // namespace firmware
