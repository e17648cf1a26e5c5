/*
 * Checks how a raw file name is turned into text fit for a message. Well-formed UTF-8 is kept,
 * while control characters and malformed sequences come out as \x and two hex digits for each
 * byte. Each row pairs raw bytes with the exact text expected.
 */
#include "platform/host/names.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char* what;
    std::string raw;
    std::string shown;
};

TEST(ShownName, ValidUtf8PassesAndEverythingElseIsEscaped) {
    // The row with a NUL passes the length 3, since a string made from the bare literal would stop
    // after the 'a'.
    const NameCase cases[] = {
        {"plain", "sheet.gif", "sheet.gif"},
        {"UTF-8 accent", "\xc3\xa9.lbm", "\xc3\xa9.lbm"},
        {"UTF-8 three and four bytes", "\xe2\x89\xa4\xf0\x9f\x98\x80", "\xe2\x89\xa4\xf0\x9f\x98\x80"},
        {"Latin-1 byte", "\xe9.lbm", "\\xe9.lbm"},
        {"escape sequence", "a\x1b]2;owned\x07.gif", "a\\x1b]2;owned\\x07.gif"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"C1 control as UTF-8",
         "a\xc2\x9b"
         "31m",
         "a\\xc2\\x9b31m"},
        {"lone C1 byte", "a\x9b", "a\\x9b"},
        {"newline and tab", "a\nb\tc", "a\\x0ab\\x09c"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut sequence at the end", "ab\xe2\x89", "ab\\xe2\\x89"},
        {"NUL inside", std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host::shown_name(c.raw), c.shown) << c.what;
}

}  // namespace
