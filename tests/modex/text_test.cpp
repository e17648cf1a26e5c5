// Bitmap text with small fonts of the tests' own making: glyph records, bit order, the masks of
// a shifted glyph row, proportional widths and the formatted print.
#include <string>

#include "modex_fixture.h"
#include "platform/pc/bios_fonts.h"

namespace modex_test {
namespace {

// A user font of 256 records; row k of record r is row(r, k), a proportional record ends with
// width(r).
template <typename Row>
std::vector<uint8_t> user_font(uint8_t first, uint8_t height, uint8_t width, Row row,
                               uint8_t (*char_width)(int) = nullptr) {
    // Four header bytes, then the records: height bytes each in a fixed font, height + 1 in a
    // proportional one, which a width of 0 marks. char_width must be given then, as it is called
    // for each record.
    std::vector<uint8_t> font = {first, 0, height, width};
    for (int r = 0; r < 256; ++r) {
        for (int k = 0; k < height; ++k)
            font.push_back(row(r, k));
        if (width == 0) font.push_back(char_width(r));
    }
    return font;
}

// The pixels a glyph's rows set at (X, Y); bit 0 leftmost unless the font is a ROM font.
std::set<Pixel> glyph_pixels(const uint8_t* rows, int height, int X, int Y, bool bit7_leftmost = false) {
    std::set<Pixel> s;
    for (int k = 0; k < height; ++k)
        for (int i = 0; i < 8; ++i)
            if (rows[k] & (bit7_leftmost ? 0x80 >> i : 1 << i)) s.insert({X + i, Y + k});
    return s;
}

struct Text : ModeX {
    void SetUp() override {
        ModeX::SetUp();
        enter(8);
        // x_text_init leaves FirstChar as it is, so a value from an earlier test would shift the
        // glyph lookup.
        FirstChar = 0;
        x_text_init();
    }
};

TEST_F(Text, InitFetchesBothBiosFontsAndSelectsTheSmallOne) {
    // What init has to set is spoiled first, so that values left by SetUp can't satisfy the
    // checks. FirstChar gets a value that must survive.
    FirstChar = 5;
    FontPtr = nullptr;
    CharHeight = CharWidth = 0;
    MirrorTableOffs = nullptr;
    pc::vga::test::start_trace();
    x_text_init();
    std::vector<uint8_t> font_requests;  // BH of each INT 10h AX=1130h
    for (const auto& e : pc::vga::test::take_trace())
        if (e.kind == pc::vga::test::Kind::Bios && e.port == 0x1130) font_requests.push_back(e.value);
    EXPECT_EQ(font_requests, (std::vector<uint8_t>{0x03, 0x02}));
    EXPECT_EQ(F8x8Ptr, bios_font_8x8);
    EXPECT_EQ(F8x14Ptr, bios_font_8x14);
    EXPECT_EQ(FontPtr, bios_font_8x8);
    EXPECT_EQ(CharHeight, 8);
    EXPECT_EQ(CharWidth, 8);
    EXPECT_EQ(MirrorTableOffs, MirrorTable);
    EXPECT_EQ(FirstChar, 5);
}

TEST_F(Text, SetFontSwitchesBetweenUserAndRomFonts) {
    // The header gives first character 40, height 3 and width 5. FontPtr will point past it into
    // this very array, so a registered font must outlive its use.
    const uint8_t font[4 + 3] = {40, 0, 3, 5, 1, 2, 3};
    x_register_userfont(font);
    EXPECT_EQ(FontPtr, F8x8Ptr);  // registering does not select
    struct Case {
        uint16_t id;
        const uint8_t* ptr;
        uint8_t height, width, first;
        bool mirrored;
    };
    // The user font comes before each of the two ROM fonts, so that switching back has to undo it:
    // FirstChar 0 and the mirror table on again. Ids past 2, here 3 and 0xFFFF, select the 8x8
    // font.
    const Case cases[] = {
        {2, font + 4, 3, 5, 40, false},    {1, bios_font_8x14, 14, 8, 0, true}, {2, font + 4, 3, 5, 40, false},
        {0, bios_font_8x8, 8, 8, 0, true}, {3, bios_font_8x8, 8, 8, 0, true},   {0xFFFF, bios_font_8x8, 8, 8, 0, true},
    };
    for (const Case& c : cases) {
        x_set_font(c.id);
        EXPECT_EQ(FontPtr, c.ptr) << c.id;
        EXPECT_EQ(CharHeight, c.height) << c.id;
        EXPECT_EQ(CharWidth, c.width) << c.id;
        EXPECT_EQ(FirstChar, c.first) << c.id;
        EXPECT_EQ(MirrorTableOffs, c.mirrored ? MirrorTable : nullptr) << c.id;
    }
}

TEST_F(Text, MirrorTableReversesTheBitOrder) {
    for (int b = 0; b < 256; ++b) {
        int reversed = 0;
        // Bit i moves to bit 7 - i: 0x03 becomes 0xC0.
        for (int i = 0; i < 8; ++i)
            if (b & (1 << i)) reversed |= 0x80 >> i;
        EXPECT_EQ(MirrorTable[b], reversed) << b;
    }
}

TEST_F(Text, CharacterCodeSelectsItsRecordFromTheFirstCharacterOn) {
    // The record is the code less the first character, modulo 256: 65 gives 33, 31 gives -1 and so
    // 255, and 0 gives 224. Rows 0 and 1 hold the record number and its complement, so the drawn
    // pixels tell which record was used.
    auto font = user_font(32, 8, 6, [](int r, int k) { return uint8_t(k == 0 ? r : k == 1 ? 0xFF ^ r : 0); });
    x_register_userfont(font.data());
    x_set_font(2);
    struct Case {
        uint8_t code;
        int record;
    };
    for (const Case c : {Case{65, 33}, Case{32, 0}, Case{31, 255}, Case{0, 224}}) {
        pc::vga::power_on();
        enter(8);
        EXPECT_EQ(x_char_put(c.code, 9, 4, 0, 15), 6) << int(c.code);
        EXPECT_EQ(lit_pixels(), glyph_pixels(&font[4 + c.record * 8], 8, 9, 4)) << int(c.code);
    }
}

// The returned width is only the advance and doesn't clip the glyph: code 0 returns 1 while its
// 0xFF row lights eight pixels. A record is four bytes here, three rows and the width, so code 200
// finds 200 % 7 + 1 = 5 at its end.
TEST_F(Text, ProportionalGlyphReturnsItsOwnWidthAndDrawsInFull) {
    auto font = user_font(
        0, 3, 0, [](int, int k) { return uint8_t(k == 0   ? 0xFF
                                                 : k == 1 ? 0x81
                                                          : 0x00); },
        [](int r) { return uint8_t(r % 7 + 1); });
    x_register_userfont(font.data());
    x_set_font(2);
    for (uint8_t code : {0, 10, 200}) {
        pc::vga::power_on();
        enter(8);
        EXPECT_EQ(x_char_put(code, 6, 1, 0, 15), code % 7 + 1) << int(code);
        EXPECT_EQ(lit_pixels(), glyph_pixels(&font[4 + code * 4], 3, 6, 1)) << int(code);
    }
}

// Eight pixels span two byte columns when X is a multiple of 4 and three otherwise. 0xFF at X = 3
// covers 3, 4 to 7 and 8 to 10, hence 0x08, 0x0F, 0x07. A column without a set pixel gets no mask:
// 0x80 at X = 3 is pixel 10 alone, mask 0x04.
TEST_F(Text, ShiftedRowIsWrittenAsOneMaskPerByteColumn) {
    const uint8_t row_bytes[] = {0x00, 0x01, 0x80, 0xFF};
    auto font = user_font(0, 1, 8, [&](int r, int) { return r < 4 ? row_bytes[r] : uint8_t(0); });
    x_register_userfont(font.data());
    x_set_font(2);
    struct Case {
        uint8_t code;
        int X;
        std::vector<uint8_t> masks;
    };
    const Case cases[] = {
        {0, 3, {}},           {1, 3, {0x08}},
        {2, 3, {0x04}},       {3, 3, {0x08, 0x0F, 0x07}},
        {3, 4, {0x0F, 0x0F}}, {3, 6, {0x0C, 0x0F, 0x03}},
    };
    for (const Case& c : cases) {
        pc::vga::power_on();
        enter(8);
        pc::vga::test::start_trace();
        x_char_put(c.code, c.X, 2, 0, 15);
        EXPECT_EQ(map_mask_writes(pc::vga::test::take_trace()), c.masks) << int(c.code) << " at " << c.X;
        EXPECT_EQ(lit_pixels(), glyph_pixels(&row_bytes[c.code], 1, c.X, 2)) << int(c.code) << " at " << c.X;
    }
}

TEST_F(Text, RomFontsHaveTheLeftmostPixelInBit7) {
    // Stand-in tables in the BIOS layout, so the test does not depend on the real glyphs.
    std::vector<uint8_t> rom8(256 * 8, 0), rom14(256 * 14, 0);
    const uint8_t rows[3] = {0x80, 0x01, 0xC3};
    // 0x80 and 0x01 change places when mirrored, which tells the two bit orders apart. In the 8x14
    // table the rows are 11 to 13, so a glyph cut at eight rows would show nothing.
    for (int k = 0; k < 3; ++k) {
        rom8['A' * 8 + k] = rows[k];
        rom14[200 * 14 + 11 + k] = rows[k];
    }
    // x_set_font takes the ROM fonts from these pointers, so they are replaced before it is
    // called. The next x_text_init fetches the BIOS fonts again.
    F8x8Ptr = rom8.data();
    F8x14Ptr = rom14.data();
    struct Case {
        uint16_t font;
        uint8_t code;
        const uint8_t* glyph;
        int height;
    };
    for (const Case& c : {Case{0, 'A', &rom8['A' * 8], 8}, Case{1, 200, &rom14[200 * 14], 14}}) {
        pc::vga::power_on();
        enter(8);
        x_set_font(c.font);
        EXPECT_EQ(x_char_put(c.code, 5, 3, 0, 15), 8);
        EXPECT_EQ(lit_pixels(), glyph_pixels(c.glyph, c.height, 5, 3, true)) << "font " << c.font;
    }
    EXPECT_TRUE(lit_pixels().count({5, 3 + 11}));  // 80h in a ROM font is the pixel at X
}

TEST_F(Text, PrintfDrawsTheFormattedTextAtFixedSteps) {
    // Glyphs no wider than the step, distinct for every code.
    auto font = user_font(32, 3, 6, [](int r, int k) { return uint8_t(k == 0 ? 0x01 : k == 1 ? r & 0x3F : r >> 6); });
    x_register_userfont(font.data());
    x_set_font(2);
    x_printf(7, 2, 0, 15, "%dx%d", 20, 30);
    std::set<Pixel> expected;
    const std::string text = "20x30";
    for (size_t i = 0; i < text.size(); ++i) {
        // Each character advances by the font's width of 6, so the third starts at 7 + 12 = 19.
        // The digit 2 has code 50 and draws record 50 - 32 = 18.
        auto g = glyph_pixels(&font[4 + (uint8_t(text[i]) - 32) * 3], 3, 7 + 6 * int(i), 2);
        expected.insert(g.begin(), g.end());
    }
    EXPECT_EQ(lit_pixels(), expected);  // five characters, 30 pixels in all
}

// Each glyph is one pixel and the step is 2, so character k lights column 2k. Even 150 characters
// would end at column 298 of 360, so text drawn past the limit would be seen.
TEST_F(Text, PrintfCutsLongTextAt99Characters) {
    auto font = user_font(0, 1, 2, [](int, int) { return uint8_t(0x01); });
    x_register_userfont(font.data());
    x_set_font(2);
    struct Case {
        size_t length, drawn;
    };
    for (const Case c : {Case{98, 98}, Case{99, 99}, Case{100, 99}, Case{150, 99}}) {
        pc::vga::power_on();
        enter(8);
        x_printf(0, 1, 0, 15, "%s", std::string(c.length, 'A').c_str());
        std::set<Pixel> expected;
        for (size_t k = 0; k < c.drawn; ++k)
            expected.insert({int(2 * k), 1});
        EXPECT_EQ(lit_pixels(), expected) << c.length;
    }
}

}  // namespace
}  // namespace modex_test
