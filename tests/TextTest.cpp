/*
 * Checks that fill puts the nth value in place of %n, leaving placeholders without a value and
 * lone percent signs alone, and that translate hands back the source text when it has no
 * translation.
 */
#include "text/Translate.h"

#include <gtest/gtest.h>

TEST(Text, FillPutsTheValuesWhereTheirNumbersStand) {
    struct Row {
        const char* pattern;
        std::initializer_list<std::string> values;
        const char* filled;
    };
    const Row rows[] = {
        {"Program size: %1 bytes.", {"300"}, "Program size: 300 bytes."},
        {"%2 statt %1", {"a", "b"}, "b statt a"}, // a translation may reorder
        {"%1 %2 %3 CRC ERROR", {"1", "0", "21"}, "1 0 21 CRC ERROR"},
        {"no value for %2", {"x"}, "no value for %2"}, // left as it stands
        {"100% done, %1", {"ok"}, "100% done, ok"},    // a lone % is text
        {"ends in %", {"x"}, "ends in %"},
        {"Device: %1", {"/dev/%1x"}, "Device: /dev/%1x"}, // values are not filled again
    };
    for (const Row& row : rows) {
        EXPECT_EQ(text::fill(row.pattern, row.values), row.filled) << row.pattern;
    }
}

TEST(Text, WithoutATranslationTheEnglishTextStays) {
    EXPECT_EQ(text::translate("FirmwareUpload", "Device resetted"), "Device resetted");
    // Letters outside ASCII would show a lossy conversion on the way through the translator.
    EXPECT_EQ(text::translate("Nowhere", "Ünïcode stays"), "Ünïcode stays");
}
