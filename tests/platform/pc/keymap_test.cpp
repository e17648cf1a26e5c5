/*
 * Checks the two ways a key becomes the byte codes that a PC program reads. One maps a key with
 * its modifiers, or a typed character, straight to codes; the other decodes the byte stream of a
 * terminal into the same codes. Extended keys are two codes, a 0 and then the key's number, so Up
 * is 0, 72 by either way. The decoder also reports how many bytes it used, which lets a sequence
 * that arrives in pieces be finished later.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/terminal.h"
#include "platform/pc/keymap.h"

namespace {

using pc::keymap::Key;
using pc::keymap::Mods;

// codes() writes at most two bytes and returns how many it wrote. An empty vector therefore means
// that the key gives no code of its own.
std::vector<int> codes_of(Key key, char ch, Mods mods) {
    uint8_t out[2];
    int n = pc::keymap::codes(key, ch, mods, out);
    return std::vector<int>(out, out + n);
}

// The flags are set by position, in the order shift, ctrl, alt.
constexpr Mods kNone{};
constexpr Mods kShift{true, false, false};
constexpr Mods kCtrl{false, true, false};
constexpr Mods kAlt{false, false, true};

// The character matters for the Letter and Digit keys; the other rows pass 0.
struct KeyCase {
    const char* name;
    Key key;
    char ch;
    Mods mods;
    std::vector<int> expected;
};

// Ctrl with a letter gives its place in the alphabet, 1 for A and 26 for Z. Alt with a digit
// follows the keyboard row, so 1 gives 120 and 0, which comes after 9, gives 129. Shift leaves Up
// unchanged but turns Tab into the extended key 0, 15.
TEST(KeyMap, KeysGiveTheirPcCodes) {
    const KeyCase cases[] = {
        {"Enter", Key::Enter, 0, kNone, {13}},
        {"Esc", Key::Escape, 0, kNone, {27}},
        {"Backspace", Key::Backspace, 0, kNone, {8}},
        {"Tab", Key::Tab, 0, kNone, {9}},
        {"Shift+Tab", Key::Tab, 0, kShift, {0, 15}},
        {"Ctrl+A", Key::Letter, 'a', kCtrl, {1}},
        {"Ctrl+Z", Key::Letter, 'z', kCtrl, {26}},
        {"Up", Key::Up, 0, kNone, {0, 72}},
        {"Left", Key::Left, 0, kNone, {0, 75}},
        {"Right", Key::Right, 0, kNone, {0, 77}},
        {"Down", Key::Down, 0, kNone, {0, 80}},
        {"Shift+Up", Key::Up, 0, kShift, {0, 72}},
        {"Alt+Up", Key::Up, 0, kAlt, {0, 152}},
        {"Alt+Left", Key::Left, 0, kAlt, {0, 155}},
        {"Alt+Right", Key::Right, 0, kAlt, {0, 157}},
        {"Alt+Down", Key::Down, 0, kAlt, {0, 160}},
        {"Ctrl+Left", Key::Left, 0, kCtrl, {0, 115}},
        {"Ctrl+Right", Key::Right, 0, kCtrl, {0, 116}},
        {"Home", Key::Home, 0, kNone, {0, 71}},
        {"End", Key::End, 0, kNone, {0, 79}},
        {"PgUp", Key::PageUp, 0, kNone, {0, 73}},
        {"PgDn", Key::PageDown, 0, kNone, {0, 81}},
        {"Ins", Key::Insert, 0, kNone, {0, 82}},
        {"Del", Key::Delete, 0, kNone, {0, 83}},
        {"F1", Key::F1, 0, kNone, {0, 59}},
        {"F10", Key::F10, 0, kNone, {0, 68}},
        {"Alt+F1", Key::F1, 0, kAlt, {0, 104}},
        {"Alt+F5", Key::F5, 0, kAlt, {0, 108}},
        {"Alt+F10", Key::F10, 0, kAlt, {0, 113}},
        {"Alt+L", Key::Letter, 'l', kAlt, {0, 38}},
        {"Alt+Q", Key::Letter, 'q', kAlt, {0, 16}},
        {"Alt+M", Key::Letter, 'm', kAlt, {0, 50}},
        {"Alt+1", Key::Digit, '1', kAlt, {0, 120}},
        {"Alt+0", Key::Digit, '0', kAlt, {0, 129}},
        {"a typed (left to the text)", Key::Letter, 'a', kNone, {}},
        {"Ctrl+digit (no PC code)", Key::Digit, '5', kCtrl, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(codes_of(c.key, c.ch, c.mods), c.expected) << c.name;
}

// Complements the table above: a plain letter gives no codes there and counts as text here, so it
// is delivered once. Enter already has code 13 and must not count as text as well.
TEST(KeyMap, OnlyCharactersWithoutCtrlOrAltAreTypedText) {
    EXPECT_TRUE(pc::keymap::typed_as_text(Key::Letter, kNone));
    EXPECT_TRUE(pc::keymap::typed_as_text(Key::Printable, kShift));
    EXPECT_FALSE(pc::keymap::typed_as_text(Key::Letter, kAlt));
    EXPECT_FALSE(pc::keymap::typed_as_text(Key::Letter, kCtrl));
    EXPECT_FALSE(pc::keymap::typed_as_text(Key::Enter, kNone));
}

// A result of -1 means that the character has no byte to deliver. That holds for €, which the code
// page lacks, and also for the control characters tab and 0x7F.
TEST(KeyMap, TypedCharactersBecomeTheirCodePage437Byte) {
    struct {
        char32_t c;
        int byte;
    } cases[] = {{U'&', 38},   {U'L', 76},        {U'~', 126}, {U'é', 0x82}, {U'£', 0x9C}, {U'ß', 0xE1},
                 {U'≤', 0xF3}, {U'\u00A0', 0xFF}, {U'€', -1},  {U'\t', -1},  {0x7F, -1}};
    for (auto c : cases)
        EXPECT_EQ(pc::keymap::cp437_from_unicode(c.c), c.byte) << int(c.c);
    // The round trip over the upper half fails if two bytes share one character, since the way
    // back could return just one of them.
    for (int b = 0x80; b < 0x100; ++b)
        EXPECT_EQ(pc::keymap::cp437_from_unicode(pc::keymap::unicode_from_cp437(uint8_t(b))), b);
}

struct DecodeCase {
    const char* bytes;
    std::vector<int> expected;
};

std::vector<int> decode_all(const std::string& bytes) {
    std::vector<uint8_t> codes;
    // The flag says that no more input follows, so the decoder may not hold anything back and must
    // use the whole string. A lone escape byte then counts as the Esc key.
    size_t used = host::terminal::decode(bytes, true, codes);
    EXPECT_EQ(used, bytes.size());
    return std::vector<int>(codes.begin(), codes.end());
}

// In sequences with a modifier parameter, the number is one more than the sum of Shift 1, Alt 2
// and Ctrl 4. So \x1b[1;3A is Alt+Up, 0, 152, and \x1b[1;5D is Ctrl+Left, 0, 115. An escape before
// an ordinary character stays two keys, as with x.
TEST(TerminalKeys, EscapeSequencesBecomeExtendedKeys) {
    const DecodeCase cases[] = {
        {"a1\r", {'a', '1', 13}},
        {"\x7f", {8}},
        {"\x1b", {27}},
        {"\x1b"
         "x",
         {27, 'x'}},
        {"\x1b\x1b", {27, 27}},
        {"\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
        {"\x1bOA\x1bOD", {0, 72, 0, 75}},
        {"\x1b[H\x1b[F\x1bOH\x1bOF", {0, 71, 0, 79, 0, 71, 0, 79}},
        {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {0, 71, 0, 79, 0, 71, 0, 79}},
        {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
        {"\x1bOP\x1bOS\x1b[15~\x1b[21~", {0, 59, 0, 62, 0, 63, 0, 68}},
        {"\x1b[11~\x1b[[A\x1b[[E", {0, 59, 0, 59, 0, 63}},
        {"\x1b[1;3A\x1b[1;3D\x1b[1;5D\x1b[1;5C", {0, 152, 0, 155, 0, 115, 0, 116}},
        {"\x1b[1;3P\x1b[15;3~", {0, 104, 0, 108}},
        {"\x1b[Z", {0, 15}},
        {"\x1b[99~\x1b[<0;1;2Mq", {'q'}},  // unknown and private sequences are no keys
    };
    // The message starts at the second byte, which leaves out the leading escape.
    for (const auto& c : cases)
        EXPECT_EQ(decode_all(c.bytes), c.expected) << "bytes: " << c.bytes + 1;
}

TEST(TerminalKeys, ASequenceCutOffWaitsForTheRestUnlessInputIsComplete) {
    // Each way a sequence can be cut off, after a key: left for later, or given up on at the end
    // of the input (the Esc key, then the bytes as keys).
    const DecodeCase cases[] = {
        {"a\x1b", {'a', 27}},       {"a\x1b[", {'a', 27, '['}},       {"a\x1b[1;", {'a', 27, '[', '1', ';'}},
        {"a\x1bO", {'a', 27, 'O'}}, {"a\x1b[[", {'a', 27, '[', '['}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> codes;
        // Just the a is used. For a\x1b[1; that leaves four of the five bytes, which the caller
        // has to keep and pass again with what arrives next.
        EXPECT_EQ(host::terminal::decode(c.bytes, false, codes), 1u) << "bytes: " << c.bytes + 2;
        EXPECT_EQ(codes, std::vector<uint8_t>{'a'}) << "bytes: " << c.bytes + 2;
        // The same bytes, now declared complete, give the Esc key and then the rest as typed
        // characters, so nothing is lost.
        EXPECT_EQ(decode_all(c.bytes), c.expected) << "bytes: " << c.bytes + 2;
    }
}

}  // namespace
