#include "firmware/ImageIdentity.h"

#include "text/Sha256.h"

namespace firmware {

ImageIdentity identifyImage(const FileBufferArray& buffer, std::int32_t fileSize,
                            const std::string& path) {
    const auto size = static_cast<std::size_t>(fileSize);
    std::string sent(reinterpret_cast<const char*>(buffer.data()), size);
    const std::string sha256 = text::sha256Hex(sent);
    sent.append(static_cast<std::size_t>(fillerBytesFor(fileSize)), static_cast<char>(kFillerByte));
    ImageIdentity identity;
    identity.path = path;
    identity.name = fileNamePart(path);
    identity.sizeBytes = fileSize;
    identity.blockCount = blockCountFor(fileSize);
    identity.sentBytes = static_cast<std::int32_t>(sent.size());
    identity.sha256 = sha256;
    identity.sentSha256 = text::sha256Hex(sent);
    identity.highAddress = fileSize > 0 ? static_cast<std::uint64_t>(fileSize) - 1 : 0;
    identity.fileSha256 = sha256;
    return identity;
}

ImageIdentity identifyImage(const FileBufferArray& buffer, std::int32_t fileSize,
                            const std::string& path, const ImageLoad& load) {
    ImageIdentity identity = identifyImage(buffer, fileSize, path);
    identity.format = load.format;
    identity.lowAddress = load.lowAddress;
    identity.highAddress = load.highAddress;
    identity.fileSha256 = load.fileSha256;
    return identity;
}

} // namespace firmware
