#include "firmware/RecordFile.h"

#include "firmware/FirmwareImage.h"
#include "text/Translate.h"

#include <algorithm>
#include <cstdio>

namespace firmware::records {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

std::string lineReason(std::size_t line, const std::string& reason) {
    return text::fill(text::translate("ImageFormat", "Line %1: %2"),
                      {std::to_string(line), reason});
}

/// A character as a message names it: printable ASCII as it is, anything else as its code.
std::string characterText(char c) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x20 && code < 0x7F) {
        return std::string("\"") + c + "\"";
    }
    return hexText(code, 2);
}

} // namespace

void refuse(std::size_t line, const std::string& reason) {
    throw ImageFormatError(line, line == 0 ? reason : lineReason(line, reason));
}

bool firstLineIs(std::string_view content, char mark, bool (*typeDigit)(char),
                 std::size_t minDigits) {
    std::size_t at = 0;
    while (at < content.size() && isBlank(content[at])) {
        ++at;
    }
    if (at >= content.size() || content[at] != mark) {
        return false;
    }
    ++at;
    if (typeDigit != nullptr) {
        if (at >= content.size() || !typeDigit(content[at])) {
            return false;
        }
        ++at;
    }
    std::size_t digits = 0;
    while (at < content.size() && hexValue(content[at]) >= 0) {
        ++at;
        ++digits;
    }
    const bool lineEnds = at == content.size() || content[at] == '\r' || content[at] == '\n';
    return digits >= minDigits && lineEnds;
}

bool eachLine(std::string_view content,
              const std::function<bool(std::size_t line, std::string_view text)>& record) {
    std::size_t line = 0;
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t newline = content.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? content.size() : newline;
        std::string_view text = content.substr(start, end - start);
        while (!text.empty() && isBlank(text.back())) {
            text.remove_suffix(1);
        }
        ++line;
        if (!text.empty() && !record(line, text)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::vector<std::uint8_t> hexBytes(std::size_t line, std::string_view digits, std::size_t column) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(digits.size() / 2);
    for (std::size_t at = 0; at < digits.size(); ++at) {
        if (hexValue(digits[at]) < 0) {
            refuse(line, text::fill(text::translate("ImageFormat",
                                                    "%1 in column %2 is no hexadecimal digit"),
                                    {characterText(digits[at]), std::to_string(column + at)}));
        }
    }
    if (digits.size() % 2 != 0) {
        refuse(line, text::translate("ImageFormat", "the record has an odd number of hex digits"));
    }
    for (std::size_t at = 0; at < digits.size(); at += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexValue(digits[at]) * 16 +
                                                  hexValue(digits[at + 1])));
    }
    return bytes;
}

std::uint64_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

std::string hexText(std::uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

void notStartingWith(std::size_t line, char mark) {
    refuse(line, text::fill(text::translate("ImageFormat", "it does not start with %1"),
                            {characterText(mark)}));
}

void wrongChecksum(std::size_t line, unsigned found, unsigned needed) {
    refuse(line, text::fill(text::translate("ImageFormat", "the checksum is %1, but the record's "
                                                           "bytes need %2"),
                            {hexText(found, 2), hexText(needed, 2)}));
}

void wrongLength(std::size_t line, std::size_t said, std::size_t found) {
    refuse(line, text::fill(text::translate("ImageFormat", "the record's count says %1 bytes, "
                                                           "but it has %2"),
                            {std::to_string(said), std::to_string(found)}));
}

void unknownType(std::size_t line, const std::string& type) {
    refuse(line, text::fill(text::translate("ImageFormat", "there is no record of type %1"),
                            {type}));
}

void missingEnd(const std::string& endRecord) {
    refuse(0, text::fill(text::translate("ImageFormat", "The file ends without its end record "
                                                        "(%1): it may be cut short"),
                         {endRecord}));
}

void DataRecords::add(std::size_t line, std::uint64_t address, const std::uint8_t* data,
                      std::size_t count) {
    if (count == 0) {
        return;
    }
    records_.push_back({address, bytes_.size(), count, line});
    bytes_.append(reinterpret_cast<const char*>(data), count);
}

ReadImage DataRecords::image(ImageFormat format, const ReadOptions& options) const {
    if (records_.empty()) {
        refuse(0, text::translate("ImageFormat", "The file holds no data"));
    }
    std::vector<Record> sorted = records_;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Record& a, const Record& b) { return a.address < b.address; });
    const Record& lowest = sorted.front();
    if (options.base && lowest.address < *options.base) {
        refuse(lowest.line,
               text::fill(text::translate("ImageFormat",
                                          "its data at %1 lies below the base address %2"),
                          {hexText(lowest.address, 4), hexText(*options.base, 4)}));
    }
    if (!options.base && lowest.address != 0) {
        throw StartsAboveZeroError(
            lowest.line, lowest.address,
            text::fill(text::translate("ImageFormat",
                                       "The data starts at address %1, not at 0, so where the "
                                       "Doser's image begins is not known"),
                       {hexText(lowest.address, 4)}));
    }
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const Record& before = sorted[i - 1];
        if (before.address + before.count > sorted[i].address) {
            const Record& later = before.line > sorted[i].line ? before : sorted[i];
            const Record& earlier = before.line > sorted[i].line ? sorted[i] : before;
            refuse(later.line,
                   text::fill(text::translate("ImageFormat",
                                              "its data overlaps the data of line %1"),
                              {std::to_string(earlier.line)}));
        }
    }
    const std::uint64_t low = options.base.value_or(0);
    const std::uint64_t high = sorted.back().address + sorted.back().count - 1;
    const std::uint64_t size = high - low + 1;
    if (size > static_cast<std::uint64_t>(kImageLimitBytes)) {
        refuse(0, text::fill(text::translate("ImageFormat",
                                             "Its image, %1, has %2 bytes; the largest image "
                                             "that can be sent has %3 bytes"),
                             {addressRangeText(low, high), std::to_string(size),
                              std::to_string(kImageLimitBytes)}));
    }
    ReadImage image{format, low, high, std::string(static_cast<std::size_t>(size), '\xFF')};
    for (const Record& record : records_) {
        image.bytes.replace(static_cast<std::size_t>(record.address - low), record.count, bytes_,
                            record.first, record.count);
    }
    return image;
}

} // namespace firmware::records
