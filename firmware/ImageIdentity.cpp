#include "firmware/ImageIdentity.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace firmware {

std::string sha256Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("The SHA-256 of the image could not be computed");
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

ImageIdentity identifyImage(const FileBufferArray& buffer, std::int32_t fileSize,
                            const std::string& path) {
    const auto size = static_cast<std::size_t>(fileSize);
    std::string sent(reinterpret_cast<const char*>(buffer.data()), size);
    const std::string sha256 = sha256Hex(sent);
    sent.append(static_cast<std::size_t>(fillerBytesFor(fileSize)), static_cast<char>(kFillerByte));
    return {path,
            fileNamePart(path),
            fileSize,
            blockCountFor(fileSize),
            static_cast<std::int32_t>(sent.size()),
            sha256,
            sha256Hex(sent)};
}

} // namespace firmware
