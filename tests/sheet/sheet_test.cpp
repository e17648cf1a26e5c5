// tolvar-sheet, the real binary: sprites grabbed by the real grabber come out, read back by an
// independent PNG reader (Pillow), as the picture's pixels in the picture's palette; bad sprites
// are skipped, and what can't be written leaves nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/vga.h"
#include "support/formats.h"
#include "support/pillow.h"
#include "support/require.h"
#include "support/run.h"
#include "support/sprites.h"

namespace {

support::RunResult sheet(const support::ScratchDir& dir, std::vector<std::string> args) {
    return support::run_in(dir, TOLVAR_SHEET_BIN, std::move(args), 20000);
}

using support::sprite_file;

const std::string kNoPicture =
    "tolvar-sheet: no picture given: the VGA default palette is used; -p PICTURE gives the sprites' own colours\n";

// A sprite file is two header bytes followed by one byte a pixel, so 4 x 1 makes 6 bytes. The
// header counts the width in fours, 5 meaning 20, which is why the widths used here are multiples
// of 4 and the largest sprite is 255 * 4 = 1020 by 255.
std::string plain_sprite(int w, int h, int colour) {
    return sprite_file(w, h, [&](int, int) { return colour; });
}

// ---- The round trip -----------------------------------------------------------------------------

constexpr int kPicW = 320, kPicH = 200;

// The picture's palette has bits 6 and 7 set in some bytes, which the DAC drops.
std::vector<uint8_t> picture_palette() {
    std::vector<uint8_t> p = formats::distinct_palette();
    // Each fifth byte gets bit 6, and at even indices bit 7 too: byte 0 gains 0xC0, byte 5 gains
    // 0x40. The colours expected later don't change, since RoundTrip takes each byte modulo 64.
    for (size_t i = 0; i < p.size(); i += 5)
        p[i] |= (i % 2 ? 0x40 : 0xC0);
    return p;
}

struct Grab {
    int x, y, w, h;
};

// Where the script below leaves each sprite.
const std::vector<Grab> kGrabs = {{150, 85, 20, 30}, {190, 105, 20, 30}, {190, 105, 24, 31}, {0, 0, 24, 31}};

// The steps lead to the rectangles in kGrabs. From (150, 85) the move of 40 and 20 gives (190,
// 105); the resize adds one step of 4 across and one line down, 20 x 30 to 24 x 31; and the move
// of -400 each way stops at (0, 0), so the last grab still lies inside the picture.
const char* kScript =
    "text S\nkey 32\n"                          // at the start, 20 x 30
    "move 40 20\ntext S\nkey 32\n"              // moved
    "text R\next 77\next 80\ntext R\nkey 32\n"  // resized to 24 x 31
    "text S\nkey 32\n"
    "move -400 -400\ntext S\nkey 32\n"  // the top left corner
    "key 27\n";

// The sheet as it must be: the picture under each grab, laid out `columns` to a row in cells of
// the largest size with a gap of one, every pixel `scale` times; returns width and height too.
std::vector<uint8_t> expected_sheet(const std::vector<Grab>& grabs, const std::vector<uint8_t>& picture, int columns,
                                    int scale, int& width, int& height) {
    int cw = 0, ch = 0;
    for (const Grab& g : grabs)
        cw = std::max(cw, g.w), ch = std::max(ch, g.h);
    // Rounds up, so a part-filled last row counts: 4 sprites in 3 columns give (4 + 2) / 3 = 2
    // rows.
    const int rows = (static_cast<int>(grabs.size()) + columns - 1) / columns;
    // The gap after the last column and the last row is left off. For the four grabs in 3 columns
    // at scale 3 the width is 3 * (3 * 25 - 1) = 222 and the height 3 * (2 * 32 - 1) = 189.
    width = scale * (columns * (cw + 1) - 1);
    height = scale * (rows * (ch + 1) - 1);
    // Colour 0 fills whatever no sprite covers: the gaps, the rest of a cell around a smaller
    // sprite and the empty cells of the last row.
    std::vector<uint8_t> out(static_cast<size_t>(width) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int sx = x / scale, sy = y / scale;
            // With cells of 24 + 1 across, sx 30 is in cell 30 / 25 = 1 at pixel 30 % 25 = 5. A
            // remainder of 24 is the gap, which the width test below drops because no sprite is
            // wider than the cell.
            const size_t index = static_cast<size_t>(sy / (ch + 1)) * columns + sx / (cw + 1);
            const int ix = sx % (cw + 1), iy = sy % (ch + 1);
            if (index >= grabs.size()) continue;
            const Grab& g = grabs[index];
            if (ix < g.w && iy < g.h) out[static_cast<size_t>(y) * width + x] = picture[(g.y + iy) * kPicW + g.x + ix];
        }
    return out;
}

void expect_png(const support::PillowPng& png, const std::vector<uint8_t>& pixels, int width, int height,
                const std::vector<int>& palette, bool transparent, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(png.format + " " + png.mode, "PNG P");
    ASSERT_EQ(png.width, width);
    ASSERT_EQ(png.height, height);
    ASSERT_EQ(png.pixels.size(), pixels.size());
    // Counts the differences and reports them once; an expectation per pixel could print tens of
    // thousands of failures for one bad sheet.
    long wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        wrong += png.pixels[i] != pixels[i];
    EXPECT_EQ(wrong, 0) << "pixels differ";
    EXPECT_EQ(png.palette, palette);
    EXPECT_EQ(png.clear, transparent ? std::vector<int>{0} : std::vector<int>{});
}

// Makes real input for the tests: SetUp writes a PIX picture and a key script, lets the grabber
// cut four sprites from the picture, and works out the palette the PNGs must have. Since the
// expected sheets are built from the picture itself, a test compares the program's output with
// pixels the program had no part in making.
class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_PILLOW();
        picture = formats::pattern_pixels(kPicW, kPicH);
        dir.write("pic.pix", formats::standard_pix(kPicW, kPicH, picture_palette(), picture));
        dir.write("steps.txt", kScript);
        support::RunOptions o = support::scripted_grab(dir);
        o.timeout_ms = 20000;
        const support::RunResult r = support::run(o);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (int n = 1; n <= 4; ++n)
            ASSERT_TRUE(dir.exists("PBM00" + std::to_string(n) + ".PBM"));
        // Four grabs and no more: a fifth file would be picked up by the numbered run and change
        // the sheet.
        ASSERT_FALSE(dir.exists("PBM005.PBM"));
        // The DAC keeps six bits, so the top two are dropped and the rest is spread over 0 to 255,
        // with 31 added to round: 32 gives (8160 + 31) / 63 = 130, and 63 gives 255.
        for (uint8_t v : picture_palette())
            widened.push_back((v % 64 * 255 + 31) / 63);
    }

    support::ScratchDir dir;
    std::vector<uint8_t> picture;
    std::vector<int> widened;
};

TEST_F(RoundTrip, SheetHoldsThePictureUnderEachGrabInThePicturesPalette) {
    const support::RunResult r = sheet(dir, {"-p", "pic.pix"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "PBM001.PBM 20x30\nPBM002.PBM 20x30\nPBM003.PBM 24x31\nPBM004.PBM 24x31\n");
    EXPECT_EQ(r.err, "");
    int w, h;
    // 25 cells of 24 + 1 fit in 640 pixels: all four go on one row.
    const std::vector<uint8_t> want = expected_sheet(kGrabs, picture, 4, 1, w, h);
    expect_png(support::pillow_decode(dir.file("sheet.png")), want, w, h, widened, false, "sheet.png");
    EXPECT_FALSE(dir.exists("PBM001.png"));
}

TEST_F(RoundTrip, ScaledSheetAndEachSpriteOnItsOwnWithColourZeroClear) {
    const support::RunResult r = sheet(dir, {"-p", "pic.pix", "-o", "big.png", "-s", "3", "-c", "3", "-t", "-e"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int w, h;
    const std::vector<uint8_t> want = expected_sheet(kGrabs, picture, 3, 3, w, h);
    expect_png(support::pillow_decode(dir.file("big.png")), want, w, h, widened, true, "big.png");
    EXPECT_FALSE(dir.exists("sheet.png"));
    for (size_t i = 0; i < kGrabs.size(); ++i) {
        const std::string name = "PBM00" + std::to_string(i + 1) + ".png";
        // A list of one in a single column has no gap, so the result is the sprite itself scaled,
        // 60 x 90 for the first.
        const std::vector<uint8_t> own = expected_sheet({kGrabs[i]}, picture, 1, 3, w, h);
        expect_png(support::pillow_decode(dir.file(name)), own, w, h, widened, true, name);
    }
}

TEST_F(RoundTrip, OwnFilesAtScaleOneAreTheSpritesThemselves) {
    const support::RunResult r = sheet(dir, {"-p", "pic.pix", "-e", "PBM003.PBM", "PBM001.PBM"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PBM003.PBM 24x31\nPBM001.PBM 20x30\n");
    int w, h;
    for (int n : {1, 3}) {
        const std::vector<uint8_t> own = expected_sheet({kGrabs[n - 1]}, picture, 1, 1, w, h);
        expect_png(support::pillow_decode(dir.file("PBM00" + std::to_string(n) + ".png")), own, w, h, widened, false,
                   "own");
    }
    EXPECT_FALSE(dir.exists("PBM002.png"));
    // The sheet follows the order given.
    const std::vector<uint8_t> want = expected_sheet({kGrabs[2], kGrabs[0]}, picture, 2, 1, w, h);
    expect_png(support::pillow_decode(dir.file("sheet.png")), want, w, h, widened, false, "sheet.png");
}

// ---- Palettes and layout ------------------------------------------------------------------------

// Without a picture, the colours are those the VGA shows after a mode 13h set.
TEST(Sheet, DefaultPaletteIsTheOneModeThirteenLoads) {
    REQUIRE_PILLOW();
    support::ScratchDir dir;
    dir.write("PBM001.PBM", plain_sprite(4, 1, 9));
    ASSERT_EQ(sheet(dir, {}).status, 0);
    const support::PillowPng png = support::pillow_decode(dir.file("sheet.png"));

    // The expected colours come from the emulated adapter after a BIOS mode set, its 768 six-bit
    // DAC bytes widened to eight, so the sheet's default palette can't drift from what that
    // adapter shows.
    pc::vga::power_on();
    BiosRegs regs;
    regs.ax = 0x0013;
    int10(regs);
    std::vector<int> shown;
    for (int i = 0; i < 768; ++i)
        shown.push_back(pc::vga::widen(pc::vga::test::dac()[i]));
    EXPECT_EQ(png.palette, shown);
    // The text colours as every VGA has them: light blue, yellow, white.
    EXPECT_EQ(std::vector<int>(png.palette.begin() + 27, png.palette.begin() + 30), (std::vector<int>{85, 85, 255}));
    EXPECT_EQ(std::vector<int>(png.palette.begin() + 42, png.palette.begin() + 48),
              (std::vector<int>{255, 255, 85, 255, 255, 255}));
}

// The GIF reader reports on standard output as it goes; the sheet says nothing of it when the
// picture is read, and the temporary file it goes through is gone.
TEST(Sheet, GifPaletteIsReadQuietly) {
    REQUIRE_PILLOW();
    support::ScratchDir dir;
    std::string ppm = "P6\n16 16\n255\n";
    // One pixel for each of the 256 values, all different in red, so the encoder has to make a
    // full table of 256 colours.
    for (int i = 0; i < 256; ++i)
        ppm += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i * 3)};
    dir.write("in.ppm", ppm);
    support::RunOptions encode;
    encode.program = "/usr/bin/pamtogif";
    encode.args = {dir.file("in.ppm")};
    const std::string gif = support::run(encode).out;
    ASSERT_EQ(gif.substr(0, 6), "GIF87a");
    // Byte 10 holds the table's flag in bit 7 and its size in the low three bits: 7 means 2^(7+1)
    // = 256 colours. A smaller table would end before the 768 bytes read below.
    ASSERT_EQ(static_cast<uint8_t>(gif[10]) & 0x87, 0x87);  // a global table of 256 colours
    dir.write("pic.gif", gif);
    dir.write("PBM001.PBM", plain_sprite(8, 2, 200));

    const support::RunResult r = sheet(dir, {"-p", "pic.gif"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "PBM001.PBM 8x2\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(dir.exists("temp.pix"));
    std::vector<int> want;
    // The table starts at byte 13, after the 6-byte signature and the 7-byte screen descriptor.
    // Each value loses its low two bits before being widened, as the picture's colours pass
    // through six bits on the way to the sheet.
    for (int i = 0; i < 768; ++i)
        want.push_back(pc::vga::widen(static_cast<uint8_t>(gif[13 + i]) >> 2));
    EXPECT_EQ(support::pillow_decode(dir.file("sheet.png")).palette, want);
}

TEST(Sheet, ColumnsFitSixHundredFortyPixelsAndCellsTakeTheLargestSides) {
    REQUIRE_PILLOW();
    struct Case {
        const char* what;
        int count, w, h;
        std::vector<std::string> options;
        int width, height;
    };
    // Without -c, as many columns are taken as fit in 640 pixels after scaling, but at least one
    // and no more than there are sprites. For cells 20 wide, 30 * 21 - 1 = 629 fits and 31 * 21 -
    // 1 = 650 does not; at scale 2, 15 columns make 2 * 314 = 628 and 16 would make 670.
    const Case cases[] = {
        {"30 cells of 20 + 1 fit exactly", 30, 20, 1, {}, 629, 1},
        {"the 31st starts a second row", 31, 20, 1, {}, 629, 3},
        {"scale 2 halves the columns", 30, 20, 1, {"-s", "2"}, 2 * (15 * 21 - 1), 2 * 3},
        {"a cell wider than the limit still gets one column", 2, 100, 100, {"-s", "16"}, 1600, 16 * 201},
        {"columns given", 10, 4, 2, {"-c", "4"}, 4 * 5 - 1, 3 * 3 - 1},
        {"more columns than sprites", 3, 4, 2, {"-c", "50"}, 3 * 5 - 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir;
        std::vector<std::string> args = c.options;
        for (int i = 0; i < c.count; ++i) {
            const std::string name = "s" + std::to_string(i) + ".PBM";
            dir.write(name, plain_sprite(c.w, c.h, i + 1));
            args.push_back(name);
        }
        const support::RunResult r = sheet(dir, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const support::PillowPng png = support::pillow_decode(dir.file("sheet.png"));
        EXPECT_EQ(png.width, c.width);
        EXPECT_EQ(png.height, c.height);
    }

    // A wide sprite and a tall one: cells of 40 x 50, each sprite at its cell's top left.
    support::ScratchDir dir;
    dir.write("tall.PBM", plain_sprite(8, 50, 5));
    dir.write("wide.PBM", plain_sprite(40, 3, 6));
    ASSERT_EQ(sheet(dir, {"tall.PBM", "wide.PBM"}).status, 0);
    const support::PillowPng png = support::pillow_decode(dir.file("sheet.png"));
    ASSERT_EQ(png.width, 81);
    ASSERT_EQ(png.height, 50);
    // The two cells start at x 0 and 41. (7, 49) is the last pixel of the tall sprite and (80, 2)
    // the last of the wide one; the neighbours at x 8 and y 3 are inside the cells but outside the
    // sprites, so they are colour 0.
    EXPECT_EQ(png.at(7, 49), 5);
    EXPECT_EQ(png.at(8, 0), 0);
    EXPECT_EQ(png.at(40, 0), 0);  // the gap
    EXPECT_EQ(png.at(41, 0), 6);
    EXPECT_EQ(png.at(80, 2), 6);
    EXPECT_EQ(png.at(80, 3), 0);
}

// ---- Bad input ----------------------------------------------------------------------------------

struct BadCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>>
        files;  // name, bytes ("/" a directory, "|" a pipe, "@x" a link to x)
    std::vector<std::string> args;
    // 0 when all went well, 1 when the sheet was written but a sprite or an own file had to be
    // left out, 2 when no sheet was written.
    int status;
    std::string out;
    std::vector<std::string> err;      // each must appear, in this order
    std::vector<std::string> written;  // files that must exist afterwards beside the inputs
};

// Sorted because a directory is read in no fixed order, and the tests compare whole lists. Names
// in subdirectories are not included.
std::vector<std::string> listing(const support::ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Sheet, BadInputIsNamedAndSkippedAndNothingPartialIsLeft) {
    const std::string good = plain_sprite(4, 1, 7);
    const std::string largest = plain_sprite(100, 100, 3);
    const std::string beyond_the_grabber = plain_sprite(104, 100, 3);  // 10400 pixel bytes
    // At scale 16, 110 sprites of 100 x 100 would make a sheet of some 290 million pixels.
    std::vector<std::pair<std::string, std::string>> many;
    // One 100-pixel cell is 1600 pixels wide at this scale, so the sprites go in a single column:
    // 16 * (110 * 101 - 1) = 177744 pixels high, the size the message must give.
    std::vector<std::string> huge = {"-s", "16"};
    for (int i = 0; i < 110; ++i) {
        many.emplace_back("s" + std::to_string(i) + ".PBM", largest);
        huge.push_back(many.back().first);
    }
    // 62 sprites of 1020 x 9 in one row at scale 16: wider than libpng writes, though well within
    // the pixels a sheet may have.
    std::vector<std::pair<std::string, std::string>> wide;
    // The width is 16 * (62 * 1021 - 1) = 1012816, above the 1000000 columns libpng accepts by
    // default, while 144 lines keep the total near 146 million pixels.
    std::vector<std::string> too_wide = {"-s", "16", "-c", "62"};
    for (int i = 0; i < 62; ++i) {
        wide.emplace_back("w" + std::to_string(i) + ".PBM", plain_sprite(1020, 9, 4));
        too_wide.push_back(wide.back().first);
    }
    // A PCX header holds the last column and line, not the size, so 15 and 9 describe the 16 x 10
    // pixels that follow.
    const std::string picture = formats::pcx_header(15, 9) +
                                formats::pcx_rows(formats::pattern_pixels(16, 10), 16, 10, 16) +
                                formats::palette_tail(formats::distinct_palette());
    // The cases cover damaged and unreadable sprites, how the numbered run starts and stops,
    // pictures that don't load, outputs that would overwrite an input or the sheet, sizes beyond
    // the limits and wrong options. A damaged sprite still counts as an input that no output may
    // replace, and so does a picture reached through a link. Headers with a zero byte are built
    // with an explicit length, as a plain literal would end at the zero. Where an own file is
    // refused, the sheet is still written.
    const BadCase cases[] = {
        {"an empty file",
         {{"PBM001.PBM", ""}, {"PBM002.PBM", good}},
         {},
         1,
         "PBM002.PBM 4x1\n",
         {"PBM001.PBM: shorter than 2 bytes"},
         {"sheet.png"}},
        {"one byte",
         {{"PBM001.PBM", "\x01"}, {"PBM002.PBM", good}},
         {},
         1,
         "PBM002.PBM 4x1\n",
         {"PBM001.PBM: shorter than 2 bytes"},
         {"sheet.png"}},
        {"more than the grabber's 10000 pixel bytes are a sprite too",
         {{"a.PBM", beyond_the_grabber + "x"}, {"b.PBM", good}},
         {"a.PBM", "b.PBM"},
         0,
         "a.PBM 104x100\nb.PBM 4x1\n",
         {kNoPicture},
         {"sheet.png"}},
        {"the largest sprite the header holds",
         {{"a.PBM", plain_sprite(1020, 255, 3)}},
         {"a.PBM"},
         0,
         "a.PBM 1020x255\n",
         {kNoPicture},
         {"sheet.png"}},
        {"10000 pixel bytes are a sprite",
         {{"a.PBM", largest}},
         {"a.PBM"},
         0,
         "a.PBM 100x100\n",
         {kNoPicture},
         {"sheet.png"}},
        {"width 0",
         {{"a.PBM", std::string("\0\x05", 2)}, {"b.PBM", good}},
         {"a.PBM", "b.PBM"},
         1,
         "b.PBM 4x1\n",
         {"a.PBM: its header says 0x5 pixels, an empty sprite"},
         {"sheet.png"}},
        {"height 0",
         {{"a.PBM", std::string("\x05\0", 2)}, {"b.PBM", good}},
         {"a.PBM", "b.PBM"},
         1,
         "b.PBM 4x1\n",
         {"a.PBM: its header says 20x0 pixels, an empty sprite"},
         {"sheet.png"}},
        {"shorter than its header says",
         {{"a.PBM", good.substr(0, 5)}, {"b.PBM", good}},
         {"a.PBM", "b.PBM"},
         1,
         "b.PBM 4x1\n",
         {"a.PBM: it is 5 bytes long, its header says 6"},
         {"sheet.png"}},
        {"missing",
         {{"b.PBM", good}},
         {"a.PBM", "b.PBM"},
         1,
         "b.PBM 4x1\n",
         {"a.PBM: No such file or directory; skipped"},
         {"sheet.png"}},
        {"a directory",
         {{"a.PBM", "/"}, {"b.PBM", good}},
         {"a.PBM", "b.PBM"},
         1,
         "b.PBM 4x1\n",
         {"a.PBM: not a plain file; skipped"},
         {"sheet.png"}},
        {"a named pipe is not waited for",
         {{"a.PBM", "|"}, {"b.PBM", good}},
         {"a.PBM", "b.PBM"},
         1,
         "b.PBM 4x1\n",
         {"a.PBM: not a plain file; skipped"},
         {"sheet.png"}},
        {"the run stops at the first gap",
         {{"PBM001.PBM", good}, {"PBM003.PBM", good}},
         {},
         0,
         "PBM001.PBM 4x1\n",
         {kNoPicture},
         {"sheet.png"}},
        {"no sprite in the directory", {}, {}, 2, "", {"no sprite found"}, {}},
        {"the run starts at PBM001.PBM", {{"PBM002.PBM", good}}, {}, 2, "", {"no sprite found"}, {}},
        {"every sprite given is bad",
         {{"a.PBM", "\x01"}},
         {"a.PBM", "b.PBM"},
         2,
         "",
         {"a.PBM: shorter", "b.PBM: No such file", "no sprite found"},
         {}},
        {"a picture that isn't there",
         {{"PBM001.PBM", good}},
         {"-p", "nothere.pix"},
         2,
         "",
         {"Picture not found!!!", "nothere.pix: the picture can't be read"},
         {}},
        {"a PIX file that isn't one",
         {{"PBM001.PBM", good}, {"bad.pix", "PY"}},
         {"-p", "bad.pix"},
         2,
         "",
         {"Invalid file...", "bad.pix: the picture can't be read"},
         {}},
        {"an IFF file that isn't one",
         {{"PBM001.PBM", good}, {"bad.lbm", "FORN0000PBM "}},
         {"-p", "bad.lbm"},
         2,
         "",
         {"Error: Invalid form!", "Unable to load BAD.LBM", "the picture can't be read"},
         {}},
        {"a picture of no known type",
         {{"PBM001.PBM", good}, {"pic.jpg", "x"}},
         {"-p", "pic.jpg"},
         2,
         "",
         {"Not a valid file type", "the picture can't be read"},
         {}},
        {"an empty picture name", {{"PBM001.PBM", good}}, {"-p", ""}, 2, "", {"Not a valid file type"}, {}},
        {"an output in a missing directory",
         {{"PBM001.PBM", good}},
         {"-o", "no/sheet.png"},
         2,
         "",
         {"no/sheet.png: can't be written: No such file or directory"},
         {}},
        {"an output name taken by a directory",
         {{"PBM001.PBM", good}, {"out.png", "/"}},
         {"-o", "out.png"},
         2,
         "",
         {"out.png: can't be written: Is a directory"},
         {}},
        {"an output that is a sprite",
         {{"PBM001.PBM", good}},
         {"-o", "PBM001.PBM"},
         2,
         "",
         {"PBM001.PBM: that is one of the sprite files"},
         {}},
        {"an output that is the picture",
         {{"PBM001.PBM", good}, {"pic.pcx", picture}},
         {"-p", "pic.pcx", "-o", "pic.pcx"},
         2,
         "",
         {"pic.pcx: that is the picture; nothing written"},
         {}},
        {"an output that is a sprite refused as damaged",
         {{"PBM001.PBM", good}, {"PBM002.PBM", "\x01"}},
         {"-o", "PBM002.PBM", "PBM001.PBM", "PBM002.PBM"},
         2,
         "",
         {"PBM002.PBM: shorter than 2 bytes", "PBM002.PBM: that is one of the sprite files; nothing written"},
         {}},
        {"an own file that would replace its sprite",
         {{"a.png", good}, {"b.PBM", good}},
         {"-e", "a.png", "b.PBM"},
         1,
         "a.png 4x1\nb.PBM 4x1\n",
         {"a.png: would replace one of the sprite files"},
         {"sheet.png", "b.png"}},
        {"an own file that would replace a sprite refused as damaged",
         {{"a.PBM", good}, {"a.png", "\x01"}},
         {"-e", "a.PBM", "a.png"},
         1,
         "a.PBM 4x1\n",
         {"a.png: shorter than 2 bytes", "a.png: would replace one of the sprite files; not written"},
         {"sheet.png"}},
        {"an own file that would replace the picture",
         {{"pic.PBM", good}, {"pic.pcx", picture}, {"pic.png", "@pic.pcx"}},
         {"-e", "-p", "pic.pcx", "pic.PBM"},
         1,
         "pic.PBM 4x1\n",
         {"pic.png: would replace the picture; not written"},
         {"sheet.png"}},
        {"an own file that would replace the sheet",
         {{"sheet.PBM", good}},
         {"-e", "sheet.PBM"},
         1,
         "sheet.PBM 4x1\n",
         {"sheet.png: would replace the sheet"},
         {"sheet.png"}},
        {"a sheet too large to be useful",
         many,
         huge,
         2,
         "",
         {"sheet.png: a sheet of 1600x177744 pixels is too large"},
         {}},
        {"a sheet wider than libpng writes",
         wide,
         too_wide,
         2,
         "",
         {"sheet.png: a sheet of 1012816x144 pixels is too large"},
         {}},
        {"scale 0", {{"PBM001.PBM", good}}, {"-s", "0"}, 2, "", {"-s wants a whole number from 1 to 16, not '0'"}, {}},
        {"scale 17", {{"PBM001.PBM", good}}, {"-s", "17"}, 2, "", {"-s wants a whole number from 1 to 16"}, {}},
        {"columns 0", {{"PBM001.PBM", good}}, {"-c", "0"}, 2, "", {"-c wants a whole number"}, {}},
        {"columns not a number", {{"PBM001.PBM", good}}, {"-c", "3x"}, 2, "", {"-c wants a whole number"}, {}},
        {"an unknown option", {{"PBM001.PBM", good}}, {"-x"}, 2, "", {"unknown option -x", "--help"}, {}},
        {"an option without its value", {{"PBM001.PBM", good}}, {"-o"}, 2, "", {"-o wants a value"}, {}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        support::ScratchDir dir(false);
        std::set<std::string> expected_files;
        for (const auto& [name, bytes] : c.files) {
            // An entry's bytes double as a marker for things other than plain files. Link targets
            // are relative, so they resolve inside this case's own directory. For an empty string
            // bytes[0] is a zero character, so an empty file falls through to the plain write.
            if (bytes == "/") {
                std::filesystem::create_directory(dir.file(name));
            } else if (bytes == "|") {
                ASSERT_EQ(mkfifo(dir.file(name).c_str(), 0644), 0);
            } else if (bytes[0] == '@') {
                std::filesystem::create_symlink(bytes.substr(1), dir.file(name));
            } else {
                dir.write(name, bytes);
            }
            expected_files.insert(name);
        }
        const support::RunResult r = sheet(dir, c.args);
        // Opening a named pipe to read would normally block until someone writes to it, so a run
        // that waits there shows up as a timeout.
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.out, c.out);
        size_t from = 0;
        // Each part is looked for after the end of the one before, so order counts. A part not
        // found leaves the starting point where it was, and the rest are still checked.
        for (const std::string& part : c.err) {
            const size_t at = r.err.find(part, from);
            EXPECT_NE(at, std::string::npos) << "'" << part << "' in:\n" << r.err;
            if (at != std::string::npos) from = at + part.size();
        }
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "");
        }
        // The inputs are as they were, and nothing else is there but the outputs asked for.
        for (const auto& [name, bytes] : c.files) {
            // For a link, its own target is checked: reading through it would not notice a link
            // replaced by a plain file with the same bytes. Pipes and directories have no bytes to
            // compare, and reading the pipe would wait.
            if (!bytes.empty() && bytes[0] == '@') {
                EXPECT_EQ(std::filesystem::read_symlink(dir.file(name)).string(), bytes.substr(1)) << name;
            } else if (bytes != "/" && bytes != "|") {
                EXPECT_EQ(dir.read(name), bytes) << name;
            }
        }
        for (const std::string& name : c.written)
            expected_files.insert(name);
        // Comparing the full set catches a leftover temporary file as well as an output that
        // should or should not be there; an output with an input's name counts once.
        const std::vector<std::string> there = listing(dir);
        EXPECT_EQ(std::set<std::string>(there.begin(), there.end()), expected_files);
    }
}

// A file system that takes only the first bytes of the sheet (here a file size limit): the sheet
// that was there stays as it was and no piece of the new one is left.
TEST(Sheet, SheetCutShortByTheFileSystemLeavesNothingBehind) {
    support::ScratchDir dir(false);
    // Uneven pixels, so that the four sprites at scale 4 don't compress to less than the limit
    // below and the write does run into it.
    for (int i = 0; i < 4; ++i)
        dir.write("s" + std::to_string(i) + ".PBM",
                  sprite_file(100, 100, [&](int x, int y) { return (x * 31 + y * 17 + i) % 256; }));
    dir.write("sheet.png", "the old sheet");
    support::RunOptions o;
    o.program = "/bin/sh";
    // Going over the limit raises SIGXFSZ, which would kill the program. The shell ignores it, an
    // ignored signal stays ignored across exec, and so the write fails with the "File too large"
    // error the test looks for.
    o.args = {"-c",
              std::string("trap '' XFSZ; ulimit -f 4; exec ") + TOLVAR_SHEET_BIN + " -s 4 s0.PBM s1.PBM s2.PBM s3.PBM"};
    o.cwd = dir.path();
    const support::RunResult r = support::run(o);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("sheet.png: can't be written: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("sheet.png"), "the old sheet");
    EXPECT_EQ(listing(dir).size(), 5u);
}

// The run ends at the largest number a sprite can have, as the grabber's count does.
TEST(Sheet, RunOfEveryNumberEnds) {
    support::ScratchDir dir(false);
    dir.write("one", plain_sprite(4, 1, 1));
    char name[16];
    for (int n = 1; n <= 32767; ++n) {
        // The format pads to three digits and lets longer numbers grow: PBM001.PBM, PBM1000.PBM,
        // PBM32767.PBM. The longest takes 13 bytes with its terminator, inside the 16 of name.
        snprintf(name, sizeof name, "PBM%.3i.PBM", n);
        ASSERT_EQ(link(dir.file("one").c_str(), dir.file(name).c_str()), 0);
    }
    const support::RunResult r = sheet(dir, {});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 32767);
    EXPECT_EQ(r.out.substr(r.out.size() - 18), "\nPBM32767.PBM 4x1\n");
}

// ---- Names, help, version -----------------------------------------------------------------------

TEST(Sheet, NamesAreShownSafelyAndOwnFilesGoBesideTheirSprites) {
    support::ScratchDir dir(false);
    std::filesystem::create_directory(dir.file("sub.d"));
    // An escape sequence inside a file name. Printed raw it would act on a terminal, so the
    // listing must show the byte as \x1b, while the file made beside the sprite keeps the real
    // byte in its name.
    const std::string odd = "sub.d/a\x1b[31m";
    dir.write(odd + ".PBM", plain_sprite(4, 3, 1));
    // No extension of its own, in a directory whose name has a dot: .png must be added to the
    // name, not put in place of what follows that dot, which would give sub.png.
    dir.write("sub.d/plain", plain_sprite(8, 1, 2));
    const support::RunResult r = sheet(dir, {"-e", odd + ".PBM", "sub.d/plain"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "sub.d/a\\x1b[31m.PBM 4x3\nsub.d/plain 8x1\n");
    EXPECT_TRUE(dir.exists(odd + ".png"));
    EXPECT_TRUE(dir.exists("sub.d/plain.png"));
    EXPECT_TRUE(dir.exists("sheet.png"));

    const support::RunResult bad = sheet(dir, {"nothere\x07.PBM"});
    EXPECT_NE(bad.err.find("nothere\\x07.PBM: No such file"), std::string::npos) << bad.err;
}

TEST(Sheet, HelpAndVersion) {
    support::ScratchDir dir(false);
    const support::RunResult version = sheet(dir, {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tolvar-sheet 1.0\n");
    const support::RunResult help = sheet(dir, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind(
                  "Usage: tolvar-sheet [-p PICTURE] [-o OUT.png] [-c COLUMNS] [-s SCALE] [-t] [-e] [SPRITE ...]\n", 0),
              0u);
    for (const char* option : {"-p PICTURE", "-o OUT.png", "-c COLUMNS", "-s SCALE", "-t ", "-e "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(listing(dir).empty());
}

// The page's own checks (groff, mandoc) run with the grabber's page.
TEST(Sheet, ManualPageCoversEveryOption) {
    const std::string text = support::read_file(std::string(TOLVAR_SOURCE_DIR) + "/man/tolvar-sheet.1");
    // Options are matched as macro lines in the page's source, .B for one alone and .BI for one
    // followed by its value, with the dash written as \-. A mention in running text does not
    // count.
    for (const char* option : {"\\-p", "\\-o", "\\-c", "\\-s", "\\-t", "\\-e", "\\-\\-help", "\\-\\-version"})
        EXPECT_TRUE(text.find("\n.B " + std::string(option)) != std::string::npos ||
                    text.find("\n.BI " + std::string(option) + " ") != std::string::npos)
            << option;
}

}  // namespace

namespace {

// ---- Output that is whole, or lost loudly ---------------------------------------------------------

// With the fallback forced, the file systems here act as those without unnamed files do.
void without_unnamed_files(support::RunOptions& o) {
    o.env["LD_PRELOAD"] = TOLVAR_NO_TMPFILE_PRELOAD;
    // AddressSanitizer refuses to start when another library comes before its runtime; this turns
    // that check off, for a build that uses it.
    o.env["ASAN_OPTIONS"] = "verify_asan_link_order=0";
}

TEST(Sheet, ListingLostOnAFullDiskFailsAndThePngStays) {
    support::ScratchDir dir(false);
    dir.write("PBM001.PBM", plain_sprite(4, 1, 7));
    // /dev/full opens normally and fails each write with the disk-full error, so the loss comes
    // when the program writes its output, not before.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // Three ways to end: a picture that fails before anything is listed, a plain run whose listing
    // is lost, and --version. The plain run has its sheet written, so it keeps the PNG but must
    // not report success.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-p", "nothere.pix"}, {}, {"--version"}}) {
        support::RunOptions o;
        o.program = TOLVAR_SHEET_BIN;
        o.args = args;
        o.cwd = dir.path();
        o.stdout_fd = full;
        const support::RunResult r = support::run(o);
        if (args.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, kNoPicture + "tolvar-sheet: write error: No space left on device\n");
            EXPECT_TRUE(dir.exists("sheet.png"));
        } else if (args[0] == "--version") {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "tolvar-sheet: write error: No space left on device\n");
        } else {
            EXPECT_EQ(r.status, 2);  // nothing listed: the picture's failure is what it says
            EXPECT_EQ(r.err.find("write error"), std::string::npos) << r.err;
        }
    }
    close(full);
}

TEST(Sheet, ReplacedOutputsKeepTheirMode) {
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "hidden name" : "unnamed file");
        support::ScratchDir dir(false);
        dir.write("a.PBM", plain_sprite(8, 2, 7));
        dir.write("sheet.png", "old");
        dir.write("a.png", "old");
        chmod(dir.file("sheet.png").c_str(), 0600);
        chmod(dir.file("a.png").c_str(), 0640);
        support::RunOptions o;
        o.program = TOLVAR_SHEET_BIN;
        o.args = {"-e", "a.PBM"};
        o.cwd = dir.path();
        if (fallback) without_unnamed_files(o);
        const support::RunResult r = support::run(o);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const auto& [name, mode] : {std::pair{"sheet.png", 0600}, std::pair{"a.png", 0640}}) {
            struct stat st;
            ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(mode)) << name;
            EXPECT_EQ(dir.read(name).substr(1, 3), "PNG") << name;
        }
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"a.PBM", "a.png", "sheet.png"}));
    }
}

// 3,000 sprites of noise make a sheet of some 30 million pixels: long enough to be stopped in
// the middle of writing it.
std::vector<std::string> large_sheet(const support::ScratchDir& dir) {
    // Noise compresses badly, which keeps the writer busy. The 3000 names are hard links to this
    // one file. Six columns of 101 make a sheet 605 pixels wide and 500 * 101 - 1 = 50499 high.
    dir.write("one.PBM", sprite_file(100, 100, [](int x, int y) { return (x * 7919 + y * 104729) >> 3 & 0xFF; }));
    std::vector<std::string> args = {"-o", "big.png"};
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "s" + std::to_string(i) + ".PBM";
        EXPECT_EQ(link(dir.file("one.PBM").c_str(), dir.file(name).c_str()), 0);
        args.push_back(name);
    }
    return args;
}

// The output being made, as the running program holds it: an unnamed file shows in /proc as
// "#inode (deleted)", a hidden one under its name. It may stay empty while the sheet is compressed
// and then be written at once, so a file opened is a file in the middle.
bool writing(pid_t pid, const support::ScratchDir& dir, bool hidden) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    // If the process has ended, the directory can't be opened; the error code then gives an empty
    // walk and the answer is false rather than an exception.
    for (const auto& e : std::filesystem::directory_iterator(fds, error)) {
        std::error_code unreadable;
        // A descriptor can be closed between listing it and reading its link. The target is then
        // empty and matches nothing.
        const std::string target = std::filesystem::read_symlink(e.path(), unreadable).string();
        if (target.rfind(dir.path() + "/" + (hidden ? ".tolvar-part-" : "#"), 0) == 0) return true;
    }
    return false;
}

TEST(Sheet, StoppedInTheMiddleOfASheetLeavesNoFile) {
    // Nothing can catch SIGKILL, so it is paired with the unnamed file alone, which the kernel
    // frees once its last descriptor closes. With a hidden name the program has to remove the file
    // itself before it ends, and the signals in those cases can be caught.
    const struct {
        int signal;
        bool hidden;
    } cases[] = {{SIGKILL, false}, {SIGTERM, false}, {SIGQUIT, true},
                 {SIGUSR1, true},  {SIGALRM, true},  {SIGXCPU, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.hidden ? ", hidden name" : ", unnamed file"));
        support::ScratchDir dir(false);
        const std::vector<std::string> args = large_sheet(dir);
        const std::vector<std::string> before = listing(dir);
        support::RunOptions o;
        // The shell takes the program as $0 and the sheet's arguments as $@, and exec keeps its
        // process number, so child.pid() is the program's own and the signal goes to it.
        o.program = "/bin/sh";
        // No core file either, which SIGQUIT and SIGXCPU would leave in the folder.
        o.args = {"-c", "ulimit -c 0; exec \"$0\" \"$@\"", TOLVAR_SHEET_BIN};
        o.args.insert(o.args.end(), args.begin(), args.end());
        o.cwd = dir.path();
        o.timeout_ms = 60000;
        if (c.hidden) without_unnamed_files(o);
        support::Child child(o);
        const pid_t pid = child.pid();
        // The signal must come while the output is open. Sent earlier it would find nothing to
        // clean up, and the test would pass without showing anything.
        ASSERT_TRUE(child.wait_until([&] { return writing(pid, dir, c.hidden); }, 30000)) << "never seen writing";
        kill(pid, c.signal);
        const support::RunResult r = child.finish();
        // 128 plus the number stands for an end by that signal, so a program that cleaned up and
        // then left with an ordinary error status would fail here.
        EXPECT_EQ(r.status, 128 + c.signal) << r.err;
        EXPECT_EQ(listing(dir), before);
    }
}

}  // namespace
