// The readers of image files, each against small files that show what it must get right; the
// files the real tools write are in the command line's tests.
#include "firmware/FirmwareImage.h"
#include "firmware/ImageFormat.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

using firmware::ImageFormat;
using firmware::NotImageKind;

namespace {

// No base and a base of 0 are different requests: with base 0, a lone data byte at address 1 gives
// an image of two bytes, the first of them filler.
firmware::ReadOptions withBase(std::optional<std::uint32_t> base) {
    firmware::ReadOptions options;
    options.base = base;
    return options;
}

} // namespace

// Reads each small file whole and checks the format, the bytes and the address range reported for
// it.
TEST(ImageFormat, RecordFilesAreConvertedAsTheirRecordsSay) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::uint32_t> base;
        ImageFormat format;
        // Filled from plain literals, which end at the first zero byte, so an image containing
        // 0x00 would need an explicit length.
        std::string image;
        // Both ends are inclusive: four bytes from address 0 give 0 and 3. With a base below the
        // data, low is the base.
        std::uint64_t low, high;
    };
    // Edited records need a new checksum. Intel HEX takes the two's complement of the byte sum:
    // 04+01+02+03+04 is 0x0E, so F2. S-records take the one's complement: 04+42 is 0x46, so B9. In
    // the gap case, data at 0 and 4 leaves addresses 2 and 3 to be filled with 0xFF. Segment
    // 0x1000 is multiplied by 16 and places its byte at 0x10000; linear address 0x0800 is the
    // upper half of 0x08000000.
    const Case cases[] = {
        {"Intel HEX, lower-case digits, blank lines, LF",
         ":0400000001020304f2\n\n:00000001ff\n", {}, ImageFormat::IntelHex, "\x01\x02\x03\x04", 0,
         3},
        {"Intel HEX gap filled with 0xFF, records out of order",
         ":02000400AABB95\n:02000000112FBE\n:00000001FF\n", {}, ImageFormat::IntelHex,
         "\x11\x2F\xFF\xFF\xAA\xBB", 0, 5},
        {"Intel HEX segment address (02) and start records (03, 05) ignored",
         ":020000021000EC\n:0400000312345678E5\n:0400000501020304ED\n:0100000042BD\n"
         ":00000001FF\n",
         0x10000, ImageFormat::IntelHex, "\x42", 0x10000, 0x10000},
        {"Intel HEX linear address (04) with a base below its data",
         ":020000040800F2\n:0100010055A9\n:00000001FF\n", 0x08000000, ImageFormat::IntelHex,
         "\xFF\x55", 0x08000000, 0x08000001},
        {"Intel HEX: what follows the end record is not read",
         ":0100000042BD\n:00000001FF\nnot a record\n", {}, ImageFormat::IntelHex, "\x42", 0, 0},
        {"S19 with header, count and end", "S00600004844521B\nS104000042B9\nS5030001FB\nS9030000FC\n",
         {}, ImageFormat::SRecord, "\x42", 0, 0},
        {"S28 ending with its count record (as srec_cat writes it)",
         "S20500000142B7\nS5030001FB\n", 0, ImageFormat::SRecord, "\xFF\x42", 0, 1},
        {"S37 above 0 with a base", "S3060001000042B6\nS70500000000FA\n", 0x10000,
         ImageFormat::SRecord, "\x42", 0x10000, 0x10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fatal failure here ends the whole test, so the cases after it are not run; the checks
        // below let the loop go on.
        ASSERT_TRUE(firmware::isRecordFile(c.file));
        const firmware::ReadImage image = firmware::readImage(c.file, withBase(c.base));
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.bytes, c.image);
        EXPECT_EQ(image.lowAddress, c.low);
        EXPECT_EQ(image.highAddress, c.high);
    }
}

// Each case must throw ImageFormatError with exactly this text; lines and columns count from 1.
TEST(ImageFormat, MalformedRecordFilesAreRefusedWithTheLineAndTheReason) {
    struct Case {
        const char* name;
        std::string file;
        std::optional<std::uint32_t> base;
        std::string reason;
    };
    // In the count case, a count of 2 calls for 1 count, 2 address, 1 type, 2 data and 1 checksum
    // byte, 7 in all, but twelve digits make 6. Its checksum is right for the bytes present, so
    // the length is the only fault. Columns are counted in bytes: eight characters precede 0xC3,
    // hence column 9. That literal is split so that the hex escape does not swallow the digits
    // after it.
    const Case cases[] = {
        {"a line that is no record", ":0100000042BD\nhello\n:00000001FF\n", {},
         "Line 2: it does not start with \":\""},
        {"count and length disagree", ":0200000042BC\n:00000001FF\n", {},
         "Line 1: the record's count says 7 bytes, but it has 6"},
        {"an address record of the wrong length", ":0100000408F3\n:00000001FF\n", {},
         "Line 1: the record's count says 7 bytes, but it has 6"},
        {"no data", ":00000001FF\n", {}, "The file holds no data"},
        {"an S4 record", "S104000042B9\nS4030000FC\nS9030000FC\n", {},
         "Line 2: there is no record of type S4"},
        {"an S-record count that misses a record",
         "S104000042B9\nS104000142B8\nS5030001FB\nS9030000FC\n", {},
         "Line 3: the count record says 1 data records, but 2 came before it"},
        {"an odd number of digits", "S104000042B\nS9030000FC\n", {},
         "Line 1: the record has an odd number of hex digits"},
        {"a character that is no digit", "S104000042B9\nS1040001\xC3\xA4" "2B8\nS9030000FC\n", {},
         "Line 2: 0xC3 in column 9 is no hexadecimal digit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            firmware::readImage(c.file, withBase(c.base));
            // Reached only if the malformed file was accepted; it does not stop the loop.
            ADD_FAILURE() << "read";
        } catch (const firmware::ImageFormatError& error) {
            EXPECT_EQ(error.what(), c.reason);
        }
    }
}

// Only the first bytes (or, for text, the whole) tell: a raw image that happens to begin like
// one of these stays a raw image.
TEST(ImageFormat, WhatIsPlainlyNoImageIsToldFromARawImageThatLooksAlike) {
    // Three parts make this a Windows program: "MZ" at the start, a little-endian offset at 0x3C,
    // here 0x80, and "PE" with two zero bytes at that offset. The zeros require strings with an
    // explicit length. The case with "MZ" alone must stay a raw image.
    std::string peHeader(0x90, '\x01');
    peHeader.replace(0, 2, "MZ");
    peHeader.replace(0x3C, 4, std::string("\x80\0\0\0", 4));
    peHeader.replace(0x80, 4, std::string("PE\0\0", 4));
    // The tar mark stands at offset 257, not at the start, so the sample has to be long enough to
    // reach past it.
    std::string tarHeader(600, '\0');
    tarHeader.replace(257, 5, "ustar");
    struct Case {
        const char* name;
        std::string file;
        std::optional<NotImageKind> refused; // none: read as a raw image
    };
    // Lengths are given wherever a sample holds a zero byte, or the literal would be cut short
    // there. Literals such as "\x7F" "ELF" are split because E would be read as another hex digit.
    // The last five cases each come close to a refused kind; a run of 0x80, for instance, is all
    // continuation bytes and so not valid UTF-8.
    const Case cases[] = {
        {"ELF", std::string("\x7F" "ELF\x01\x01\x01", 7) + std::string(20, '\0'), NotImageKind::Elf},
        {"zip", std::string("PK\x03\x04\x14\0", 6) + std::string(20, '\x01'), NotImageKind::Zip},
        {"gzip", std::string("\x1F\x8B\x08\0", 4) + std::string(20, '\x01'), NotImageKind::Gzip},
        {"xz", std::string("\xFD" "7zXZ\0", 6) + std::string(20, '\x01'), NotImageKind::Xz},
        {"tar", tarHeader, NotImageKind::Tar},
        {"a Windows program", peHeader, NotImageKind::WindowsProgram},
        {"PDF", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n" + std::string(20, '\x01'), NotImageKind::Pdf},
        {"text in UTF-8", "Versionshinweise: Sonde über Kanal 2 kalibrieren\n", NotImageKind::Text},
        {"MZ without a PE header", "MZ" + std::string(100, '\x01'), std::nullopt},
        {"a colon, then binary", ":\x01\x02\x03" + std::string(20, '\x80'), std::nullopt},
        {"text with a NUL byte", std::string("firmware\0 2.1 build", 19), std::nullopt},
        {"bytes above 0x7F that are no UTF-8", std::string(40, '\x80'), std::nullopt},
        {"nearly text, one control code in ten", std::string(9, 'A') + '\x02', std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Both outcomes are checked: a file read although it should be refused fails in the
            // try block, and one refused although it should be read fails in the handler, where
            // its kind is compared with nullopt.
            const firmware::ReadImage image = firmware::readImage(c.file, {});
            EXPECT_FALSE(c.refused.has_value()) << "read as a raw image";
            EXPECT_EQ(image.format, ImageFormat::Raw);
            EXPECT_EQ(image.bytes, c.file);
        } catch (const firmware::NotAnImageError& error) {
            EXPECT_EQ(std::optional(error.kind()), c.refused) << error.what();
        }
        // The same file once more with raw set: even the kinds refused above must come back byte
        // for byte.
        firmware::ReadOptions raw;
        raw.raw = true;
        EXPECT_EQ(firmware::readImage(c.file, raw).bytes, c.file) << "--raw takes any file";
    }
}

TEST(ImageFormat, WhatWasReadIsNamedWithItsAddresses) {
    EXPECT_EQ(firmware::readImageText(ImageFormat::IntelHex, 0, 0x9C3F, 40000),
              "Intel HEX, 0x0000\u20130x9C3F, 40000 bytes");
    EXPECT_EQ(firmware::readImageText(ImageFormat::SRecord, 0x08000000, 0x08009C3F, 40000),
              "S-record, 0x08000000\u20130x08009C3F, 40000 bytes");
    // A raw image has no addresses of its own, so only the size is named, whatever range is
    // passed.
    EXPECT_EQ(firmware::readImageText(ImageFormat::Raw, 0, 39999, 40000), "40000 bytes");
    // Compares the characters; EXPECT_EQ on two C strings would compare pointers.
    EXPECT_STREQ(firmware::formatKey(ImageFormat::IntelHex), "ihex");
}
