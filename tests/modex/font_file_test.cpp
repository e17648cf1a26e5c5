// The fonts as built from their drawings: the user font file next to the program, the BIOS
// glyph tables in the library, and the generator's refusal of a broken drawing.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/pc/bios_fonts.h"
#include "support/run.h"

namespace {

struct FontView {
    const char* name;
    const uint8_t* records;  // record of code c at records + (c - first) * height
    int first;
    int height;
    uint8_t leftmost;  // the bit of a row byte that is the leftmost pixel
    uint8_t outside;   // bits no glyph may use
};

std::string font_file() { return support::read_file(TOLVAR_FONT_FILE); }

TEST(FontFile, HasTheUserFontHeader) {
    std::string f = font_file();
    ASSERT_EQ(f.size(), 4100u);
    EXPECT_EQ(static_cast<uint8_t>(f[0]), 32);  // first character
    EXPECT_EQ(static_cast<uint8_t>(f[2]), 8);   // height
    EXPECT_EQ(static_cast<uint8_t>(f[3]), 6);   // fixed width
}

// Every printable character has a glyph of its own (space excepted, which must be blank),
// inside the cell, with the bit order its reader expects: the stem of 'L' on the leftmost pixel.
TEST(FontFile, PrintableGlyphsAreDrawnDistinctAndInTheirCell) {
    static const std::string user = font_file();
    ASSERT_EQ(user.size(), 4100u);
    const FontView fonts[] = {
        {"fixed6x8.fnt", reinterpret_cast<const uint8_t*>(user.data()) + 4, 32, 8, 0x01, 0xC0},
        {"bios 8x8", bios_font_8x8, 0, 8, 0x80, 0x00},
        {"bios 8x14", bios_font_8x14, 0, 14, 0x80, 0x00},
    };
    for (const FontView& font : fonts) {
        SCOPED_TRACE(font.name);
        std::set<std::string> shapes;
        for (int c = 32; c <= 126; ++c) {
            const uint8_t* g = font.records + (c - font.first) * font.height;
            std::string shape(reinterpret_cast<const char*>(g), font.height);
            bool blank = shape.find_first_not_of('\0') == std::string::npos;
            EXPECT_EQ(blank, c == ' ') << "code " << c;
            EXPECT_TRUE(shapes.insert(shape).second) << "code " << c << " looks like another glyph";
            for (int r = 0; r < font.height; ++r)
                EXPECT_EQ(g[r] & font.outside, 0) << "code " << c << " row " << r;
        }
        const uint8_t* l = font.records + ('L' - font.first) * font.height;
        for (int r = 0; r < font.height; ++r) {
            if (l[r]) {
                EXPECT_TRUE(l[r] & font.leftmost) << "'L' row " << r;
            }
        }
    }
}

TEST(FontGenerator, RefusesMalformedDrawings) {
    const std::string header = "width 6\nheight 2\nfirst 32\n";
    const struct {
        const char* what;
        std::string drawing;
        const char* message;
    } cases[] = {
        {"too few rows", header + "char 0x41 'A'\n.##...\nchar 0x42 'B'\n##....\n##....\n", "has 1 rows, expected 2"},
        {"too many rows", header + "char 0x41\n.##...\n#..#..\n#..#..\n", "more than 2 rows"},
        {"row too wide", header + "char 0x41\n.##....\n#..#..\n", "7 pixels wide, expected 6"},
        {"duplicate code", header + "char 65\n.##...\n#..#..\nchar 0x41\n.##...\n#..#..\n", "drawn twice"},
        {"code out of range", header + "char 0x100\n.##...\n#..#..\n", "out of range"},
        {"quote of another code", header + "char 0x41 'B'\n.##...\n#..#..\n", "is not code"},
    };
    support::ScratchDir dir(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("bad.txt", c.drawing);
        support::RunOptions options;
        options.program = std::string(TOLVAR_BUILD_DIR) + "/fontgen";
        options.args = {"fnt", dir.file("bad.txt"), dir.file("out.fnt")};
        auto r = support::run(options);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("bad.txt:"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("out.fnt"));
    }
}

}  // namespace
