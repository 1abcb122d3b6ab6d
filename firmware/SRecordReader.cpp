#include "firmware/ImageReaders.h"
#include "firmware/RecordFile.h"
#include "text/Translate.h"

#include <algorithm>

// Motorola S-record: "S", the type digit, the count of the bytes that follow, the address, the
// data and a checksum, the ones' complement of the low byte of their sum. S0 is the header, S1
// to S3 data with 16-, 24- and 32-bit addresses, S5 and S6 the count of data records so far,
// S7 to S9 the end with a start address of 32, 24 and 16 bits. A file ends with one of those, or
// with a count record that counts every data record before it.
namespace firmware {

namespace {

bool isTypeDigit(char c) {
    return c >= '0' && c <= '9';
}

bool recognises(std::string_view content) {
    return records::firstLineIs(content, 'S', isTypeDigit, 8);
}

/// The bytes of the address for each record type; 0 where the format has no such record.
constexpr std::size_t kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

/// The record's bytes after its type digit, its count and checksum checked.
std::vector<std::uint8_t> recordBytes(std::size_t line, std::string_view text) {
    if (text.front() != 'S') {
        records::notStartingWith(line, 'S');
    }
    if (text.size() < 2 || !isTypeDigit(text[1]) || kAddressBytes[text[1] - '0'] == 0) {
        records::unknownType(line, std::string(text.substr(0, 2)));
    }
    std::vector<std::uint8_t> bytes = records::hexBytes(line, text.substr(2), 3);
    const std::size_t addressBytes = kAddressBytes[text[1] - '0'];
    const std::size_t said = bytes.empty() ? 0 : bytes[0] + std::size_t{1};
    if (bytes.size() != said || said < addressBytes + 2) {
        records::wrongLength(line, std::max(said, addressBytes + 2), bytes.size());
    }
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        sum += bytes[i];
    }
    const unsigned needed = ~sum & 0xFF;
    if (bytes.back() != needed) {
        records::wrongChecksum(line, bytes.back(), needed);
    }
    return bytes;
}

[[noreturn]] void wrongRecordCount(std::size_t line, std::uint64_t said, std::size_t counted) {
    records::refuse(line, text::fill(text::translate("ImageFormat", "the count record says %1 "
                                                                    "data records, but %2 came "
                                                                    "before it"),
                                     {std::to_string(said), std::to_string(counted)}));
}

ReadImage read(std::string_view content, const ReadOptions& options) {
    records::DataRecords data;
    std::size_t dataRecords = 0;
    bool countedLast = false; // srec_cat ends a file with its count record when it has no start
    const bool ended = records::eachLine(content, [&](std::size_t line, std::string_view text) {
        const std::vector<std::uint8_t> bytes = recordBytes(line, text);
        const int type = text[1] - '0';
        const std::size_t addressBytes = kAddressBytes[type];
        const std::uint64_t address = records::bigEndian(bytes, 1, addressBytes);
        if (type >= 1 && type <= 3) {
            data.add(line, address, bytes.data() + 1 + addressBytes,
                     bytes.size() - 2 - addressBytes);
            ++dataRecords;
        }
        countedLast = type == 5 || type == 6;
        if (countedLast && address != dataRecords) {
            wrongRecordCount(line, address, dataRecords);
        }
        return type < 7; // S7, S8, S9 end the file
    });
    // A count record that matches at the very end proves that no data record is missing.
    if (!ended && !countedLast) {
        records::missingEnd("S7, S8 or S9");
    }
    return data.image(ImageFormat::SRecord, options);
}

} // namespace

const ImageReader& sRecordReader() {
    static const ImageReader reader{recognises, read};
    return reader;
}

} // namespace firmware
