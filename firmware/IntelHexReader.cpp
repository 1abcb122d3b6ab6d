#include "firmware/ImageReaders.h"
#include "firmware/RecordFile.h"

// Intel HEX: ":" LL AAAA TT data CC, the checksum making the record's bytes sum to 0. Record
// types 00 data, 01 end, 02 and 04 the upper part of the addresses that follow (segment: << 4,
// linear: << 16), 03 and 05 a start address, which a Doser's boot loader has no use for.
namespace firmware {

namespace {

constexpr std::size_t kSmallestRecordBytes = 5; // count, address (2), type, checksum

bool recognises(std::string_view content) {
    return records::firstLineIs(content, ':', nullptr, 2 * kSmallestRecordBytes);
}

/// The record's bytes, its count and checksum checked.
std::vector<std::uint8_t> recordBytes(std::size_t line, std::string_view text) {
    if (text.front() != ':') {
        records::notStartingWith(line, ':');
    }
    std::vector<std::uint8_t> bytes = records::hexBytes(line, text.substr(1), 2);
    const std::size_t said = bytes.empty() ? 0 : bytes[0] + kSmallestRecordBytes;
    if (bytes.size() < kSmallestRecordBytes || bytes.size() != said) {
        records::wrongLength(line, said, bytes.size());
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        sum += bytes[i];
    }
    const unsigned needed = (0x100 - sum % 0x100) % 0x100;
    if (bytes.back() != needed) {
        records::wrongChecksum(line, bytes.back(), needed);
    }
    return bytes;
}

/// Checks that an address or start record holds the bytes its type has.
void expectDataBytes(std::size_t line, const std::vector<std::uint8_t>& bytes, std::size_t count) {
    if (bytes[0] != count) {
        records::wrongLength(line, count + kSmallestRecordBytes, bytes.size());
    }
}

ReadImage read(std::string_view content, const ReadOptions& options) {
    records::DataRecords data;
    std::uint64_t upper = 0;
    const bool ended = records::eachLine(content, [&](std::size_t line, std::string_view text) {
        const std::vector<std::uint8_t> bytes = recordBytes(line, text);
        const std::uint64_t offset = records::bigEndian(bytes, 1, 2);
        switch (bytes[3]) {
        case 0x00:
            data.add(line, upper + offset, bytes.data() + 4, bytes[0]);
            return true;
        case 0x01:
            return false;
        case 0x02:
            expectDataBytes(line, bytes, 2);
            upper = records::bigEndian(bytes, 4, 2) << 4;
            return true;
        case 0x04:
            expectDataBytes(line, bytes, 2);
            upper = records::bigEndian(bytes, 4, 2) << 16;
            return true;
        case 0x03:
        case 0x05:
            expectDataBytes(line, bytes, 4);
            return true;
        default:
            records::unknownType(line, records::hexText(bytes[3], 2).substr(2));
        }
    });
    if (!ended) {
        records::missingEnd(":00000001FF");
    }
    return data.image(ImageFormat::IntelHex, options);
}

} // namespace

const ImageReader& intelHexReader() {
    static const ImageReader reader{recognises, read};
    return reader;
}

} // namespace firmware
