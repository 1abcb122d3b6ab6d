#pragma once

#include "firmware/ImageFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the two record formats (Intel HEX, S-record) share: lines of hex digits, each a record
// with its own checksum, whose data records place bytes at addresses, assembled into one image.
namespace firmware::records {

/// Whether content's first line, after leading white space, is mark, then one more character
/// that typeDigit accepts (none asked when typeDigit is null), then at least minDigits hex digits
/// up to the line's end.
bool firstLineIs(std::string_view content, char mark, bool (*typeDigit)(char),
                 std::size_t minDigits);

/// Calls each line that is not blank with its number (from 1) and its text, white space at its
/// end left out, until record returns false (the end record). Says whether it returned false.
bool eachLine(std::string_view content,
              const std::function<bool(std::size_t line, std::string_view text)>& record);

/// The bytes the hex digits spell; throws for any other character or an odd count.
std::vector<std::uint8_t> hexBytes(std::size_t line, std::string_view digits, std::size_t column);

/// The big-endian number of bytes[at .. at + count).
std::uint64_t bigEndian(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t count);

/// "0x" and upper-case hex digits, at least digits of them.
std::string hexText(std::uint64_t value, int digits);

/// Throws ImageFormatError: "Line N: reason", or the reason alone when line is 0.
[[noreturn]] void refuse(std::size_t line, const std::string& reason);
/// Throws: a line that does not start with the format's mark.
[[noreturn]] void notStartingWith(std::size_t line, char mark);
/// Throws: the record's checksum is not the one its bytes need.
[[noreturn]] void wrongChecksum(std::size_t line, unsigned found, unsigned needed);
/// Throws: the record's length does not match what its count says.
[[noreturn]] void wrongLength(std::size_t line, std::size_t said, std::size_t found);
/// Throws: a record of a type the format does not have.
[[noreturn]] void unknownType(std::size_t line, const std::string& type);
/// Throws: the file ends without its end record.
[[noreturn]] void missingEnd(const std::string& endRecord);

/// The data records of a file, collected in file order and made into one image.
class DataRecords {
public:
    void add(std::size_t line, std::uint64_t address, const std::uint8_t* data, std::size_t count);
    /// The image from the base (or address 0) to the last byte with data, gaps filled with
    /// 0xFF, the erased state of flash. Throws for no data, overlapping records, data below the
    /// base or, with no base, data that starts above 0, and an image larger than any that can
    /// be sent.
    ReadImage image(ImageFormat format, const ReadOptions& options) const;

private:
    struct Record {
        std::uint64_t address;
        std::size_t first; ///< in bytes_
        std::size_t count;
        std::size_t line;
    };
    std::vector<Record> records_;
    std::string bytes_;
};

} // namespace firmware::records
