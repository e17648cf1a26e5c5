// Palette files read and written in every format, and tolvar-palette's one palette for many
// sheets: exact where the colours fit, within the free entries where they do not.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "palette/palette.h"
#include "support/formats.h"
#include "support/pillow.h"
#include "support/run.h"

namespace {

palette::Palette some_palette(int count) {
    palette::Palette p;
    p.count = count;
    for (int i = 0; i < 3 * count; ++i)
        p.rgb[i] = static_cast<uint8_t>((i * 29 + 5) % 64);
    return p;
}

TEST(PaletteFiles, EachFormatIsReadBackAsItWasWritten) {
    const struct {
        const char* name;
        palette::Format format;
    } cases[] = {{"game.pal", palette::Format::raw},
                 {"game.jasc.pal", palette::Format::jasc},
                 {"game.gpl", palette::Format::gimp},
                 {"game.HEX", palette::Format::hex}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(palette::format_for_name(c.name), c.format);
        for (int count : {256, 16, 1}) {
            const palette::Palette written = some_palette(count);
            palette::Palette read;
            std::string problem;
            ASSERT_TRUE(palette::parse_palette(c.name, palette::palette_bytes(c.format, written), read, problem))
                << problem;
            // The 768 bytes hold every entry; the text formats the ones the palette has.
            EXPECT_EQ(read.count, c.format == palette::Format::raw ? 256 : count);
            EXPECT_EQ(std::vector<uint8_t>(read.rgb, read.rgb + 3 * count),
                      std::vector<uint8_t>(written.rgb, written.rgb + 3 * count));
        }
    }
}

TEST(PaletteFiles, DamagedOnesAreToldAndOthersAreNone) {
    const struct {
        const char* name;
        std::string bytes;
        std::string problem;  // empty: not a palette file at all
    } cases[] = {
        {"a.pal", "JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n", "of 3 colours, but it holds fewer"},
        {"a.pal", "JASC-PAL\n0200\n1\n1 2 3\n", "its second line is not 0100"},
        {"a.pal", "JASC-PAL\n0100\n1\n1 2 300\n", "line 4 is not 'red green blue'"},
        {"a.gpl", "GIMP Palette\nName: x\n# c\n1 2\n", "line 4 is not 'red green blue [name]'"},
        {"a.gpl", "GIMP Palette\n", "without a colour"},
        {"a.hex", "ff00ff\nnothex\n", "line 2 is not one RRGGBB colour"},
        {"a.hex", "", "without a colour"},
        {"a.pal", std::string(768, '\x40'), ""},  // values past 6 bits
        {"a.pal", std::string(767, '\x01'), ""},
        {"a.txt", "ff00ff\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        palette::Palette p;
        std::string problem;
        EXPECT_FALSE(palette::parse_palette(c.name, c.bytes, p, problem));
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
}

// Through the programs: what --palette writes in each format, --palette-from and tolvar-sheet -p
// read; a short palette's missing entries match no colour.
TEST(PaletteFiles, WhatTheCutterWritesItAndTheSheetRead) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    ASSERT_EQ(support::python(dir.path(),
                              "from PIL import Image\n"
                              "p = Image.new('P', (8, 1))\n"
                              "p.putpalette([v for i in range(8) for v in (i * 32, 255 - i * 32, 100)])\n"
                              "p.putdata(list(range(8)))\n"
                              "p.save('sheet.png')\n"
                              "Image.new('RGB', (4, 1), (0, 0, 0)).save('black.png')\n")
                  .status,
              0);
    for (const char* name : {"p.pal", "p.jasc.pal", "p.gpl", "p.hex"}) {
        SCOPED_TRACE(name);
        support::RunResult r = support::run_in(dir, TOLVAR_CUT_BIN, {"sheet.png", "--palette", name, "--force"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string sprite = dir.read("PBM001.PBM");
        r = support::run_in(dir, TOLVAR_SHEET_BIN, {"-p", name, "-o", "s.png", "PBM001.PBM"});
        EXPECT_EQ(r.status, 0) << r.err;
        const support::PillowPng png = support::pillow_decode(dir.file("s.png"));
        ASSERT_EQ(png.palette.size(), 768u);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(png.palette[static_cast<size_t>(3 * i + 2)], (25 * 255 + 31) / 63) << i;  // 100 >> 2, widened
    }
    // The PNG's palette of 8 entries: black is none of them, though the pad after them is zeros.
    const support::RunResult r = support::run_in(dir, TOLVAR_CUT_BIN, {"black.png", "--palette-from", "sheet.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the pixel at 0,0 has the colour #000000, which the palette given by --palette-from lacks"),
              std::string::npos)
        << r.err;
}

// A palette is read from a picture as far as its palette and no further: where the pixels are
// damaged beyond reading, the palette still comes, though the picture can't be cut.
TEST(PaletteFiles, APictureWhosePixelsAreDamagedStillGivesItsPalette) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    const std::vector<uint8_t> palette = formats::distinct_palette();
    const std::vector<uint8_t> pixels = formats::pattern_pixels(64, 32);
    // A GIF that stops in its image descriptor (read on, it gives a picture of no palette), an IFF
    // whose BODY ends inside a literal run, and a PNG whose image data fails its checksum (read
    // on, both are refused).
    const std::string gif = formats::standard_gif(64, 32, palette, pixels);
    dir.write("bad.gif", gif.substr(0, 13 + 768 + 5));
    const std::string lbm = formats::standard_lbm(64, 32, palette, pixels);
    dir.write("bad.lbm", lbm.substr(0, lbm.size() - 40));
    std::string png_palette;
    for (const uint8_t v : palette)
        png_palette += std::to_string(v << 2) + ",";
    ASSERT_EQ(support::python(dir.path(),
                              "from PIL import Image\n"
                              "p = Image.new('P', (64, 32))\n"
                              "p.putpalette([" +
                                  png_palette +
                                  "])\n"
                                  "p.putdata([(x * 7 + y * 3) % 256 for y in range(32) for x in range(64)])\n"
                                  "p.save('good.png')\n"
                                  "b = bytearray(open('good.png', 'rb').read())\n"
                                  "at = b.index(b'IDAT') + 20\n"
                                  "b[at] ^= 0xff\n"
                                  "open('bad.png', 'wb').write(bytes(b))\n")
                  .status,
              0);
    dir.write("PBM001.PBM", std::string("\x01\x01\x00\x01\x02\x03", 6));
    for (const char* name : {"bad.gif", "bad.lbm", "bad.png"}) {
        SCOPED_TRACE(name);
        support::RunResult r = support::run_in(dir, TOLVAR_CUT_BIN, {name, "--palette", "whole-read.pal", "--force"});
        if (std::string(name) == "bad.gif")
            EXPECT_EQ(dir.read("whole-read.pal"), std::string(768, '\0'));
        else
            EXPECT_EQ(r.status, 1) << "the pixels can't be read";
        r = support::run_in(dir, TOLVAR_SHEET_BIN, {"-p", name, "-o", "s.png", "PBM001.PBM"});
        ASSERT_EQ(r.status, 0) << r.err;
        const support::PillowPng png = support::pillow_decode(dir.file("s.png"));
        ASSERT_EQ(png.palette.size(), 768u);
        for (size_t i = 0; i < 768; ++i)
            ASSERT_EQ(png.palette[i], (palette[i] * 255 + 31) / 63) << i;
    }
}

// Three sheets, each with a palette of its own: one palette holds all their colours, and each
// sheet cut through it is exact and lays out in its own colours again.
TEST(PaletteTool, SheetsWhoseColoursFitGiveExactCutsInTheirTrueColours) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    ASSERT_EQ(support::python(dir.path(),
                              "from PIL import Image\n"
                              "for n, base in (('a', 3), ('b', 100), ('c', 200)):\n"
                              "    p = Image.new('P', (32, 16))\n"
                              "    p.putpalette([(base + i * v) % 256 for i in range(256) for v in (3, 5, 7)])\n"
                              "    p.putdata([(x // 2 + y * 3) % 60 for y in range(16) for x in range(32)])\n"
                              "    p.save(n + '.png')\n")
                  .status,
              0);
    support::RunResult r = support::run_in(dir, TOLVAR_PALETTE_BIN, {"a.png", "b.png", "c.png", "-o", "game.pal"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("game.pal: "), std::string::npos);
    EXPECT_NE(r.out.find("from 3 sheets, each exact"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    for (const char* sheet : {"a", "b", "c"}) {
        SCOPED_TRACE(sheet);
        r = support::run_in(
            dir, TOLVAR_CUT_BIN,
            {std::string(sheet) + ".png", "--remap", "game.pal", "--name", std::string(sheet) + ".PBM"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("; remapped: 0 of 512 pixels not exact"), std::string::npos) << r.out;
        r = support::run_in(dir, TOLVAR_SHEET_BIN,
                            {"-p", "game.pal", "-o", std::string(sheet) + "-again.png", std::string(sheet) + ".PBM"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Every pixel in the colour the sheet had, as the VGA shows it.
        r = support::python(dir.path(), std::string(TOLVAR_SOURCE_DIR) + "/tests/palette/same_colours.py",
                            {std::string(sheet) + ".png", std::string(sheet) + "-again.png"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0\n") << "pixels not in their colour";
    }
}

// More colours than entries: they are merged into the free ones, never the reserved or the
// transparent one, and a cut through the palette is no further from them than was said.
TEST(PaletteTool, ColoursThatDoNotFitAreMergedIntoTheFreeEntries) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    ASSERT_EQ(support::python(dir.path(),
                              "from PIL import Image\n"
                              "im = Image.new('RGB', (64, 32))\n"
                              "im.putdata([(x * 4, y * 8, (x * y) % 256) for y in range(32) for x in range(64)])\n"
                              "im.save('many.png')\n")
                  .status,
              0);
    support::RunResult r =
        support::run_in(dir, TOLVAR_PALETTE_BIN, {"many.png", "-o", "game.hex", "--reserve", "1-15,250-255"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch said;
    ASSERT_TRUE(
        std::regex_search(r.err, said, std::regex("for 234 entries: [0-9,]+ merged, the largest \u0394E ([0-9.]+)\n")))
        << r.err;
    const double largest = std::stod(said[1]);
    // Entries 0 (transparent) and the reserved ones hold no colour.
    std::istringstream lines(dir.read("game.hex"));
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line);
    ASSERT_EQ(entries.size(), 256u);
    for (int i : {0, 1, 15, 250, 255})
        EXPECT_EQ(entries[static_cast<size_t>(i)], "000000") << i;
    r = support::run_in(dir, TOLVAR_CUT_BIN, {"many.png", "--remap", "game.hex", "--reserve", "1-15,250-255"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::smatch cut;
    ASSERT_TRUE(std::regex_search(r.out, cut, std::regex("largest \u0394E ([0-9.]+) at"))) << r.out;
    EXPECT_LE(std::stod(cut[1]), largest + 0.05);
    // --exact makes the merge a failure.
    r = support::run_in(dir, TOLVAR_PALETTE_BIN, {"many.png", "-o", "exact.hex", "--exact"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("; --exact: nothing written"), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("exact.hex"));
}

// The base palette's reserved entries stay, and a sheet's colour found there takes no free entry.
TEST(PaletteTool, TheBaseKeepsItsReservedEntries) {
    REQUIRE_PILLOW();
    support::ScratchDir dir(false);
    std::string base;
    for (int i = 0; i < 16; ++i)
        base += i < 8 ? "c0c0c0\n" : "404040\n";
    base[0] = 'f', base[1] = 'c';  // entry 0, the transparent one: kept too
    dir.write("base.hex", base);
    ASSERT_EQ(support::python(dir.path(),
                              "from PIL import Image\n"
                              "im = Image.new('RGB', (4, 1))\n"
                              "im.putdata([(192, 192, 192), (10, 20, 30), (64, 64, 64), (10, 20, 30)])\n"
                              "im.save('s.png')\n")
                  .status,
              0);
    support::RunResult r =
        support::run_in(dir, TOLVAR_PALETTE_BIN, {"s.png", "-o", "g.hex", "--base", "base.hex", "--reserve", "1-15"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("g.hex: 3 colours from 1 sheet, 2 of them in base.hex, each exact"), std::string::npos)
        << r.out;
    std::istringstream lines(dir.read("g.hex"));
    std::vector<std::string> entries;
    for (std::string line; std::getline(lines, line);)
        entries.push_back(line);
    ASSERT_EQ(entries.size(), 256u);
    // Each as the VGA shows it: shifted right by 2, widened back.
    EXPECT_EQ(entries[0], "ffc2c2");
    for (int i = 1; i < 16; ++i)
        EXPECT_EQ(entries[static_cast<size_t>(i)], i < 8 ? "c2c2c2" : "414141") << i;
    EXPECT_EQ(entries[16], "08141c");
    EXPECT_EQ(entries[17], "000000");
}

TEST(PaletteTool, UsageErrorsWriteNothing) {
    support::ScratchDir dir(false);
    dir.write("s.pix", "");
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"-o", "p.pal"}, "no SHEET given"},
        {{"s.pix"}, "no palette to write: give -o FILE"},
        {{"s.pix", "-o", "s.pix"}, "s.pix is s.pix, which is read"},
        {{"s.pix", "-o", "p.pal", "--colors", "0"}, "--colors wants a whole number from 1 to 256"},
        {{"s.pix", "-o", "p.pal", "--reserve", "1-300"}, "--reserve: '1-300' is no index"},
        {{"s.pix", "-o", "p.pal", "--bogus"}, "unknown option '--bogus'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const support::RunResult r = support::run_in(dir, TOLVAR_PALETTE_BIN, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(dir.exists("p.pal"));
    }
}

}  // namespace
