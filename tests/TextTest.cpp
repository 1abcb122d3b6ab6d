/*
 * Checks three text helpers by comparing returned strings: filling numbered placeholders, looking
 * up a translation, and escaping characters a screen would hide. The filling and escaping tests
 * walk tables of input and expected output, so a new case is a new row. The tests share no state.
 */
#include "text/Translate.h"
#include "text/Visible.h"

#include <gtest/gtest.h>

TEST(Text, FillPutsTheValuesWhereTheirNumbersStand) {
    struct Row {
        const char* pattern;
        // The list only refers to its array, which lives as long as rows because Row is a
        // brace-initialized aggregate; giving Row a constructor would leave the list dangling.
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
    EXPECT_EQ(text::translate("Nowhere", "Ünïcode stays"), "Ünïcode stays");
}

TEST(Text, VisibleEscapesWhatAScreenDoesNotShowAndKeepsTheRest) {
    const struct {
        // A std::string, since a plain C string would end at the NUL that one row embeds.
        std::string name;
        std::string shown;
    } rows[] = {
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"COM3 Küche Кухня 厨房", "COM3 Küche Кухня 厨房"},
        {"a\tb\nc\rd", "a\\x09b\\x0Ac\\x0Dd"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1B[31mred\x7F", "\\x1B[31mred\\x7F"},
        {"a\xC2\x85" "b", "a\\u0085b"},                // C1 next line
        {"a\xC2\xA0" "b", "a\\u00A0b"},                // no-break space
        {"a\xC2\xAD" "b", "a\\u00ADb"},                // soft hyphen
        {"a\xE2\x80\x8B" "b", "a\\u200Bb"},            // zero-width space
        {"a\xE2\x80\xAE" "b", "a\\u202Eb"},            // right-to-left override
        {"\xEF\xBB\xBF" "a", "\\uFEFFa"},              // byte-order mark
        {"a\xF3\xA0\x80\x81", "a\\U000E0001"},          // language tag
        {"a\xFF" "b", "a\\xFFb"},                      // no UTF-8
        {"a\xC0\xAF", "a\\xC0\\xAF"},                  // overlong
        {"a\xED\xA0\x80", "a\\xED\\xA0\\x80"},          // surrogate
        {"a\xE2\x82", "a\\xE2\\x82"},                  // cut short
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},      // a visible character beyond 0xFFFF
    };
    for (const auto& row : rows) {
        // Labels a failure with the escaped form, because name may hold raw control bytes.
        EXPECT_EQ(text::visible(row.name), row.shown) << row.shown;
    }
}
