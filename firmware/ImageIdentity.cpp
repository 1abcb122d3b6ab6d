/*
 * Fingerprints an image with two SHA-256 digests, one over the file's own bytes and one over those
 * bytes followed by the filler, both taken from a single copy that grows between the two hashes.
 */
#include "firmware/ImageIdentity.h"

#include <QByteArrayView>
#include <QCryptographicHash>

namespace firmware {

std::string sha256Hex(std::string_view bytes) {
    return QCryptographicHash::hash(
               QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
               QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

ImageIdentity identifyImage(const FileBufferArray& buffer, std::int32_t fileSize,
                            const std::string& path) {
    const auto size = static_cast<std::size_t>(fileSize);
    std::string sent(reinterpret_cast<const char*>(buffer.data()), size);
    // Must be hashed before the append below, which extends the same string with the filler.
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
